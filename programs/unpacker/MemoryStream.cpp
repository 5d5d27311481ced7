/*
 * Keeps one in-memory source and one output vector at file scope, so UnpackFromMemory can give
 * UnpackText plain function callbacks and then hand back what they gathered.
 */
#include "unpacker/MemoryStream.h"

#include <algorithm>

#include "unpacker/UnpackText.h"

namespace adpcm {

namespace {

std::span<const std::uint8_t> source;
std::size_t sourcePos = 0;
std::uint32_t sourcePerCall = 0;
std::vector<std::uint8_t> collected;

}  // namespace

void SetMemorySource(std::span<const std::uint8_t> stream, std::uint32_t maxPerCall) {
  source = stream;
  sourcePos = 0;
  sourcePerCall = maxPerCall;
}

std::int32_t ReadMemorySource(std::uint8_t* buffer, std::uint32_t count) {
  // copy_n, not memcpy: an empty delivery may come with a null source pointer.
  const std::size_t n = std::min<std::size_t>({count, sourcePerCall, source.size() - sourcePos});
  // n becomes 0 once sourcePos reaches the end of the source, and UnpackText takes that as the end
  // of its input.
  std::copy_n(source.data() + sourcePos, n, buffer);
  sourcePos += n;
  return static_cast<std::int32_t>(n);
}

std::int32_t CollectOutput(const std::uint8_t* buffer, std::uint32_t count) {
  collected.insert(collected.end(), buffer, buffer + count);
  return 0;
}

std::vector<std::uint8_t>& CollectedOutput() { return collected; }

std::uint16_t UnpackFromMemory(std::span<const std::uint8_t> stream,
                               std::vector<std::uint8_t>& output) {
  SetMemorySource(stream);
  collected.clear();
  const std::uint16_t result = UnpackText(ReadMemorySource, CollectOutput);
  // The swap hands the bytes over without copying them, and the clear after it drops what output
  // held before.
  output.swap(collected);
  collected.clear();
  return result;
}

}  // namespace adpcm
