// The 46-byte header of the WAVE files that the decoder writes: 16-bit 44100 Hz PCM of one or
// two channels, with a format chunk of 18 bytes (the 16 of PCM plus an extension size of 0) and
// the samples right after it.
//
//   0 "RIFF"   4 file size - 8   8 "WAVE"   12 "fmt "   16 18   20 format 1   22 channels C
//   24 44100   28 88200 x C   32 block align 2 x C   34 bits 16   36 extension 0   38 "data"
//   42 file size - 46
#pragma once

#include <array>
#include <cstdint>

namespace adpcm {

inline constexpr std::uint32_t WaveHeaderSize = 46;

using WaveHeaderBytes = std::array<std::uint8_t, WaveHeaderSize>;

// Fills every byte of header for an output file of fileSize bytes, header included, of `channels`
// channels (1 or 2). fileSize is at least WaveHeaderSize; both size fields are taken from it, so
// they tell the file as it is.
void FillWaveHeader(WaveHeaderBytes& header, std::uint32_t fileSize, std::uint16_t channels);

}  // namespace adpcm
