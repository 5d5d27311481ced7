// The WAVE input of the encoders: the RIFF header test, the chunk walk and the format test that
// decide whether a file is a 16-bit 44100 Hz PCM file of the wanted channel count, and where its
// samples lie.
#pragma once

#include <cstdint>

namespace adpcm {

class TFileStream;

// What the header test, the chunk walk and the acceptance test made of one file. The programs
// print one text for every refusal but NotWave; the library tells NoDataChunk apart.
enum class WaveCheck {
  Accepted,
  NotWave,        // fewer than 12 bytes, or no "RIFF" at 0 or no "WAVE" at 8
  BadWaveFormat,  // a format other than required, no "fmt " chunk, or a walk cut short by the end
  NoDataChunk     // the format is right, but the walk ended without a "data" chunk with samples
};

struct WaveLayout {
  WaveCheck check;
  std::uint64_t dataPosition;  // first byte of the accepted "data" body; 0 unless Accepted
  std::uint32_t dataSize;
};

// Reads the file from its start: the RIFF header test, the chunk walk and the format test for a
// 16-bit 44100 Hz PCM file of `channels` channels. It always ends: every pass of the walk moves
// the position forward by at least one chunk header, and reading past the end delivers nothing.
// Read errors raise (EReadError).
WaveLayout CheckWaveFile(TFileStream& input, std::int32_t channels);

}  // namespace adpcm
