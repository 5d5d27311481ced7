// The packer's stream writer: blocks of Huffman-coded items with the code lengths that each
// block transmits, in the form UnpackText reads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace adpcm {

namespace packer {

// Items per block. Each block brings its own codes, fitted to its part of the data; a large
// input is split into several blocks.
inline constexpr std::size_t MaxBlockItems = 16384;

// The packed stream of data: the ignored first bit (0), then blocks, each ended by its marker
// and final bit; the last byte is completed with 0 bits.
std::vector<std::uint8_t> PackStream(std::span<const std::uint8_t> data);

// PackedTextTable: the little-endian stream size and data size, then the stream.
std::vector<std::uint8_t> PackTable(std::span<const std::uint8_t> data);

}  // namespace packer

}  // namespace adpcm
