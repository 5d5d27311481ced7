// Helpers of the decoder tests: a block builder whose calls mirror the block layout and small
// readers for the files the programs write. The reference decoder is the shared one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ReferenceDecoder.h"

namespace adpcm {

// Builds block bytes field by field. Nibble j of a data word goes to bits 4j..4j+3, so byte b
// of the word holds nibble 2b in its low half and nibble 2b + 1 in its high half.
class BlockBuilder {
 public:
  // The channel header word: the raw sample in bits 0..15, the step index in bits 16..23, and
  // topByte in bits 24..31 (always 0 in what an encoder writes).
  BlockBuilder& Header(std::int16_t sample, std::uint8_t stepIndex, std::uint8_t topByte = 0);
  // One data word from its eight nibbles, first decoded first.
  BlockBuilder& Word(const std::vector<std::uint8_t>& nibbles);
  // count data words whose eight nibbles are all nibble.
  BlockBuilder& Words(int count, std::uint8_t nibble);
  BlockBuilder& Bytes(const std::vector<std::uint8_t>& bytes);
  const std::vector<std::uint8_t>& Build() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Keeps the bytes in memory order, as a file read would, for the decoder's word input.
std::vector<std::uint32_t> AsWords(const std::vector<std::uint8_t>& bytes);

// The samples of a 16-bit PCM WAVE file, found by walking its chunks to "data".
struct PcmWave {
  int channels = 0;
  std::vector<std::int16_t> samples;  // interleaved
};
PcmWave ReadPcmWave(const std::filesystem::path& path);

std::vector<std::int16_t> SamplesFromBytes(const std::uint8_t* bytes, std::size_t byteCount);

// Signal-to-noise ratio of decoded against original over original's length, in dB.
double SignalToNoise(const std::vector<std::int16_t>& original, const std::vector<std::int16_t>& decoded);

// The console output of one decode_mono run over the given names, each with its result text.
std::string ExpectedDecodeConsole(const std::vector<std::pair<std::string, std::string>>& lines);

// Names of the entries of a directory, sorted.
std::vector<std::string> DirectoryNames(const std::filesystem::path& dir);


std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed);

}  // namespace adpcm
