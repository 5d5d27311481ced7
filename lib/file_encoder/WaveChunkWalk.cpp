#include "file_encoder/WaveChunkWalk.h"

#include <cstring>

#include "common/AdpcmFormat.h"
#include "common/ByteOrder.h"
#include "platform/FileStream.h"

namespace adpcm {

namespace {

// RIFF structures, little-endian; identifiers are four bytes compared exactly, case included.
inline constexpr std::uint32_t IdSize = 4;
inline constexpr std::uint32_t RiffHeaderSize = 12;
inline constexpr std::uint32_t RiffIdOffset = 0;
inline constexpr std::uint32_t RiffSizeOffset = 4;
inline constexpr std::uint32_t RiffFormOffset = 8;
inline constexpr std::uint32_t ChunkHeaderSize = 8;
inline constexpr std::uint32_t ChunkIdOffset = 0;
inline constexpr std::uint32_t ChunkSizeOffset = 4;
inline constexpr std::uint32_t ListTypeSize = 4;
// A RIFF count of this or less ends the walk: no chunk header with a body can follow.
inline constexpr std::uint32_t WalkEndCount = 16;
// What is read after an odd body to tell a pad byte from the next chunk: the byte, then room for
// a chunk header.
inline constexpr std::uint32_t PadLookSize = 1 + ChunkHeaderSize;
// The bytes a chunk identifier is made of: printable ASCII, space included (as in "fmt ").
inline constexpr std::uint8_t FirstIdByte = 0x20;
inline constexpr std::uint8_t LastIdByte = 0x7E;

// The first 16 bytes of a "fmt " body: all that is looked at, whatever the chunk's size.
inline constexpr std::uint32_t FormatChunkSize = 16;
inline constexpr std::uint32_t FormatTagOffset = 0;
inline constexpr std::uint32_t ChannelCountOffset = 2;
inline constexpr std::uint32_t SampleRateOffset = 4;
inline constexpr std::uint32_t BitsPerSampleOffset = 14;
inline constexpr std::uint16_t PcmFormatTag = 1;

static_assert(RiffHeaderSize == RiffFormOffset + IdSize && ChunkHeaderSize == ChunkSizeOffset + 4);
static_assert(BitsPerSampleOffset + 2 == FormatChunkSize);

bool HasId(const std::uint8_t* field, const char (&id)[IdSize + 1]) {
  return std::memcmp(field, id, IdSize) == 0;
}

bool IsPlausibleId(const std::uint8_t* field) {
  for (std::uint32_t i = 0; i < IdSize; ++i) {
    if (field[i] < FirstIdByte || field[i] > LastIdByte) return false;
  }
  return true;
}

// RIFF puts a zero byte after a body of odd size; many writers do (ffmpeg after a tag of even
// length, for one) and others leave it out, and files of both kinds are taken. Without pads the
// byte after an odd body is the first of the next identifier, which is printable, so a 0 there
// marks a pad; the header behind it must also be plausible (an identifier of four printable ASCII
// bytes), so that a 0 that starts a mangled identifier is not taken for a pad. Only a file without
// pads whose next identifier starts with a 0 and goes on with four printable bytes is misread.
// At the end of the file a 0 is a pad as well, so that a last pad leaves the RIFF size the
// tolerance it has after an even last chunk. Leaves the position anywhere.
bool PadByteFollows(TFileStream& input, std::uint64_t bodyEnd) {
  std::uint8_t look[PadLookSize];
  input.Seek(static_cast<std::int64_t>(bodyEnd), SeekOrigin::Begin);
  const std::uint32_t got = input.Read(look, PadLookSize);
  if (got == 0 || look[0] != 0) return false;
  return got == 1 || (got == PadLookSize && IsPlausibleId(look + 1 + ChunkIdOffset));
}

}  // namespace

WaveLayout CheckWaveFile(TFileStream& input, std::int32_t channels) {
  constexpr WaveLayout NotWaveLayout{WaveCheck::NotWave, 0, 0};
  constexpr WaveLayout BadLayout{WaveCheck::BadWaveFormat, 0, 0};

  std::uint8_t riff[RiffHeaderSize];
  if (input.Read(riff, RiffHeaderSize) != RiffHeaderSize || !HasId(riff + RiffIdOffset, "RIFF") ||
      !HasId(riff + RiffFormOffset, "WAVE")) {
    return NotWaveLayout;
  }

  std::uint8_t format[FormatChunkSize] = {};
  std::uint64_t dataPosition = 0;  // 0: no "data" chunk seen (a body never starts before 20)
  std::uint32_t dataSize = 0;
  // Counts down the RIFF content not yet walked, and deliberately wraps modulo 2^32: a RIFF
  // size 1 to 4 bytes short of the content still ends the walk after the last chunk; one 5 or
  // more short either wraps there and sends the walk on past the end of the file, or stops it
  // before the data, and both reject the file. A size up to 12 bytes too large leaves at most
  // 16 after the last chunk and ends the walk cleanly.
  std::uint32_t riffCount = LoadU32LE(riff + RiffSizeOffset);

  while (riffCount > WalkEndCount) {
    std::uint8_t header[ChunkHeaderSize];
    if (input.Read(header, ChunkHeaderSize) != ChunkHeaderSize) return BadLayout;
    riffCount -= ChunkHeaderSize;
    // A "LIST" is entered rather than skipped: its type is passed over and its first sub-chunk
    // takes its place; the sub-chunks after it then come up as ordinary chunks. The list's own
    // size is never used. A list nested directly inside is not entered again, only skipped.
    if (HasId(header + ChunkIdOffset, "LIST")) {
      input.Seek(ListTypeSize, SeekOrigin::Current);
      if (input.Read(header, ChunkHeaderSize) != ChunkHeaderSize) return BadLayout;
      riffCount -= ListTypeSize + ChunkHeaderSize;
    }
    const std::uint32_t size = LoadU32LE(header + ChunkSizeOffset);
    riffCount -= size;

    // The body end is computed in 64 bits, so a size near 4 GiB lands past the end of the file
    // (where the next header read fails) instead of wrapping back onto a header already walked.
    const std::uint64_t bodyStart = input.Position();
    std::uint64_t bodyEnd = bodyStart + size;
    if (HasId(header + ChunkIdOffset, "fmt ")) {
      // Always 16 bytes: a shorter "fmt " lends the next chunk's first bytes to the copy, and
      // the seek below moves back to its real end.
      if (input.Read(format, FormatChunkSize) != FormatChunkSize) return BadLayout;
    } else if (HasId(header + ChunkIdOffset, "data")) {
      // A later "data" chunk replaces an earlier one. The 32-bit fields limit sizes, not
      // positions: a body that starts beyond 4 GiB (after a large "JUNK" chunk, say) is read
      // where it really is.
      dataPosition = bodyStart;
      dataSize = size;
    }
    // After an odd size one pad byte is passed over when that byte is 0 and the end of the file
    // or a plausible chunk header follows it; otherwise the next header is read straight after
    // the body (PadByteFollows says why this tells the two kinds of writer apart). A pad costs the
    // RIFF count one byte, except where the count is used up: the walk ends here either way, and
    // the count stays 0 instead of wrapping, so a RIFF size that leaves out the last pad is taken.
    if (size % 2 != 0 && riffCount != 0 && PadByteFollows(input, bodyEnd)) {
      ++bodyEnd;
      --riffCount;
    }
    input.Seek(static_cast<std::int64_t>(bodyEnd), SeekOrigin::Begin);
  }

  // Byte rate and block alignment are derived values and deliberately not checked. A wrong
  // format is told before a missing "data" chunk: a file with neither is first of all not the
  // kind of WAVE file taken here.
  const bool formatAccepted = LoadU16LE(format + FormatTagOffset) == PcmFormatTag &&
                              LoadU16LE(format + ChannelCountOffset) == channels &&
                              LoadU32LE(format + SampleRateOffset) == SampleRate &&
                              LoadU16LE(format + BitsPerSampleOffset) == BitsPerSample;
  if (!formatAccepted) return BadLayout;
  if (dataPosition == 0 || dataSize == 0) return WaveLayout{WaveCheck::NoDataChunk, 0, 0};
  return WaveLayout{WaveCheck::Accepted, dataPosition, dataSize};
}

}  // namespace adpcm
