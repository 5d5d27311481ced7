// The packer's bit output. The stream's bits fill each byte from bit 0 upward; a field goes out
// least significant bit first, a Huffman code word most significant bit first.
#pragma once

#include <cstdint>
#include <vector>

namespace adpcm {

namespace packer {

class BitWriter {
 public:
  // The low n bits of value (n from 0 to 16), bit 0 first.
  void WriteField(std::uint32_t value, unsigned n);
  // A code word of length bits (1 to 16), bit length - 1 of code first.
  void WriteCode(std::uint32_t code, unsigned length);
  // Completes the last byte with 0 bits and hands over the bytes.
  std::vector<std::uint8_t> Finish();

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint32_t pending_ = 0;  // bits not yet in a whole byte, the oldest in bit 0
  unsigned pendingBits_ = 0;   // below 8 between calls
};

}  // namespace packer

}  // namespace adpcm
