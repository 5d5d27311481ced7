#include "fuzz/models/BlockFileModel.h"

#include "tests/support/ReferenceDecoder.h"

namespace adpcm {

namespace {

constexpr std::size_t BlockBytes = 36;
constexpr std::size_t SamplesKept = 64;  // per block: the header sample and 63 codes
constexpr std::size_t SamplesDecoded = 65;
// 46 header bytes plus 128 per block must stay within the 32-bit RIFF size.
constexpr std::uint64_t MostBlocks = 33554431;
static_assert(46 + 2 * SamplesKept * MostBlocks <= 0xFFFFFFFFu &&
              46 + 2 * SamplesKept * (MostBlocks + 1) > 0xFFFFFFFFu);

void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutId(std::vector<std::uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

}  // namespace

std::optional<std::vector<std::uint8_t>> PredictDecodedWave(std::span<const std::uint8_t> file) {
  // A file starts at step index 0, and nothing but the index may stand in the header's high half.
  if (file.empty() || file.size() % BlockBytes != 0 || file[2] != 0 || file[3] != 0 ||
      file.size() / BlockBytes > MostBlocks) {
    return std::nullopt;
  }
  const std::vector<std::int16_t> decoded =
      ReferenceDecodeMono(std::vector<std::uint8_t>(file.begin(), file.end()), BlockBytes);
  const auto dataBytes = static_cast<std::uint32_t>(file.size() / BlockBytes * SamplesKept * 2);

  // RIFF, then a "fmt " chunk of 18 bytes (PCM's 16 and an empty extension), then "data".
  std::vector<std::uint8_t> wave;
  PutId(wave, "RIFF");
  Put(wave, 4 + (8 + 18) + 8 + dataBytes, 4);
  PutId(wave, "WAVE");
  PutId(wave, "fmt ");
  Put(wave, 18, 4);
  Put(wave, 1, 2);          // PCM
  Put(wave, 1, 2);          // mono
  Put(wave, 44100, 4);      // frames per second
  Put(wave, 44100 * 2, 4);  // bytes per second
  Put(wave, 2, 2);          // bytes per frame
  Put(wave, 16, 2);         // bits per sample
  Put(wave, 0, 2);          // extension size
  PutId(wave, "data");
  Put(wave, dataBytes, 4);
  for (std::size_t at = 0; at < decoded.size(); at += SamplesDecoded) {
    for (std::size_t i = 0; i < SamplesKept; ++i) {
      Put(wave, static_cast<std::uint16_t>(decoded[at + i]), 2);
    }
  }
  return wave;
}

}  // namespace adpcm
