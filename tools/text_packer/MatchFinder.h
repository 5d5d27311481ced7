// The packer's LZ77 parse: a hash-chain match finder with lazy matching.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace adpcm {

namespace packer {

// One item of the parse: a literal byte (length 0) or a match that copies length bytes
// (3 to 256) from distance bytes back (1 to 32767).
struct Item {
  std::uint16_t length;
  std::uint16_t distance;
  std::uint8_t literal;
};

// Parses data into items. Matches may reach back into the 256 zero bytes that the unpacker
// places before the data, and never further.
std::vector<Item> FindItems(std::span<const std::uint8_t> data);

}  // namespace packer

}  // namespace adpcm
