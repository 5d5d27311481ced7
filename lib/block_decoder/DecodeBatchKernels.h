// The per-path kernels behind DecodeBlocks and DecodeStereoBlocks. Each takes any block count and
// any alignment and has the contract of its entry; the AVX ones exist on x86-64 builds only and
// must only be called when KernelPathSupported says their path runs here, the NEON one on AArch64
// builds only. The scalar path decodes stereo blocks through DecodeStereoBlocksByChannel.
// Internal to block_decoder, like everything in namespace adpcm::batch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/KernelPath.h"

namespace adpcm {

namespace batch {

void DecodeBlocksScalar(const std::uint8_t* blocks, std::size_t blockCount, std::int16_t* samples);
#if defined(ADPCM_X86_64_KERNELS)
void DecodeBlocksAvx2(const std::uint8_t* blocks, std::size_t blockCount, std::int16_t* samples);
void DecodeBlocksAvx512(const std::uint8_t* blocks, std::size_t blockCount, std::int16_t* samples);
void DecodeStereoBlocksAvx2(const std::uint8_t* blocks, std::size_t blockCount,
                            std::int16_t* frames);
void DecodeStereoBlocksAvx512(const std::uint8_t* blocks, std::size_t blockCount,
                              std::int16_t* frames);
#endif
#if defined(ADPCM_AARCH64_KERNELS)
void DecodeBlocksNeon(const std::uint8_t* blocks, std::size_t blockCount, std::int16_t* samples);
void DecodeStereoBlocksNeon(const std::uint8_t* blocks, std::size_t blockCount,
                            std::int16_t* frames);
#endif

}  // namespace batch

}  // namespace adpcm
