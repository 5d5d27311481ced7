// A tiny bit writer for hand-built test streams, independent of the packer's. Its two calls
// show the asymmetry of the stream: a field goes out least significant bit first, a code word
// most significant bit first. Bits fill each byte from bit 0 upward; the last byte is padded
// with 0 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace adpcm {

class TestBitWriter {
 public:
  TestBitWriter& Field(std::uint32_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) bits_.push_back(((value >> i) & 1u) != 0);
    return *this;
  }
  TestBitWriter& Code(std::uint32_t word, unsigned length) {
    for (unsigned i = length; i-- > 0;) bits_.push_back(((word >> i) & 1u) != 0);
    return *this;
  }
  std::size_t BitCount() const { return bits_.size(); }
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> bytes((bits_.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits_.size(); ++i) {
      if (bits_[i]) bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] | 1u << (i % 8));
    }
    return bytes;
  }

 private:
  std::vector<bool> bits_;
};

}  // namespace adpcm
