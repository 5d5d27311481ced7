// WAVE files as users have them, read from any byte source and taken to 16-bit samples.
//
// Read: a RIFF "WAVE" file whose "fmt " chunk says PCM (tag 1) of 8 (unsigned), 16, 24 or 32 bits,
// IEEE float (tag 3) of 32 or 64 bits, or WAVE_FORMAT_EXTENSIBLE (tag 0xFFFE) with one of those as
// its sub-format; one or two channels; any rate. Chunks come in any order before "data"; a chunk
// of odd size is followed by a pad byte, which is passed over when it is 0 (a writer that leaves
// it out is read too: no chunk identifier starts with a 0 byte). The samples are read as they
// come, so a pipe works: a data size of 0 or 0xFFFFFFFF means "up to the end of the input", and
// from a pipe any size is a writer's placeholder that the end of the input may cut short.
//
// Taken to 16 bits as sox takes them without dither, so that the same file converted first by
// `sox -D -b 16` gives the same samples: an integer sample is put in the top bits of 32, then
// rounded to nearest at the 16th bit with ties upwards (toward +infinity), clipped at 32767; a
// float sample is scaled by 2^31, rounded to the nearest 32-bit integer with ties away from zero
// and clipped, then rounded to 16 bits the same way. 8-bit samples (unsigned, offset 128) and
// 16-bit ones are exact.
//
// The code does no I/O of its own: it reads through the callback it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace adpcm::cli {

// Reads up to size bytes into buffer; fewer only at the end of the input.
using ReadBytes = std::function<std::size_t(void* buffer, std::size_t size)>;

enum class SampleEncoding { Unsigned8, Signed16, Signed24, Signed32, Float32, Float64 };

inline constexpr std::uint16_t FormatTagPcm = 0x0001;
inline constexpr std::uint16_t FormatTagFloat = 0x0003;
inline constexpr std::uint16_t FormatTagExtensible = 0xFFFE;
// The data size of a writer that could not come back to fill it in.
inline constexpr std::uint32_t UnknownDataSize = 0xFFFFFFFF;

struct WaveFormat {
  std::uint16_t tag = 0;        // as the "fmt " chunk has it
  std::uint16_t subFormat = 0;  // the sub-format's tag when tag is FormatTagExtensible
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
  std::uint16_t blockAlign = 0;
  SampleEncoding encoding = SampleEncoding::Signed16;
  // The data chunk's size; nothing when it is unknown (0 or 0xFFFFFFFF).
  std::optional<std::uint32_t> dataBytes;

  std::uint16_t FrameBytes() const;
  // "PCM 24-bit", "float 32-bit", "extensible PCM 16-bit".
  std::string Description() const;
};

// The text that names a format tag for messages: "0x0055 (MPEG layer 3)".
std::string FormatTagName(std::uint16_t tag);

// A failure of the file's content, with a message to print after the file's name.
class WaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The 16-bit value of one sample of each kind, as described above.
std::int16_t SampleFromInteger32(std::int32_t sample);
std::int16_t SampleFromFloat(double sample);

class WaveReader {
 public:
  // Reads the header up to the data chunk's samples; WaveError when the file is not a WAVE file
  // or it ends before its data. sizesBind: the input is a file whose data chunk must hold the
  // size it claims; else (a pipe) its writer could not come back to fill the size in, and wrote a
  // placeholder of its own (sox 0x7FFFF000, ffmpeg 0xFFFFFFFF), so the data ends where the input
  // does, if it does before the size.
  WaveReader(ReadBytes read, bool sizesBind);

  const WaveFormat& Format() const { return format_; }
  // Why the samples cannot be read, when the format is not one of the above (the message names
  // it): a format tag or sample size not read, more than two channels, a wrong block alignment.
  const std::optional<std::string>& Problem() const { return problem_; }

  // Reads up to frames.size() / channels frames, converted, into frames; returns the frames read,
  // 0 at the end of the data. WaveError with the problem above, or when the input ends inside a
  // frame or, where sizes bind, before the data chunk's size.
  std::size_t ReadFrames(std::span<std::int16_t> frames);

  // Every frame that is left.
  std::vector<std::int16_t> ReadAll();

 private:
  std::size_t Fill(std::size_t bytes);

  ReadBytes read_;
  WaveFormat format_;
  std::optional<std::string> problem_;
  bool sizesBind_;
  std::uint64_t dataLeft_ = 0;  // bytes of the data chunk still to read, when its size is known
  std::uint64_t dataRead_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace adpcm::cli
