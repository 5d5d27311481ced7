// Packs arbitrary data with the build-time packer and unpacks it with UnpackText: the result must
// be 0 and the output exactly the data.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "common/UnpackText.h"
#include "tools/packer/StreamWriter.h"

namespace {

std::vector<std::uint8_t> stream;
std::size_t streamPos;
std::vector<std::uint8_t> output;

std::int32_t Read(std::uint8_t* buffer, std::uint32_t count) {
  const std::size_t n = std::min<std::size_t>(count, stream.size() - streamPos);
  std::copy_n(stream.data() + streamPos, n, buffer);
  streamPos += n;
  return static_cast<std::int32_t>(n);
}

std::int32_t Write(const std::uint8_t* buffer, std::uint32_t count) {
  output.insert(output.end(), buffer, buffer + count);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  stream = packer::PackStream(input);
  streamPos = 0;
  output.clear();
  if (UnpackText(Read, Write) != UnpackOk) std::abort();
  if (output.size() != size || (size > 0 && std::memcmp(output.data(), data, size) != 0)) {
    std::abort();
  }
  return 0;
}
