// The per-file work of encode_mono and encode_stereo: open a WAVE file, walk its RIFF chunks,
// check the format, and write the headerless ADPCM block file into the current directory under
// the input's name with the program's extension.
#pragma once

#include <cstdint>

#include "common/AdpcmFormat.h"
#include "frame/TextTable.h"
#include "platform/FileSearch.h"

class TFileStream;

// The one difference between the two encoders.
struct EncoderConfig {
  std::int32_t channels;    // required in the "fmt " chunk, and passed to EncodeBlock
  std::uint32_t pieceSize;  // PCM bytes per block: 64 frames
  std::uint32_t blockSize;  // ADPCM bytes written per piece
  TextIndex extension;      // output extension text
};

inline constexpr EncoderConfig MonoEncoderConfig{1, PieceSizeFor(1), MonoBlockSize, ExtEncodeMono};
inline constexpr EncoderConfig StereoEncoderConfig{2, PieceSizeFor(2), StereoBlockSize,
                                                   ExtEncodeStereo};

// What the header test, the chunk walk and the acceptance test made of one file.
enum class WaveCheck { Accepted, NotWave, BadWaveFormat };
struct WaveLayout {
  WaveCheck check;
  std::uint64_t dataPosition;  // first byte of the accepted "data" body; 0 unless Accepted
  std::uint32_t dataSize;
};

// Reads the file from its start: the RIFF header test, the chunk walk and the format test for a
// 16-bit 44100 Hz PCM file of `channels` channels. It always ends: every pass of the walk moves
// the position forward by at least one chunk header, and reading past the end delivers nothing.
WaveLayout CheckWaveFile(TFileStream& input, std::int32_t channels);

// The FileHandler body: converts found.path and ends the per-file line with one result text.
// The output is created in the current directory, named from found.name. Failures to open or
// create, and read or write errors, raise and are not handled here.
void EncodeFile(const EncoderConfig& config, const FoundFile& found);

// The FileHandlers of the two programs.
void EncodeMonoFile(const FoundFile& found);
void EncodeStereoFile(const FoundFile& found);
