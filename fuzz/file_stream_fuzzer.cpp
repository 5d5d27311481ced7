// Random sequences of writes, reads, seeks (from the start, the position and the end, before the
// start and past the end), size and position queries on a created file stream, against a plain
// memory model. One call in sixteen moves up to 70000 bytes, across the stream's 64 KiB buffer
// and through its direct path. The name holds nothing until Release(), then exactly the model's
// bytes, and no temporary file remains; the file is then read and sought against the model again.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/models/StreamModel.h"
#include "fuzz/support/ScratchFolder.h"
#include "platform/FileStream.h"

using namespace adpcm;

namespace {

constexpr std::int64_t FarthestSeek = 150000;
constexpr std::uint64_t LargestFile = 256 * 1024;
const std::string Name = "stream.bin";

void Check(bool holds) {
  if (!holds) std::abort();
}

// Runs operations until the input is used up; writes only when `writable`.
void Exercise(FuzzedDataProvider& in, TFileStream& stream, StreamModel& model, bool writable) {
  while (in.remaining_bytes() > 0) {
    const int operation = in.ConsumeIntegralInRange(0, 4);
    const std::uint32_t longest = in.ConsumeIntegralInRange(0, 15) == 15 ? 70000 : 300;
    const auto count = in.ConsumeIntegralInRange<std::uint32_t>(0, longest);
    std::vector<std::uint8_t> bytes(count);
    if (operation == 0 && writable && model.position + count <= LargestFile) {
      const auto seed = in.ConsumeIntegral<std::uint8_t>();
      for (std::uint32_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + 1);
      }
      Check(stream.Write(bytes.data(), count) == count);
      model.Write(bytes.data(), count);
    } else if (operation <= 1) {
      bytes.resize(stream.Read(bytes.data(), count));
      Check(bytes == model.Read(count));
    } else if (operation == 2) {
      const int origin = in.ConsumeIntegralInRange(0, 2);
      const auto offset = in.ConsumeIntegralInRange<std::int64_t>(-FarthestSeek, FarthestSeek);
      const SeekOrigin origins[] = {SeekOrigin::Begin, SeekOrigin::Current, SeekOrigin::End};
      Check(stream.Seek(offset, origins[origin]) == model.Seek(offset, origin));
    } else if (operation == 3) {
      Check(stream.Size() == model.bytes.size());
    }
    Check(stream.Position() == model.position);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  EnterScratchFolder(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first half of the input drives the created stream, the second the stream read back.
  FuzzedDataProvider writePass(data, size / 2);
  FuzzedDataProvider readPass(data + size / 2, size - size / 2);
  StreamModel model;
  {
    TFileStream stream(Name, FileMode::Create);
    Exercise(writePass, stream, model, true);
    Check(access(Name.c_str(), F_OK) != 0);
    stream.Release();
  }
  std::vector<std::uint8_t> bytes;
  Check(ReadWholeFile(Name, bytes) && bytes == model.bytes);
  Check(FolderEntries() == std::vector<std::string>{Name});
  TFileStream stream(Name, FileMode::OpenRead);
  model.position = 0;
  Exercise(readPass, stream, model, false);
  unlink(Name.c_str());
  return 0;
}
