// The packed form of the 19 console texts that every program carries. Generated at build time
// by the text packer; little-endian header of PackedTableHeaderSize bytes (the stream's size,
// then the unpacked size, which is the size of TextBlock), followed by the stream.
#pragma once

#include <cstdint>

namespace adpcm {

extern const std::uint8_t PackedTextTable[];

}  // namespace adpcm
