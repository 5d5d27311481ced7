// The per-file work of decode_mono: test that a found file is a mono ADPCM block file and turn it
// into a 16-bit 44100 Hz mono WAVE file in the current directory, named like the input with the
// part from its last '.' on replaced by ".dec.wav".
#pragma once

#include <cstdint>

#include "common/AdpcmFormat.h"
#include "decoder/WaveHeader.h"
#include "platform/FileSearch.h"

// Every block gives 64 samples: its header sample and its first 63 nibbles. The 64th nibble codes
// the move to the zero sample that the encoders append to every piece, so it is dropped.
inline constexpr std::uint32_t DecodedSamplesPerBlock = FramesPerPiece;
inline constexpr std::uint32_t DecodedBlockBytes = DecodedSamplesPerBlock * BytesPerSample;

// The most blocks whose WAVE still fits the header's 32-bit size fields.
inline constexpr std::uint64_t MaxBlockCount =
    (std::uint64_t{0xFFFFFFFF} - WaveHeaderSize) / DecodedBlockBytes;
static_assert(WaveHeaderSize + DecodedBlockBytes * MaxBlockCount <= 0xFFFFFFFF);
static_assert(WaveHeaderSize + DecodedBlockBytes * (MaxBlockCount + 1) > 0xFFFFFFFF);

// Opens found.path, derives the output name from found.name, and ends the console line with
// DoneText or BadBlockFile. A file is refused, and no output is created, when it is empty, when its
// size is not a whole number of 36-byte blocks, when its first header word has any of bits 16..31
// set (a file starts at step index 0), or when its WAVE would exceed MaxBlockCount blocks. An input
// that cannot be opened, an output that cannot be created (the input itself included, by whatever
// name) and failing reads and writes raise, and end the run.
void DecodeFile(const FoundFile& found);
