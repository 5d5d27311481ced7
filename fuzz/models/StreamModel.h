// A file stream as plain memory: the bytes of the file and a position. What a file stream must
// do, stated without buffers: a write past the end fills the gap with zeros, a read past the end
// delivers nothing, and a seek to before the start leaves the position where it was.
#pragma once

#include <cstdint>
#include <vector>

namespace adpcm {

struct StreamModel {
  std::vector<std::uint8_t> bytes;
  std::uint64_t position = 0;

  // Writes count bytes at the position; a write of nothing changes nothing, not even the size.
  void Write(const std::uint8_t* data, std::uint32_t count);
  // The bytes a read of count delivers, the position moved past them.
  std::vector<std::uint8_t> Read(std::uint32_t count);
  // origin 0: from the start, 1: from the position, 2: from the end. Returns the new position.
  std::uint64_t Seek(std::int64_t offset, int origin);
};

}  // namespace adpcm
