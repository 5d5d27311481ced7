// Data for the packer's tests and benchmarks: random bytes, and word-like text from a small
// vocabulary with spaces and line ends, which has many matches of many lengths and distances,
// like the texts the packer is for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace adpcm {

inline std::vector<std::uint8_t> RandomData(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

inline std::vector<std::uint8_t> WordText(std::size_t size, unsigned seed) {
  static const char* const words[] = {"the",         "file",     "WAVE",  "block",   "ADPCM",
                                      "encode_mono", "skipped:", "not",   "a",       "16-bit",
                                      "44100",       "Hz",       "done",  "pattern", "\r\n",
                                      "stereo",      "Usage:",   "*.wav", "match"};
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < size) {
    const char* word = words[random() % std::size(words)];
    bytes.insert(bytes.end(), word, word + std::strlen(word));
    bytes.push_back(' ');
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace adpcm
