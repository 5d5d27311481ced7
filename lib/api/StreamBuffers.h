// What the stream encoder and decoder share: the output they have made but could not yet hand
// over, and the move between host-order samples and the little-endian bytes of a WAVE data chunk.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "adpcm_block.h"

namespace adpcm::library {

// Bytes made but not yet written out, in storage the stream object owns: [start, end) of data.
// Empty whenever new output is made, so it never needs to move or grow.
class OutputQueue {
 public:
  bool Empty() const { return start_ == end_; }
  std::size_t Left() const { return end_ - start_; }
  void Clear() { start_ = end_ = 0; }
  // The queue now holds the first `bytes` bytes of data.
  void Hold(const std::uint8_t* data, std::size_t bytes) {
    data_ = data;
    start_ = 0;
    end_ = bytes;
  }
  // Writes as much as out has room for.
  void Drain(adpcm_block_out& out) {
    const std::size_t n = std::min(Left(), out.size - out.pos);
    if (n == 0) return;
    std::memcpy(static_cast<std::uint8_t*>(out.dst) + out.pos, data_ + start_, n);
    out.pos += n;
    start_ += n;
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// Turns samples between host order and little-endian file order, in place. On a little-endian
// host the two are the same bytes and this does nothing.
inline void SwapToOrFromLittleEndian(std::int16_t* samples, std::size_t count) {
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto u = static_cast<std::uint16_t>(samples[i]);
      samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>((u >> 8) | (u << 8)));
    }
  } else {
    static_assert(std::endian::native == std::endian::little, "a mixed-endian host");
    (void)samples;
    (void)count;
  }
}

inline std::size_t RoomIn(const adpcm_block_out& out) { return out.size - out.pos; }

}  // namespace adpcm::library
