/*
 * Each of the four file commands reads its input through Input and writes through Output.
 * EncodeFile parses WAVE input with WaveReader, fills batches of the coder's size, pads the last
 * batch to whole blocks with silence and codes it with PieceCoder. DecodeFile checks a block
 * file's first batch before any output exists, then writes a PCM WAVE header followed by
 * little-endian samples, batch by batch. InfoFile and CompareFiles look at up to 12 leading bytes
 * to tell WAVE from block data, and Replaying lets a WaveReader see those bytes again. Warnings,
 * progress ticks and verbose lines go to the Reporter.
 */
#include "cli/Commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "adpcm_block.h"
#include "cli/Files.h"
#include "metrics/SignalMetrics.h"
#include "cli/PieceCoder.h"
#include "cli/WaveInput.h"

namespace adpcm::cli {

using quality::ChannelMetrics;
using quality::CombinedSnrDb;
using quality::DecibelsText;
using quality::MeasureChannels;
using quality::SnrDb;

namespace {

constexpr std::size_t Frames = ADPCM_BLOCK_FRAMES_PER_BLOCK;
// The decoded WAVE header, as adpcm_block_decode_file writes it: "RIFF", "WAVE", an 18-byte "fmt "
// chunk and the "data" chunk's header.
constexpr std::size_t DecodedHeaderBytes = 46;
constexpr std::uint32_t DecodedFormatBytes = 18;
// The largest value a 32-bit RIFF size field can hold.
constexpr std::uint64_t LargestRiff = 0xFFFFFFFF;
// Blocks decoded per library call.
constexpr std::size_t BlocksPerBatch = 4096;
constexpr unsigned BlockRate = DefaultRate;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    // ASCII-only: only 'A' to 'Z' move by 32, and every other byte, UTF-8 included, stays as it
    // is.
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return text;
}

// The part of name after its directory part and before its extension.
std::string Stem(const std::string& name) {
  const std::size_t directory = DirectoryPartLength(name);
  const std::size_t dot = name.find_last_of('.');
  // A dot inside the directory part, or right at the start of the base name, does not begin an
  // extension, so "dir.x/file" and a base name like ".ima" keep the whole name as their stem.
  if (dot == std::string::npos || dot < directory || dot == directory) return name;
  return name.substr(0, dot);
}

std::string Extension(const std::string& name) {
  const std::string stem = Stem(name);
  // Lowercased, so "song.IMS" is taken as ".ims".
  return Lower(name.substr(stem.size()));
}

// The output beside the input, or in -d's folder, or -o's name.
std::string OutputName(const Settings& settings, const std::string& input,
                       const std::string& extension) {
  // -o wins over everything, standard input included.
  if (settings.output) return *settings.output;
  if (input == StandardStreamName) {
    if (settings.directory)
      throw FileError("standard input has no name to give an output in -d's folder: use -o");
    return StandardStreamName;
  }
  std::string stem = Stem(input);
  if (settings.directory) {
    std::string directory = *settings.directory;
    // PathSeparator is added only when the folder text does not already end where
    // DirectoryPartLength says its directory part ends, so no separator is doubled.
    if (!directory.empty() && DirectoryPartLength(directory) != directory.size())
      directory += PathSeparator();
    // The input's own directory is dropped: "in/song.wav" with -d out becomes out, a separator,
    // then "song" plus the extension.
    stem = directory + stem.substr(DirectoryPartLength(stem));
  }
  return stem + extension;
}

void RefuseTerminal(const std::string& output) {
  if (output == StandardStreamName && StandardOutputIsTerminal()) {
    throw FileError("standard output is a terminal, which is no place for binary data: use -o");
  }
}

// The channels of a block file: -c, else its name (".ima" mono, ".ims" stereo).
int BlockChannels(const Settings& settings, const std::string& name) {
  if (settings.channels) return *settings.channels;
  const std::string extension = Extension(name);
  if (extension == ".ima") return 1;
  if (extension == ".ims") return 2;
  throw FileError(
      "a block file carries no channel count: name it .ima (mono) or .ims (stereo), or give -c 1 "
      "or -c 2");
}

// Grows by 1 MiB at a time and trims to what arrived; the first read shorter than a piece is taken
// as the end of the input.
std::vector<std::uint8_t> ReadWhole(Input& input) {
  std::vector<std::uint8_t> bytes;
  constexpr std::size_t Piece = 1 << 20;
  for (;;) {
    const std::size_t have = bytes.size();
    bytes.resize(have + Piece);
    const std::size_t got = input.Read(bytes.data() + have, Piece);
    bytes.resize(have + got);
    if (got < Piece) return bytes;
  }
}

const char* ChannelWord(int channels) { return channels == 1 ? "mono" : "stereo"; }

// Refuses what adpcm_block_decode_file refuses, with the reason: size bytes of blocks, the
// first of which (when size is not 0) is at firstBlock.
void CheckBlocks(std::uint64_t size, const std::uint8_t* firstBlock, int channels) {
  const std::size_t blockBytes = adpcm_block_block_bytes(channels);
  const std::string what = std::string("not a ") + ChannelWord(channels) + " block file: ";
  // The order matters: firstBlock is read only once the size is known to be a nonzero whole number
  // of blocks, so callers may pass null in the other cases.
  if (size == 0) throw std::runtime_error(what + "it is empty");
  if (size % blockBytes != 0) {
    throw std::runtime_error(what + std::to_string(size) + " bytes are not a whole number of " +
                             std::to_string(blockBytes) + "-byte blocks");
  }
  for (int channel = 0; channel < channels; ++channel) {
    // Each channel's 4-byte word in the block header holds the step index in bytes 2 and 3, and
    // the first block must start at index 0.
    const std::uint8_t* word = firstBlock + 4 * channel;
    if (word[2] != 0 || word[3] != 0)
      throw std::runtime_error(what + "its first block does not start at step index 0");
  }
  // Each block decodes to Frames frames of one 2-byte sample per channel.
  const std::uint64_t dataBytes =
      size / blockBytes * Frames * 2 * static_cast<std::uint64_t>(channels);
  // The RIFF size field holds the file size less 8, that is dataBytes plus 38, and that sum has to
  // fit in 32 bits.
  if (dataBytes + DecodedHeaderBytes - 8 > LargestRiff) {
    throw std::runtime_error("the decoded WAVE file would pass the 4 GiB its header can tell");
  }
}

void PutU16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
// Little-endian whatever the host byte order, as RIFF requires.
void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::array<std::uint8_t, DecodedHeaderBytes> DecodedHeader(int channels, unsigned rate,
                                                           std::uint32_t dataBytes) {
  std::array<std::uint8_t, DecodedHeaderBytes> h{};
  const auto ch = static_cast<std::uint32_t>(channels);
  std::memcpy(&h[0], "RIFF", 4);
  PutU32(&h[4], static_cast<std::uint32_t>(DecodedHeaderBytes - 8 + dataBytes));
  std::memcpy(&h[8], "WAVEfmt ", 8);
  // The 18-byte fmt chunk is the 16 bytes of PCM fields plus a zero extra-size word at offset 36.
  PutU32(&h[16], DecodedFormatBytes);
  PutU16(&h[20], FormatTagPcm);
  PutU16(&h[22], ch);
  PutU32(&h[24], rate);
  // Byte rate and block align: 44100 Hz stereo gives 176400 bytes per second and 4 bytes per
  // frame.
  PutU32(&h[28], rate * 2 * ch);
  PutU16(&h[32], 2 * ch);
  PutU16(&h[34], 16);
  PutU16(&h[36], 0);
  std::memcpy(&h[38], "data", 4);
  PutU32(&h[42], dataBytes);
  return h;
}

// Decodes block bytes into interleaved samples.
std::vector<std::int16_t> DecodeBlocks(const std::vector<std::uint8_t>& bytes, int channels) {
  // Callers run CheckBlocks first, so bytes is a whole number of blocks and every frame slot gets
  // filled.
  const std::size_t blocks = bytes.size() / adpcm_block_block_bytes(channels);
  std::vector<std::int16_t> pcm(blocks * Frames * static_cast<std::size_t>(channels));
  const adpcm_block_error error = adpcm_block_decode(channels, bytes.data(), bytes.size(),
                                                     pcm.data(), blocks * Frames, nullptr, nullptr);
  if (error != ADPCM_BLOCK_OK) throw std::runtime_error(adpcm_block_strerror(error));
  return pcm;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}


// JSON has no number for infinity, so an infinite value is written as null.
std::string JsonDecibels(double db) { return std::isinf(db) ? "null" : DecibelsText(db); }

// The byte source of an input whose first bytes were already read to tell its kind.
ReadBytes Replaying(Input& input, std::vector<std::uint8_t> head) {
  // The offset and the head are shared, so every copy of the returned function continues from the
  // same place; input is held by reference and has to outlive it.
  auto offset = std::make_shared<std::size_t>(0);
  auto held = std::make_shared<std::vector<std::uint8_t>>(std::move(head));
  return [&input, offset, held](void* buffer, std::size_t size) {
    // With a 12-byte head, a read of 8 takes 8 from the head and a following read of 10 takes the
    // last 4 from the head and 6 from input.
    const std::size_t fromHead = std::min(size, held->size() - *offset);
    if (fromHead != 0) std::memcpy(buffer, held->data() + *offset, fromHead);
    *offset += fromHead;
    if (fromHead == size) return size;
    return fromHead + input.Read(static_cast<std::uint8_t*>(buffer) + fromHead, size - fromHead);
  };
}

bool LooksLikeWave(const std::vector<std::uint8_t>& head) {
  return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
         std::memcmp(head.data() + 8, "WAVE", 4) == 0;
}

std::vector<std::uint8_t> Head(Input& input) {
  std::vector<std::uint8_t> head(12);
  // A file shorter than 12 bytes gives a shorter head, and an empty one an empty head, which then
  // goes down the block path and is reported as empty.
  head.resize(input.Read(head.data(), head.size()));
  return head;
}

// Whether encode_mono or encode_stereo would take the file, and if not, why.
std::string ProgramsVerdict(const WaveFormat& format, const std::string& name) {
  if (format.channels != 1 && format.channels != 2) {
    return "no: " + std::to_string(format.channels) + " channels (the programs take 1 or 2)";
  }
  const std::string program = format.channels == 1 ? "encode_mono" : "encode_stereo";
  std::vector<std::string> reasons;
  if (format.tag != FormatTagPcm)
    reasons.push_back("format tag " + FormatTagName(format.tag) + ", not 0x0001 (PCM)");
  if (format.bits != 16) reasons.push_back(std::to_string(format.bits) + " bits, not 16");
  if (format.rate != BlockRate) reasons.push_back(std::to_string(format.rate) + " Hz, not 44100");
  // The library check opens the file by name, so it runs only when the header checks all pass and
  // never for standard input, which cannot be opened again.
  if (reasons.empty() && name != StandardStreamName) {
    const adpcm_block_error verdict =
        adpcm_block_check_wave_file(name.c_str(), format.channels, nullptr);
    if (verdict != ADPCM_BLOCK_OK) reasons.push_back(adpcm_block_strerror(verdict));
  }
  if (reasons.empty()) return program + " takes it";
  std::string text = "no, " + program + " refuses it: ";
  for (std::size_t i = 0; i < reasons.size(); ++i) text += (i ? "; " : "") + reasons[i];
  return text;
}

}  // namespace

void EncodeFile(const Settings& settings, const std::string& input, Reporter& reporter) {
  Input in(input);
  WaveReader reader([&in](void* buffer, std::size_t size) { return in.Read(buffer, size); },
                    in.Size().has_value());
  const WaveFormat& format = reader.Format();
  // A refused input is raised before the output name is formed or any Output exists.
  if (reader.Problem()) throw WaveError(*reader.Problem());
  const int channels = format.channels;
  const std::string outputName = OutputName(settings, input, channels == 1 ? ".ima" : ".ims");
  RefuseTerminal(outputName);
  if (format.rate != BlockRate) {
    reporter.Warning(
        input, std::to_string(format.rate) +
                   " Hz coded as it is (the block format carries no rate; decoders play 44100 Hz)");
  }
  Output out(outputName, in.Identity(), settings.replace);
  PieceCoder coder(channels, settings.quality, settings.workers);
  std::vector<std::int16_t> pcm(coder.BatchFrames() * static_cast<std::size_t>(channels));
  std::vector<std::uint8_t> blocks;
  std::uint64_t framesDone = 0;
  for (;;) {
    std::size_t frames = 0;
    // Fill the batch: a pipe may deliver fewer frames per read than asked.
    while (frames < coder.BatchFrames()) {
      // ReadFrames writes interleaved samples after the frames already held, into what is left of
      // the batch.
      const std::size_t got =
          reader.ReadFrames(std::span(pcm).subspan(frames * static_cast<std::size_t>(channels)));
      if (got == 0) break;
      frames += got;
    }
    if (frames == 0) break;
    // Rounds up to whole blocks: one frame past a whole block adds a block holding Frames-1 zero
    // frames.
    const std::size_t padded = (frames + Frames - 1) / Frames * Frames;
    // The buffer still holds the previous batch, so the padding has to be zeroed on every pass.
    std::fill(
        pcm.begin() + static_cast<std::ptrdiff_t>(frames * static_cast<std::size_t>(channels)),
        pcm.begin() + static_cast<std::ptrdiff_t>(padded * static_cast<std::size_t>(channels)), 0);
    blocks.clear();
    coder.Code(std::span(pcm).first(padded * static_cast<std::size_t>(channels)), blocks);
    out.Write(blocks.data(), blocks.size());
    framesDone += frames;
    reporter.Tick(static_cast<double>(framesDone) / format.rate);
    // A short batch means the input has ended, which saves one more read; a full last batch goes
    // round once more and stops at the empty check.
    if (frames < coder.BatchFrames()) break;
  }
  out.Commit();
  reporter.Verbose(input + " -> " + outputName + ": " + format.Description() + ", " +
                   std::to_string(format.rate) + " Hz, " + ChannelWord(channels) + ", " +
                   std::to_string(framesDone) + " frames, level " +
                   std::to_string(settings.quality));
}

void DecodeFile(const Settings& settings, const std::string& input, Reporter& reporter) {
  // The channels come from -c or the name, decided before the input is opened, so a block file
  // that gives neither fails at once.
  const int channels = BlockChannels(settings, input);
  Input in(input);
  const std::size_t blockBytes = adpcm_block_block_bytes(channels);
  // The WAVE header, which tells the decoded length, comes before the samples. A file's size
  // tells it up front, so a file is read a batch at a time; a pipe is read to its end first.
  std::vector<std::uint8_t> whole;
  std::uint64_t size = 0;
  // A known size lets the header be written before the samples are read; without one, the whole
  // input is read into memory first.
  if (in.Size()) {
    size = *in.Size();
  } else {
    whole = ReadWhole(in);
    size = whole.size();
  }
  std::vector<std::uint8_t> batch;
  // The next count blocks, from the input or from what was read of it.
  std::uint64_t offset = 0;
  // Moves offset on by count blocks. For a pipe it points into whole; for a file it reads into
  // batch, whose storage is reused, so each pointer stays valid only until the next call.
  const auto next = [&](std::size_t count) -> const std::uint8_t* {
    const std::size_t bytes = count * blockBytes;
    const std::uint64_t at = offset;
    offset += bytes;
    if (!in.Size()) return whole.data() + at;
    batch.resize(bytes);
    if (in.Read(batch.data(), bytes) != bytes) {
      throw std::runtime_error("the file got shorter while it was read");
    }
    return batch.data();
  };
  const std::size_t blocks = static_cast<std::size_t>(size / blockBytes);
  const std::size_t firstCount = std::min(BlocksPerBatch, blocks);
  // The first batch is read only when the size checks will pass; otherwise CheckBlocks gets null
  // and raises before reading it.
  const std::uint8_t* firstBatch =
      size % blockBytes == 0 && blocks > 0 ? next(firstCount) : nullptr;
  // Checked before the output name is formed or an Output exists, so a bad block file leaves no
  // output.
  CheckBlocks(size, firstBatch, channels);
  const std::string outputName = OutputName(settings, input, ".dec.wav");
  RefuseTerminal(outputName);
  // CheckBlocks has limited dataBytes plus 38 to 0xFFFFFFFF, so the cast keeps every bit.
  const auto dataBytes =
      static_cast<std::uint32_t>(blocks * Frames * 2 * static_cast<std::size_t>(channels));
  Output out(outputName, in.Identity(), settings.replace);
  const auto header = DecodedHeader(channels, settings.rate, dataBytes);
  out.Write(header.data(), header.size());
  std::vector<std::int16_t> pcm(BlocksPerBatch * Frames * static_cast<std::size_t>(channels));
  std::vector<std::uint8_t> le(pcm.size() * 2);
  for (std::size_t first = 0; first < blocks; first += BlocksPerBatch) {
    const std::size_t count = std::min(BlocksPerBatch, blocks - first);
    // The batch read for the check is used again here rather than read a second time.
    const std::uint8_t* bytes = first == 0 ? firstBatch : next(count);
    std::size_t frames = 0;
    const adpcm_block_error error = adpcm_block_decode(
        channels, bytes, count * blockBytes, pcm.data(), BlocksPerBatch * Frames, &frames, nullptr);
    if (error != ADPCM_BLOCK_OK) throw std::runtime_error(adpcm_block_strerror(error));
    const std::size_t samples = frames * static_cast<std::size_t>(channels);
    // Samples are written out byte by byte in little-endian order, whatever the host's own order.
    for (std::size_t i = 0; i < samples; ++i)
      PutU16(&le[2 * i], static_cast<std::uint16_t>(pcm[i]));
    out.Write(le.data(), samples * 2);
    // Progress is counted at 44100 Hz whatever --rate writes into the header.
    reporter.Tick(static_cast<double>((first + count) * Frames) / BlockRate);
  }
  out.Commit();
  reporter.Verbose(input + " -> " + outputName + ": " + ChannelWord(channels) + ", " +
                   std::to_string(blocks) + " blocks, " + std::to_string(settings.rate) + " Hz");
}

void InfoFile(const Settings& settings, const std::string& input, Reporter&) {
  Input in(input);
  std::vector<std::uint8_t> head = Head(in);
  std::string text = input + "\n";
  if (LooksLikeWave(head)) {
    // Replaying hands the reader the bytes Head already took, so it parses the file from its first
    // byte.
    WaveReader reader(Replaying(in, std::move(head)), in.Size().has_value());
    const WaveFormat& format = reader.Format();
    // For an extensible format the sub-format is the real kind.
    const std::uint16_t kind = format.tag == FormatTagExtensible ? format.subFormat : format.tag;
    text += "  type: WAVE, format tag " + FormatTagName(format.tag);
    if (format.tag == FormatTagExtensible) text += ", sub-format " + FormatTagName(kind);
    text += "\n  channels: " + std::to_string(format.channels) +
            "\n  rate: " + std::to_string(format.rate) +
            " Hz\n  bits: " + std::to_string(format.bits) + "\n";
    // Both the data size and a nonzero block align are needed; a zero block align would divide by
    // zero.
    if (format.dataBytes && format.blockAlign != 0) {
      const std::uint64_t frames = *format.dataBytes / format.blockAlign;
      text += "  frames: " + std::to_string(frames);
      if (format.rate != 0)
        text += " (" + Seconds(static_cast<double>(frames) / format.rate) + " s)";
      text += "\n";
    } else {
      text += "  frames: unknown (the data size is not filled in)\n";
    }
    text += "  adpcm-block encode: ";
    text += reader.Problem() ? "no, " + *reader.Problem() : "yes";
    text += "\n  the programs: " + ProgramsVerdict(format, input) + "\n";
  } else {
    const int channels = BlockChannels(settings, input);
    std::vector<std::uint8_t> bytes = std::move(head);
    const std::vector<std::uint8_t> rest = ReadWhole(in);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    // Also ensures there is at least one block, so the range loop below sets lowest and highest.
    CheckBlocks(bytes.size(), bytes.data(), channels);
    const std::size_t blockBytes = adpcm_block_block_bytes(channels);
    const std::size_t blocks = bytes.size() / blockBytes;
    unsigned lowest = ADPCM_BLOCK_MAX_STEP_INDEX;
    unsigned highest = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
      for (int channel = 0; channel < channels; ++channel) {
        // Byte 2 of each channel's header word is the step index, as CheckBlocks also reads it.
        const unsigned step = bytes[block * blockBytes + 4 * static_cast<std::size_t>(channel) + 2];
        lowest = std::min(lowest, step);
        highest = std::max(highest, step);
      }
    }
    const std::size_t frames = blocks * Frames;
    text += std::string("  type: IMA ADPCM block file, ") + ChannelWord(channels) +
            "\n  channels: " + std::to_string(channels) + "\n  blocks: " + std::to_string(blocks) +
            "\n  frames: " + std::to_string(frames) +
            "\n  duration: " + Seconds(static_cast<double>(frames) / BlockRate) +
            " s at 44100 Hz\n  step index: " + std::to_string(lowest) + " to " +
            std::to_string(highest) + "\n";
  }
  // The text is printed only once it is complete, so a failure part way through prints nothing for
  // this file.
  std::fputs(text.c_str(), stdout);
}

void CompareFiles(const Settings& settings, Reporter& reporter) {
  const std::string& originalName = settings.files[0];
  const std::string& codedName = settings.files[1];
  std::vector<std::int16_t> original;
  int channels = 0;
  unsigned rate = 0;
  // Any failure is raised again with the file's name in front, so the report says which of the two
  // files failed.
  try {
    Input in(originalName);
    WaveReader reader([&in](void* buffer, std::size_t size) { return in.Read(buffer, size); },
                      in.Size().has_value());
    original = reader.ReadAll();
    channels = reader.Format().channels;
    rate = reader.Format().rate;
  } catch (const std::exception& error) {
    throw std::runtime_error(originalName + ": " + error.what());
  }
  std::vector<std::int16_t> coded;
  try {
    Input in(codedName);
    std::vector<std::uint8_t> head = Head(in);
    if (LooksLikeWave(head)) {
      WaveReader reader(Replaying(in, std::move(head)), in.Size().has_value());
      coded = reader.ReadAll();
      // A channel mismatch makes the samples impossible to pair, so it is an error; a rate
      // mismatch only warns.
      if (reader.Format().channels != channels) {
        throw std::runtime_error(std::to_string(reader.Format().channels) +
                                 " channels against the original's " + std::to_string(channels));
      }
      if (reader.Format().rate != rate) {
        reporter.Warning(codedName, "rates differ (" + std::to_string(rate) + " Hz, " +
                                        std::to_string(reader.Format().rate) + " Hz)");
      }
    } else {
      // The channel count is settled before the rest of the block file is read.
      const int blockChannels = BlockChannels(settings, codedName);
      if (blockChannels != channels) {
        throw std::runtime_error(std::to_string(blockChannels) +
                                 " channels against the original's " + std::to_string(channels));
      }
      std::vector<std::uint8_t> bytes = std::move(head);
      const std::vector<std::uint8_t> rest = ReadWhole(in);
      bytes.insert(bytes.end(), rest.begin(), rest.end());
      CheckBlocks(bytes.size(), bytes.data(), channels);
      coded = DecodeBlocks(bytes, channels);
    }
  } catch (const std::exception& error) {
    throw std::runtime_error(codedName + ": " + error.what());
  }
  const std::size_t ch = static_cast<std::size_t>(channels);
  const std::size_t originalFrames = original.size() / ch;
  const std::size_t codedFrames = coded.size() / ch;
  // A block file is the original rounded up to whole blocks; only a length beyond that differs.
  if (codedFrames < originalFrames || codedFrames >= originalFrames + Frames) {
    reporter.Warning(codedName, "lengths differ (" + std::to_string(originalFrames) + " frames, " +
                                    std::to_string(codedFrames) + " frames); the first " +
                                    std::to_string(std::min(originalFrames, codedFrames)) +
                                    " compared");
  }
  // Only the frames both files have are measured.
  const std::size_t frames = std::min(originalFrames, codedFrames);
  const std::vector<ChannelMetrics> metrics = MeasureChannels(original, coded, ch, frames);
  std::int32_t peak = 0;
  // The overall peak error is the largest peak error of any channel.
  for (const ChannelMetrics& m : metrics) peak = std::max(peak, m.peakError);
  std::string text;
  char line[160];
  if (settings.json) {
    text = "{\"frames\": " + std::to_string(frames) + ", \"channels\": [";
    for (std::size_t c = 0; c < metrics.size(); ++c) {
      const ChannelMetrics& m = metrics[c];
      text += std::string(c ? ", " : "") + "{\"channel\": " + std::to_string(c + 1) +
              ", \"snr_db\": " + JsonDecibels(SnrDb(m.signalEnergy, m.errorEnergy)) +
              ", \"segmental_snr_db\": " +
              (m.segmentalSnrDb ? JsonDecibels(*m.segmentalSnrDb) : "null") +
              ", \"peak_error\": " + std::to_string(m.peakError) + "}";
    }
    text += "], \"all\": {\"snr_db\": " + JsonDecibels(CombinedSnrDb(metrics)) +
            ", \"peak_error\": " + std::to_string(peak) + "}}\n";
  } else {
    // The column widths match the row formats below, so the values line up under the header.
    std::snprintf(line, sizeof line, "%-8s %10s %14s %11s\n", "channel", "snr_db", "segsnr_db",
                  "peak_error");
    text += line;
    for (std::size_t c = 0; c < metrics.size(); ++c) {
      const ChannelMetrics& m = metrics[c];
      const std::string segmental = m.segmentalSnrDb ? DecibelsText(*m.segmentalSnrDb) : "n/a";
      std::snprintf(line, sizeof line, "%-8zu %10s %14s %11d\n", c + 1,
                    DecibelsText(SnrDb(m.signalEnergy, m.errorEnergy)).c_str(), segmental.c_str(),
                    m.peakError);
      text += line;
    }
    std::snprintf(line, sizeof line, "%-8s %10s %14s %11d\n", "all",
                  DecibelsText(CombinedSnrDb(metrics)).c_str(), "-", peak);
    text += line;
    text += "frames   " + std::to_string(frames) + "\n";
  }
  std::fputs(text.c_str(), stdout);
}

}  // namespace adpcm::cli
