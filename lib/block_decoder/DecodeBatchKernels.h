// The decoder's kernel family: the entry points of each path behind DecodeBlocks and
// DecodeStereoBlocks. Each takes any block count and any alignment and has the contract of its
// entry; a path's entry points exist only in a build that compiles its kernel file, and must only
// be called when KernelPathSupported says the path runs here. Internal to block_decoder, like
// everything in namespace adpcm::batch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/KernelPath.h"

namespace adpcm {

namespace batch {

using DecodeKernel = void (*)(const std::uint8_t* blocks, std::size_t blockCount,
                              std::int16_t* samples);

// Path P's entry points. They are declared for every path; P's kernel file defines DecodePath<P>
// (its Blocks and StereoBlocks, with these signatures) and instantiates DecodeKernels<P> from
// DecodeKernelsDefinition.h, so only a built path has them.
template <KernelPath P>
struct DecodeKernels {
  static void Blocks(const std::uint8_t* blocks, std::size_t blockCount, std::int16_t* samples);
  static void StereoBlocks(const std::uint8_t* blocks, std::size_t blockCount,
                           std::int16_t* frames);
};
template <KernelPath P>
struct DecodePath;

// The family in the kernel registry's terms (KernelTable).
struct DecodeFamily {
  struct Entry {
    DecodeKernel blocks = nullptr;
    DecodeKernel stereoBlocks = nullptr;
  };
  template <KernelPath P>
  static constexpr Entry On() {
    return {DecodeKernels<P>::Blocks, DecodeKernels<P>::StereoBlocks};
  }
};

// Stereo blocks by the generic route: each channel gathered into a mono block, decoded by the
// mono kernel, the samples interleaved. The scalar path's stereo entry, and the benchmark's
// measure for the stereo kernels.
void DecodeByChannel(DecodeKernel mono, const std::uint8_t* blocks, std::size_t blockCount,
                     std::int16_t* frames);

}  // namespace batch

}  // namespace adpcm
