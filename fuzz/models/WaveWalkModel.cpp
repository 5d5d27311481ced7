#include "fuzz/models/WaveWalkModel.h"

#include <cstring>

#include "common/ByteOrder.h"
#include "common/AdpcmFormat.h"
#include "tests/support/ReferenceDecoder.h"

namespace adpcm {

namespace {

constexpr std::uint64_t RiffHeaderBytes = 12;
constexpr std::uint64_t ChunkHeaderBytes = 8;
constexpr std::uint64_t ListTypeBytes = 4;
constexpr std::uint64_t FormatBytes = 16;
constexpr std::uint32_t LastCountWithoutChunk = 16;
constexpr std::uint32_t FramesPerBlock = 64;

bool IdAt(std::span<const std::uint8_t> file, std::uint64_t at, const char* id) {
  return std::memcmp(file.data() + at, id, 4) == 0;
}

// RIFF's pad after an odd body: a zero byte with nothing after it, or with a whole chunk header
// after it whose four identifier bytes are all printable characters (' ' to '~'). A file
// without pads has the next identifier's first byte there, and that is printable, not 0.
bool PadAt(std::span<const std::uint8_t> file, std::uint64_t at) {
  if (at >= file.size() || file[at] != 0) return false;
  const std::uint64_t after = at + 1;
  if (after == file.size()) return true;
  if (after + ChunkHeaderBytes > file.size()) return false;
  for (std::uint64_t i = after; i < after + 4; ++i) {
    if (file[i] < ' ' || file[i] > '~') return false;
  }
  return true;
}

// The IMA quantiser for one sample: the code whose reconstruction comes nearest from below in
// magnitude, the sign kept apart. The channel then moves as a decoder moves on that code.
std::uint32_t Quantise(std::int32_t sample, ReferenceCoder& coder) {
  const std::int32_t step = StepTable[static_cast<std::size_t>(coder.index)];
  std::int32_t difference = sample - coder.predictor;
  std::uint32_t code = 0;
  if (difference < 0) {
    code = 8;
    difference = -difference;
  }
  for (std::uint32_t bit = 4, part = static_cast<std::uint32_t>(step); bit != 0;
       bit >>= 1, part >>= 1) {
    if (difference >= static_cast<std::int32_t>(part)) {
      code |= bit;
      difference -= static_cast<std::int32_t>(part);
    }
  }
  coder.Apply(code);
  return code;
}

}  // namespace

WalkPrediction PredictWaveWalk(std::span<const std::uint8_t> file, std::uint16_t channels) {
  constexpr WalkPrediction Bad{WalkVerdict::BadWaveFormat, 0, 0};
  if (file.size() < RiffHeaderBytes || !IdAt(file, 0, "RIFF") || !IdAt(file, 8, "WAVE")) {
    return WalkPrediction{WalkVerdict::NotWave, 0, 0};
  }
  const auto fits = [&file](std::uint64_t at, std::uint64_t n) { return at + n <= file.size(); };
  std::uint32_t count = LoadU32LE(file.data() + 4);
  std::uint64_t at = RiffHeaderBytes;
  std::uint8_t format[FormatBytes] = {};
  std::uint64_t dataPosition = 0;
  std::uint32_t dataSize = 0;
  while (count > LastCountWithoutChunk) {
    if (!fits(at, ChunkHeaderBytes)) return Bad;
    std::uint64_t header = at;
    at += ChunkHeaderBytes;
    count -= ChunkHeaderBytes;
    if (IdAt(file, header, "LIST")) {
      at += ListTypeBytes;
      if (!fits(at, ChunkHeaderBytes)) return Bad;
      header = at;
      at += ChunkHeaderBytes;
      count -= ListTypeBytes + ChunkHeaderBytes;
    }
    const std::uint32_t size = LoadU32LE(file.data() + header + 4);
    count -= size;
    if (IdAt(file, header, "fmt ")) {
      if (!fits(at, FormatBytes)) return Bad;
      std::memcpy(format, file.data() + at, FormatBytes);
    } else if (IdAt(file, header, "data")) {
      dataPosition = at;
      dataSize = size;
    }
    at += size;
    // The pad is content the RIFF size counts, unless the count has reached 0: then the walk
    // stops here and the count must not wrap round to a huge one.
    if (size % 2 == 1 && count > 0 && PadAt(file, at)) {
      at += 1;
      count -= 1;
    }
  }
  if (dataPosition == 0 || dataSize == 0 || LoadU16LE(format) != 1 ||
      LoadU16LE(format + 2) != channels || LoadU32LE(format + 4) != 44100 ||
      LoadU16LE(format + 14) != 16) {
    return Bad;
  }
  return WalkPrediction{WalkVerdict::Accepted, dataPosition, dataSize};
}

std::vector<std::uint8_t> PredictBlockFile(std::span<const std::uint8_t> file,
                                           const WalkPrediction& walk, std::uint16_t channels) {
  const std::uint32_t pieceBytes = FramesPerBlock * 2 * channels;
  const std::uint32_t blocks = (walk.dataSize + pieceBytes - 1) / pieceBytes;
  // Byte i of the data as the pieces hold it: past the chunk or past the file, silence.
  const auto dataByte = [&](std::uint64_t i) -> std::uint32_t {
    const std::uint64_t at = walk.dataPosition + i;
    return i < walk.dataSize && at < file.size() ? file[at] : 0u;
  };
  std::vector<std::uint8_t> out;
  const auto put32 = [&out](std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) {
      out.push_back(static_cast<std::uint8_t>(word >> shift));
    }
  };
  std::vector<std::int32_t> indices(channels, 0);
  for (std::uint32_t b = 0; b < blocks; ++b) {
    const auto sample = [&](std::uint32_t frame, std::uint32_t c) -> std::int32_t {
      if (frame == FramesPerBlock) return 0;
      const std::uint64_t i = std::uint64_t{b} * pieceBytes + 2u * (frame * channels + c);
      return static_cast<std::int16_t>(dataByte(i) | (dataByte(i + 1) << 8));
    };
    std::vector<ReferenceCoder> coders(channels);
    std::vector<std::vector<std::uint32_t>> codes(channels);
    for (std::uint32_t c = 0; c < channels; ++c) {
      coders[c] = ReferenceCoder{sample(0, c), indices[c]};
      put32((static_cast<std::uint32_t>(indices[c]) << 16) |
            static_cast<std::uint16_t>(sample(0, c)));
      for (std::uint32_t f = 1; f <= FramesPerBlock; ++f) {
        codes[c].push_back(Quantise(sample(f, c), coders[c]));
      }
      indices[c] = coders[c].index;
    }
    for (std::uint32_t word = 0; word < FramesPerBlock / 8; ++word) {
      for (std::uint32_t c = 0; c < channels; ++c) {
        std::uint32_t value = 0;
        for (std::uint32_t j = 0; j < 8; ++j) value |= codes[c][8 * word + j] << (4 * j);
        put32(value);
      }
    }
  }
  return out;
}

}  // namespace adpcm
