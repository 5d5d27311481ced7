// sox as an independent IMA ADPCM decoder: our block files wrapped in a standard IMA ADPCM WAVE
// file, and sox's decoding of it to raw 16-bit samples.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/WaveBuilder.h"

namespace adpcm {

// RIFF "WAVE" with the 20-byte IMA ADPCM format chunk (tag 0x11, 44100 Hz, block align 36 or 72,
// 4 bits per sample, 65 samples per block), a "fact" chunk with the sample frames, and the
// blocks as the data chunk.
Bytes ImaAdpcmWave(const Bytes& blocks, std::uint16_t channels);

// Runs sox in dir on the WAVE file named wave and returns its decoding as little-endian 16-bit
// samples, channels interleaved. A failing sox is a test failure and gives no bytes.
Bytes SoxDecodeToRaw(const std::string& sox, const std::filesystem::path& dir,
                     const std::string& wave);

}  // namespace adpcm
