/*
 * Packs fields into bytes from bit 0 upward, keeping fewer than eight leftover bits in pending_
 * between calls; code words are bit-reversed first so that their top bit goes out first.
 */
#include "tools/text_packer/BitWriter.h"

namespace adpcm {

namespace packer {

void BitWriter::WriteField(std::uint32_t value, unsigned n) {
  // The mask keeps only n bits; with fewer than 8 pending bits and n at most 16, the shifted value
  // fits in 32 bits.
  pending_ |= (value & ((1u << n) - 1)) << pendingBits_;
  pendingBits_ += n;
  while (pendingBits_ >= 8) {
    bytes_.push_back(static_cast<std::uint8_t>(pending_));
    pending_ >>= 8;
    pendingBits_ -= 8;
  }
}

void BitWriter::WriteCode(std::uint32_t code, unsigned length) {
  std::uint32_t reversed = 0;
  for (unsigned i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
  WriteField(reversed, length);
}

std::vector<std::uint8_t> BitWriter::Finish() {
  if (pendingBits_ > 0) bytes_.push_back(static_cast<std::uint8_t>(pending_));
  pending_ = 0;
  pendingBits_ = 0;
  return std::move(bytes_);
}

}  // namespace packer

}  // namespace adpcm
