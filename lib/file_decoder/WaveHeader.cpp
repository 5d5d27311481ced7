/*
 * Writes the 46-byte WAVE header field by field at fixed offsets, little-endian, with both size
 * fields derived from the one file size given.
 */
#include "file_decoder/WaveHeader.h"

#include <cstring>

#include "common/AdpcmFormat.h"
#include "common/ByteOrder.h"

namespace adpcm {

namespace {

constexpr std::uint32_t RiffSizeOffset = 4;
constexpr std::uint32_t FormatChunkOffset = 12;
constexpr std::uint32_t FormatBodyOffset = 20;
constexpr std::uint32_t FormatBodySize = 18;  // PCM's 16 bytes plus the extension size field
// The data chunk tag sits at 38 and its size at 42, right after the 18-byte format body that
// starts at 20.
constexpr std::uint32_t DataChunkOffset = FormatBodyOffset + FormatBodySize;
constexpr std::uint32_t DataSizeOffset = DataChunkOffset + 4;
constexpr std::uint32_t RiffHeaderSize = 8;  // the "RIFF" tag and its size field

constexpr std::uint16_t FormatPcm = 1;

static_assert(DataSizeOffset + 4 == WaveHeaderSize);

// Copies the four letters only, never the literal's terminating zero.
void PutTag(std::uint8_t* at, const char (&tag)[5]) { std::memcpy(at, tag, 4); }

}  // namespace

void FillWaveHeader(WaveHeaderBytes& header, std::uint32_t fileSize, std::uint16_t channels) {
  const auto frameBytes = static_cast<std::uint16_t>(channels * BytesPerSample);
  std::uint8_t* const h = header.data();
  PutTag(h, "RIFF");
  // A mono file of one block is 46 + 128 = 174 bytes, so the RIFF size is 166 and the data size is
  // 128.
  StoreU32LE(h + RiffSizeOffset, fileSize - RiffHeaderSize);
  PutTag(h + 8, "WAVE");
  PutTag(h + FormatChunkOffset, "fmt ");
  StoreU32LE(h + FormatChunkOffset + 4, FormatBodySize);
  std::uint8_t* const body = h + FormatBodyOffset;
  StoreU16LE(body + 0, FormatPcm);
  StoreU16LE(body + 2, channels);
  StoreU32LE(body + 4, SampleRate);
  // The byte rate in stereo is 44100 x 4 = 176400.
  StoreU32LE(body + 8, SampleRate * frameBytes);
  StoreU16LE(body + 12, frameBytes);
  StoreU16LE(body + 14, BitsPerSample);
  StoreU16LE(body + 16, 0);  // no format extension follows
  PutTag(h + DataChunkOffset, "data");
  StoreU32LE(h + DataSizeOffset, fileSize - WaveHeaderSize);
}

}  // namespace adpcm
