// Packs arbitrary data with the build-time packer and unpacks it with UnpackText: the result must
// be 0 and the output exactly the data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "unpacker/MemoryStream.h"
#include "unpacker/UnpackText.h"
#include "tools/text_packer/StreamWriter.h"

using namespace adpcm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const std::vector<std::uint8_t> stream = packer::PackStream(input);
  std::vector<std::uint8_t> output;
  if (UnpackFromMemory(stream, output) != UnpackOk) std::abort();
  if (output.size() != size || (size > 0 && std::memcmp(output.data(), data, size) != 0)) {
    std::abort();
  }
  return 0;
}
