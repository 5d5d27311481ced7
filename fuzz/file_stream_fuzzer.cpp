// Random sequences of writes, reads, seeks (from the start, the position and the end, before the
// start and past the end), size and position queries on a created file stream, against a plain
// memory model. Sizes of up to 70000 bytes cross the stream's 64 KiB buffer and take its direct
// path. The name holds nothing until Release(), then exactly the model's bytes, and no temporary
// file remains; the file is then opened for reading and read and sought against the model again.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/models/StreamModel.h"
#include "fuzz/support/ScratchFolder.h"
#include "platform/FileStream.h"

namespace {

constexpr std::uint32_t LongestCall = 70000;
constexpr std::int64_t FarthestSeek = 150000;
constexpr std::uint64_t LargestFile = 1 << 20;
const std::string Name = "stream.bin";

// Runs operations until the input is used up; writes only when `writable`.
void Exercise(FuzzedDataProvider& provider, TFileStream& stream, StreamModel& model, bool writable) {
  while (provider.remaining_bytes() > 0) {
    const int operation = provider.ConsumeIntegralInRange(0, 4);
    const std::uint32_t count = provider.ConsumeBool() ? provider.ConsumeIntegralInRange<std::uint32_t>(0, 300)
                                                       : provider.ConsumeIntegralInRange<std::uint32_t>(0, LongestCall);
    if (operation == 0 && writable && model.position + count <= LargestFile) {
      std::vector<std::uint8_t> bytes(count);
      const auto seed = provider.ConsumeIntegral<std::uint8_t>();
      for (std::uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + 1 + i * 7);
      if (stream.Write(bytes.data(), count) != count) std::abort();
      model.Write(bytes.data(), count);
    } else if (operation <= 1) {
      std::vector<std::uint8_t> bytes(count);
      bytes.resize(stream.Read(bytes.data(), count));
      if (bytes != model.Read(count)) std::abort();
    } else if (operation == 2) {
      const int origin = provider.ConsumeIntegralInRange(0, 2);
      const auto offset = provider.ConsumeIntegralInRange<std::int64_t>(-FarthestSeek, FarthestSeek);
      const SeekOrigin origins[] = {SeekOrigin::Begin, SeekOrigin::Current, SeekOrigin::End};
      if (stream.Seek(offset, origins[origin]) != model.Seek(offset, origin)) std::abort();
    } else if (operation == 3) {
      if (stream.Size() != model.bytes.size()) std::abort();
    }
    if (stream.Position() != model.position) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnterScratchFolder();
  // The second pass reads with what the first leaves of the input.
  FuzzedDataProvider readPass(data + size / 2, size - size / 2);
  FuzzedDataProvider writePass(data, size / 2);
  StreamModel model;
  {
    TFileStream stream(Name, FileMode::Create);
    Exercise(writePass, stream, model, true);
    if (access(Name.c_str(), F_OK) == 0) std::abort();
    stream.Release();
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(Name, bytes) || bytes != model.bytes) std::abort();
  if (FolderEntries() != std::vector<std::string>{Name}) std::abort();
  {
    TFileStream stream(Name, FileMode::OpenRead);
    model.position = 0;
    Exercise(readPass, stream, model, false);
  }
  unlink(Name.c_str());
  return 0;
}
