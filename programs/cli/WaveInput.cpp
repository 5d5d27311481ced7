/*
 * Parses the RIFF header chunk by chunk up to the data chunk and records the format. An
 * unsupported format is kept in problem_ rather than thrown, so callers still get Format() and the
 * message. ReadFrames pulls whole frames through the byte callback into buffer_, bounded by the
 * data size when it is known. It converts each sample to 16 bits through SampleFromInteger32 or
 * SampleFromFloat. ReadAll repeats ReadFrames in fixed-size pieces until it returns 0.
 */
#include "cli/WaveInput.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace adpcm::cli {

namespace {

constexpr std::size_t ChunkHeaderBytes = 8;
constexpr std::size_t RiffHeaderBytes = 12;
// The body of a "fmt " chunk: 16 bytes, 18 with the extension size, 40 for the extensible one.
constexpr std::size_t PlainFormatBytes = 16;
constexpr std::size_t ExtensibleFormatBytes = 40;
// A "fmt " chunk larger than this is not a format anyone writes.
constexpr std::uint32_t LongestFormatChunk = 1024;
// The sub-format identifier of WAVE_FORMAT_EXTENSIBLE: the tag in its first two bytes, then this
// fixed tail.
constexpr std::array<std::uint8_t, 14> SubFormatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::size_t SubFormatOffset = 24;
// Frames converted per call of the byte source when reading everything.
constexpr std::size_t FramesPerRead = 16384;

// Little-endian, as RIFF stores every field.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string Hex4(std::uint16_t value) {
  constexpr char Digits[] = "0123456789ABCDEF";
  std::string text = "0x";
  // Four digits, most significant first: 0x55 gives "0x0055".
  for (int shift = 12; shift >= 0; shift -= 4) text += Digits[(value >> shift) & 0xF];
  return text;
}

// False on a short read, which the byte source gives only at the end of the input.
bool ReadExactly(const ReadBytes& read, void* buffer, std::size_t size) {
  return read(buffer, size) == size;
}

// Reads and discards through a 4096-byte buffer, so a source that cannot seek works; a 10000-byte
// chunk takes reads of 4096, 4096 and 1808.
void Skip(const ReadBytes& read, std::uint64_t bytes, const char* what) {
  std::array<std::uint8_t, 4096> scratch;
  while (bytes > 0) {
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes, scratch.size()));
    if (read(scratch.data(), piece) != piece)
      throw WaveError(std::string("the file ends inside its ") + what);
    bytes -= piece;
  }
}

// Maps tag and depth to the conversion ReadFrames uses; any other pair, such as PCM of 12 bits,
// throws with the tag's name.
SampleEncoding EncodingOf(std::uint16_t tag, std::uint16_t bits, const std::string& name) {
  if (tag == FormatTagPcm) {
    switch (bits) {
      case 8:
        return SampleEncoding::Unsigned8;
      case 16:
        return SampleEncoding::Signed16;
      case 24:
        return SampleEncoding::Signed24;
      case 32:
        return SampleEncoding::Signed32;
      default:
        break;
    }
  } else if (tag == FormatTagFloat) {
    if (bits == 32) return SampleEncoding::Float32;
    if (bits == 64) return SampleEncoding::Float64;
  }
  throw WaveError("unsupported WAVE format: " + name + " with " + std::to_string(bits) +
                  " bits per sample (read are PCM of 8, 16, 24 or 32 bits and float of 32 or 64)");
}

}  // namespace

std::uint16_t WaveFormat::FrameBytes() const {
  // Whole bytes per sample times channels: stereo 24-bit gives 6. The constructor checks
  // blockAlign against this.
  return static_cast<std::uint16_t>(channels * (bits / 8));
}

std::string WaveFormat::Description() const {
  // For extensible chunks the sub-format decides the kind; any kind other than float is called PCM
  // here.
  const std::uint16_t kind = tag == FormatTagExtensible ? subFormat : tag;
  std::string text = tag == FormatTagExtensible ? "extensible " : "";
  text += kind == FormatTagFloat ? "float " : "PCM ";
  return text + std::to_string(bits) + "-bit";
}

std::string FormatTagName(std::uint16_t tag) {
  struct Known {
    std::uint16_t tag;
    const char* name;
  };
  static constexpr Known Names[] = {{0x0001, "PCM"},          {0x0002, "Microsoft ADPCM"},
                                    {0x0003, "IEEE float"},   {0x0006, "A-law"},
                                    {0x0007, "mu-law"},       {0x0011, "IMA ADPCM"},
                                    {0x0031, "GSM 6.10"},     {0x0050, "MPEG"},
                                    {0x0055, "MPEG layer 3"}, {0xFFFE, "extensible"}};
  for (const Known& known : Names) {
    if (known.tag == tag) return Hex4(tag) + " (" + known.name + ")";
  }
  return Hex4(tag);
}

std::int16_t SampleFromInteger32(std::int32_t sample) {
  constexpr std::int32_t Half = 1 << 15;
  // Above INT32_MAX - 32768 the addition would overflow, and those values round to 32768 anyway,
  // so they clip to 32767. Ties go up: 0x12348000 gives 0x1235, and -32768 gives 0.
  if (sample > std::numeric_limits<std::int32_t>::max() - Half)
    return std::numeric_limits<std::int16_t>::max();
  // An arithmetic shift floors, so adding half first rounds to nearest with ties upwards.
  return static_cast<std::int16_t>((sample + Half) >> 16);
}

std::int16_t SampleFromFloat(double sample) {
  constexpr double Scale = 2147483648.0;  // 2^31
  constexpr double Lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double Highest = std::numeric_limits<std::int32_t>::max();
  // NaN becomes silence.
  if (std::isnan(sample)) return 0;
  const double scaled = sample * Scale;
  std::int32_t whole;
  if (scaled < 0) {
    // Ties away from zero, because the cast truncates toward zero: -2.5 - 0.5 gives -3. Values at
    // or beyond the 32-bit range clip instead of being cast. Sample 0.5 scales to 2^30 and ends as
    // 16384; 1.0 reaches INT32_MAX and ends as 32767.
    whole = scaled <= Lowest - 0.5 ? std::numeric_limits<std::int32_t>::min()
                                   : static_cast<std::int32_t>(scaled - 0.5);
  } else {
    whole = scaled >= Highest + 0.5 ? std::numeric_limits<std::int32_t>::max()
                                    : static_cast<std::int32_t>(scaled + 0.5);
  }
  return SampleFromInteger32(whole);
}

WaveReader::WaveReader(ReadBytes read, bool sizesBind)
    : read_(std::move(read)), sizesBind_(sizesBind) {
  std::array<std::uint8_t, RiffHeaderBytes> riff;
  const std::size_t got = read_(riff.data(), riff.size());
  // A short read means an input under 12 bytes; the RIFF size in bytes 4 to 7 is not checked.
  if (got < riff.size() || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
      std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
    throw WaveError("not a RIFF WAVE file");
  }
  bool haveFormat = false;
  bool padPending = false;
  for (;;) {
    std::array<std::uint8_t, ChunkHeaderBytes> header;
    std::size_t start = 0;
    if (padPending) {
      // The pad byte after an odd chunk, when the writer put one there.
      if (read_(header.data(), 1) != 1) throw WaveError("no data chunk");
      // A nonzero byte is taken as the first byte of the next chunk's identifier, so only the
      // other 7 header bytes are read.
      start = header[0] == 0 ? 0 : 1;
    }
    if (read_(header.data() + start, header.size() - start) != header.size() - start) {
      throw WaveError(haveFormat ? "no data chunk" : "no format chunk");
    }
    const std::uint32_t size = U32(header.data() + 4);
    // Used on the next pass; the data chunk ends the loop first, so its own pad byte is not
    // consumed here.
    padPending = (size & 1) != 0;
    if (std::memcmp(header.data(), "fmt ", 4) == 0) {
      // The body is read whole into memory, so its size is bounded first.
      if (size < PlainFormatBytes || size > LongestFormatChunk) {
        throw WaveError("a format chunk of " + std::to_string(size) + " bytes");
      }
      std::vector<std::uint8_t> body(size);
      if (!ReadExactly(read_, body.data(), body.size()))
        throw WaveError("the file ends inside its format chunk");
      // Bytes 8 to 11 of the body are not used.
      format_.tag = U16(&body[0]);
      format_.channels = U16(&body[2]);
      format_.rate = U32(&body[4]);
      format_.blockAlign = U16(&body[12]);
      format_.bits = U16(&body[14]);
      if (format_.tag == FormatTagExtensible) {
        if (size < ExtensibleFormatBytes)
          throw WaveError("an extensible format chunk of " + std::to_string(size) + " bytes");
        // The sub-format identifier holds the tag in its first two bytes; its remaining 14 must
        // equal SubFormatTail.
        format_.subFormat = U16(&body[SubFormatOffset]);
        if (!std::equal(SubFormatTail.begin(), SubFormatTail.end(),
                        body.begin() + SubFormatOffset + 2)) {
          throw WaveError(
              "unsupported WAVE format: an extensible format whose sub-format is not a WAVE format "
              "tag");
        }
      }
      // A later "fmt " chunk overwrites the fields of an earlier one.
      haveFormat = true;
    } else if (std::memcmp(header.data(), "data", 4) == 0) {
      if (!haveFormat) throw WaveError("the data chunk comes before the format chunk");
      // 0 and UnknownDataSize leave dataBytes empty, so reading runs to the end of the input.
      if (size != 0 && size != UnknownDataSize) format_.dataBytes = size;
      break;
    } else {
      Skip(read_, size, "chunks");
    }
  }
  // Failures here are kept in problem_ rather than thrown: the header has been read, Format()
  // stays usable, and ReadFrames throws the same text when called.
  try {
    const std::uint16_t kind = format_.tag == FormatTagExtensible ? format_.subFormat : format_.tag;
    const std::string name = FormatTagName(kind);
    if (kind != FormatTagPcm && kind != FormatTagFloat) {
      throw WaveError("unsupported WAVE format " + name +
                      " (read are PCM of 8, 16, 24 or 32 bits and float of 32 or 64)");
    }
    format_.encoding = EncodingOf(kind, format_.bits, name);
    if (format_.channels == 0 || format_.channels > 2) {
      throw WaveError(std::to_string(format_.channels) +
                      " channels: only mono and stereo can be coded");
    }
    if (format_.blockAlign != format_.FrameBytes()) {
      throw WaveError("a block alignment of " + std::to_string(format_.blockAlign) + " for " +
                      std::to_string(format_.channels) + " channels of " +
                      std::to_string(format_.bits) + " bits");
    }
  } catch (const WaveError& error) {
    problem_ = error.what();
  }
  // With no known size, dataLeft_ stays 0 and is not consulted.
  dataLeft_ = format_.dataBytes.value_or(0);
}

std::size_t WaveReader::Fill(std::size_t bytes) {
  // Reuses buffer_ across calls; the callback returns fewer bytes only at the end of the input.
  buffer_.resize(bytes);
  return read_(buffer_.data(), bytes);
}

std::size_t WaveReader::ReadFrames(std::span<std::int16_t> frames) {
  if (problem_) throw WaveError(*problem_);
  const std::size_t frameBytes = format_.FrameBytes();
  // Whole frames only: a span of 7 samples in stereo asks for 3 frames.
  std::size_t wanted = frames.size() / format_.channels;
  if (format_.dataBytes)
    wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, dataLeft_ / frameBytes));
  if (wanted == 0) {
    if (format_.dataBytes && dataLeft_ != 0) throw WaveError("the data chunk ends inside a frame");
    return 0;
  }
  const std::size_t got = Fill(wanted * frameBytes);
  dataRead_ += got;
  if (format_.dataBytes) dataLeft_ -= got;
  if (got != wanted * frameBytes) {
    // Where sizes bind, any short read before the claimed size is an error. Otherwise the
    // shortfall ends the data, provided it stops on a frame boundary.
    if (format_.dataBytes && sizesBind_) {
      throw WaveError("the file ends inside its data chunk (" + std::to_string(dataRead_) + " of " +
                      std::to_string(*format_.dataBytes) + " bytes)");
    }
    if (got % frameBytes != 0) throw WaveError("the file ends inside a frame");
    // The end of a pipe's input is the end of its data.
    dataLeft_ = 0;
  }
  const std::size_t framesRead = got / frameBytes;
  const std::size_t samples = framesRead * format_.channels;
  const std::uint8_t* p = buffer_.data();
  for (std::size_t i = 0; i < samples; ++i) {
    switch (format_.encoding) {
      case SampleEncoding::Unsigned8:
        // Centred at 128: 0 gives -32768 and 255 gives 32512.
        frames[i] = static_cast<std::int16_t>((p[i] - 128) * 256);
        break;
      case SampleEncoding::Signed16:
        frames[i] = static_cast<std::int16_t>(U16(p + 2 * i));
        break;
      case SampleEncoding::Signed24: {
        // The three bytes fill bits 8 to 31, so the sign lands in bit 31 and the 32-bit rounding
        // applies.
        const std::uint32_t top = static_cast<std::uint32_t>(p[3 * i]) << 8 |
                                  static_cast<std::uint32_t>(p[3 * i + 1]) << 16 |
                                  static_cast<std::uint32_t>(p[3 * i + 2]) << 24;
        frames[i] = SampleFromInteger32(static_cast<std::int32_t>(top));
        break;
      }
      case SampleEncoding::Signed32:
        frames[i] = SampleFromInteger32(static_cast<std::int32_t>(U32(p + 4 * i)));
        break;
      case SampleEncoding::Float32: {
        float value;
        // The bits are first assembled little-endian into an integer, then copied into the float,
        // which avoids reading through a cast pointer.
        const std::uint32_t bitsOf = U32(p + 4 * i);
        std::memcpy(&value, &bitsOf, sizeof value);
        frames[i] = SampleFromFloat(value);
        break;
      }
      case SampleEncoding::Float64: {
        double value;
        const std::uint64_t bitsOf = U32(p + 8 * i) | static_cast<std::uint64_t>(U32(p + 8 * i + 4))
                                                          << 32;
        std::memcpy(&value, &bitsOf, sizeof value);
        frames[i] = SampleFromFloat(value);
        break;
      }
    }
  }
  return framesRead;
}

std::vector<std::int16_t> WaveReader::ReadAll() {
  std::vector<std::int16_t> all;
  // One buffer of FramesPerRead frames is refilled each round, and only its filled frames are
  // appended.
  std::vector<std::int16_t> piece(FramesPerRead * format_.channels);
  while (const std::size_t frames = ReadFrames(piece)) {
    all.insert(all.end(), piece.begin(),
               piece.begin() + static_cast<std::ptrdiff_t>(frames * format_.channels));
  }
  return all;
}

}  // namespace adpcm::cli
