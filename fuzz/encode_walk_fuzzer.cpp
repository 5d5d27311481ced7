// Arbitrary bytes as a WAVE file through the header test and the chunk walk, for both channel
// counts. The walk must end (libFuzzer's timeout catches a loop), stay inside its buffers (the
// sanitizers), and an accepted layout must point at a real "data" header whose size it reports.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/ByteOrder.h"
#include "file_encoder/WaveChunkWalk.h"
#include "platform/FileStream.h"

using namespace adpcm;

namespace {

// The walk reads through the platform's file stream, so each input goes through one scratch
// file, removed when the fuzzer exits.
struct ScratchFile {
  std::string path = "/tmp/encode_walk_fuzzer." + std::to_string(getpid()) + ".wav";
  ~ScratchFile() { unlink(path.c_str()); }
};

const std::string& ScratchPath() {
  static const ScratchFile scratch;
  return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(ScratchPath().c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
    std::abort();

  const bool isWave = size >= 12 && std::memcmp(data, "RIFF", 4) == 0 &&
                      std::memcmp(data + 8, "WAVE", 4) == 0;
  for (std::int32_t channels = 1; channels <= 2; ++channels) {
    TFileStream input(ScratchPath(), FileMode::OpenRead);
    const WaveLayout layout = CheckWaveFile(input, channels);
    if ((layout.check == WaveCheck::NotWave) == isWave) std::abort();
    if (layout.check != WaveCheck::Accepted) continue;
    // The body follows its 8-byte header, which follows the 12-byte RIFF header at least.
    const std::size_t at = layout.dataPosition;
    if (at < 20 || at > size || layout.dataSize == 0) std::abort();
    if (std::memcmp(data + at - 8, "data", 4) != 0) std::abort();
    if (LoadU32LE(data + at - 4) != layout.dataSize) std::abort();
  }
  return 0;
}
