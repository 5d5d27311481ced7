/*
 * Write, Read and Seek share one position, which each call reads and moves, as a file stream's
 * calls do.
 */
#include "fuzz/models/StreamModel.h"

#include <algorithm>

namespace adpcm {

void StreamModel::Write(const std::uint8_t* data, std::uint32_t count) {
  if (count == 0) return;
  const std::uint64_t end = position + count;
  // Resizing first zero-fills a gap left by a seek past the end: at position 10 with 4 bytes,
  // bytes 4 to 9 become 0.
  if (bytes.size() < end) bytes.resize(end, 0);
  std::copy(data, data + count, bytes.begin() + static_cast<std::ptrdiff_t>(position));
  position = end;
}

std::vector<std::uint8_t> StreamModel::Read(std::uint32_t count) {
  if (position >= bytes.size()) return {};
  // Clamped to the bytes left, so a read crossing the end returns only those.
  const std::uint64_t n = std::min<std::uint64_t>(count, bytes.size() - position);
  const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(position);
  position += n;
  return std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(n));
}

std::uint64_t StreamModel::Seek(std::int64_t offset, int origin) {
  const std::uint64_t base = origin == 0 ? 0 : origin == 1 ? position : bytes.size();
  const std::int64_t target = static_cast<std::int64_t>(base) + offset;
  // A negative target, such as -5 from position 3, is refused and the old position returned.
  if (target >= 0) position = static_cast<std::uint64_t>(target);
  return position;
}

}  // namespace adpcm
