// The ADPCM block format shared by the encoders and the decoder: block layout, the meaning of a
// 4-bit code, and the two tables of the IMA ADPCM standard.
//
// A block holds per channel one 32-bit header word (raw sample 0 in bits 0..15, the step index
// in bits 16..23, bits 24..31 zero) and 8 data words of eight 4-bit codes each, code j of a word
// in bits 4j..4j+3.
// In stereo the data words alternate channel by channel. The block file has no header at all.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace adpcm {

inline constexpr int MaxStepIndex = 88;
inline constexpr int StepCount = MaxStepIndex + 1;
inline constexpr int CodeCount = 16;

inline constexpr std::array<std::int16_t, StepCount> StepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

inline constexpr std::array<std::int16_t, CodeCount> IndexTable = {
    -1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

static_assert(StepTable.front() == 7 && StepTable.back() == 32767);

// The width of a code, and its bits: the sign, then the step, half a step and a quarter step.
inline constexpr unsigned CodeBits = 4;
static_assert((1U << CodeBits) == CodeCount);
inline constexpr unsigned CodeSignBit = 8;
inline constexpr unsigned CodeStepBit = 4;
inline constexpr unsigned CodeHalfStepBit = 2;
inline constexpr unsigned CodeQuarterStepBit = 1;

inline constexpr int FramesPerPiece = 64;      // PCM frames that make one block
inline constexpr int SamplesPerBlock = 65;     // per channel: the raw header sample plus 64 codes
inline constexpr int CodesPerWord = 8;
inline constexpr int HeaderWordBytes = 4;
inline constexpr int DataWordBytes = 4;
inline constexpr int BytesPerSample = 2;
inline constexpr int MaxChannels = 2;  // mono or stereo; a block interleaves at most two channels
static_assert(CodesPerWord * CodeBits == 8 * DataWordBytes, "eight codes fill one data word");

// The range of a 16-bit sample, where every predictor is clamped.
inline constexpr std::int32_t SampleMin = -32768;
inline constexpr std::int32_t SampleMax = 32767;
static_assert(SampleMin == std::numeric_limits<std::int16_t>::min() &&
              SampleMax == std::numeric_limits<std::int16_t>::max());

inline constexpr int BlockSizeFor(int channels) {
  return (FramesPerPiece / 2 + HeaderWordBytes) * channels;
}
inline constexpr int PieceSizeFor(int channels) { return FramesPerPiece * BytesPerSample * channels; }

inline constexpr int MonoBlockSize = BlockSizeFor(1);
inline constexpr int StereoBlockSize = BlockSizeFor(2);
static_assert(MonoBlockSize == 36 && StereoBlockSize == 72);
static_assert(PieceSizeFor(1) == 128 && PieceSizeFor(2) == 256);

// Header word: bits 16..23 carry the step index; bits 24..31 are zero in what the encoders write.
inline constexpr unsigned HeaderStepShift = 16;

// The one sample rate and width the suite handles.
inline constexpr std::uint32_t SampleRate = 44100;
inline constexpr std::uint16_t BitsPerSample = 16;

}  // namespace adpcm
