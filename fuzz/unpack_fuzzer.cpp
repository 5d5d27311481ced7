// Feeds arbitrary bytes to UnpackText, once in one delivery and once in small pieces. The call
// must end with result 0 or 2, hand over its output in whole ring-sized calls before the last,
// and give the same result and output both times: a delivery pattern must not change a decode.
// The first byte of an input chooses the piece size.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "unpacker/MemoryStream.h"
#include "unpacker/UnpackText.h"

using namespace adpcm;

namespace {

std::vector<std::uint8_t> stream;

struct Outcome {
  std::uint16_t result;
  std::uint64_t total;
  std::uint64_t hash;
  bool shortCallSeen;
  bool operator==(const Outcome&) const = default;
};
Outcome outcome;

std::int32_t Write(const std::uint8_t* buffer, std::uint32_t count) {
  // Only the last call may hand over anything but a whole ring of 32768 bytes.
  if (outcome.shortCallSeen || count == 0) std::abort();
  outcome.shortCallSeen = count != 32768;
  for (std::uint32_t i = 0; i < count; ++i) {
    outcome.hash = (outcome.hash ^ buffer[i]) * 1099511628211u;
  }
  outcome.total += count;
  return 0;
}

Outcome Unpack(std::uint32_t bytesPerCall) {
  SetMemorySource(stream, bytesPerCall);
  outcome = {0, 0, 14695981039346656037u, false};
  outcome.result = UnpackText(ReadMemorySource, Write);
  if (outcome.result != UnpackOk && outcome.result != UnpackBadStream) std::abort();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  stream.assign(data + 1, data + size);
  const Outcome whole = Unpack(8192);
  const Outcome pieces = Unpack(data[0] % 7u + 1);
  if (!(whole == pieces)) std::abort();
  return 0;
}
