#include "platform/TemporaryName.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/System.h"

namespace adpcm {

namespace {

// The name limit of the usual file systems (255 bytes on Linux, 255 UTF-16 units on Windows, and
// a kept part of at most 200 bytes of UTF-8 is at most 200 units), assumed where the file system
// does not say.
constexpr std::size_t UsualNameMax = 255;
constexpr std::size_t KeptNameBytes = 200;
constexpr std::string_view SuffixDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t SuffixLength = 8;
constexpr std::string_view Ending = ".tmp";
// The leading dot, the dot before the suffix, the suffix and the ending.
constexpr std::size_t FixedBytes = 1 + 1 + SuffixLength + Ending.size();
static_assert(FixedBytes + KeptNameBytes <= UsualNameMax, "a temporary name fits the usual limit");

// How much of the output's name the temporary name keeps in directory: the longest that fits the
// file system's name limit together with the fixed parts, and at most KeptNameBytes.
std::size_t KeptBytesIn(const std::string& directory) {
  const std::size_t said = NameLimitIn(directory);
  const std::size_t limit = said == 0 ? UsualNameMax : said;
  return limit <= FixedBytes ? 0 : std::min(KeptNameBytes, limit - FixedBytes);
}

bool IsSuffixDigit(char c) { return SuffixDigits.find(c) != std::string_view::npos; }

}  // namespace

std::string TemporaryNameFor(const std::string& name, unsigned attempt) {
  const std::size_t directoryLength = DirectoryPartLength(name);
  const std::string directory = name.substr(0, directoryLength);
  const std::string base = name.substr(directoryLength);
  // A cut inside a UTF-8 character would leave a name that a file system checking its encoding
  // refuses, although the output's own name is fine there: the cut moves back to the
  // character's first byte.
  std::size_t kept = std::min(base.size(), KeptBytesIn(directory));
  const auto continuesCharacter = [&base](std::size_t at) {
    return (static_cast<unsigned char>(base[at]) & 0xC0u) == 0x80u;
  };
  while (kept > 0 && kept < base.size() && continuesCharacter(kept)) --kept;
  std::uint64_t value = UniqueSeed() + attempt;
  std::string suffix(SuffixLength, '0');
  for (char& digit : suffix) {
    digit = SuffixDigits[value % SuffixDigits.size()];
    value /= SuffixDigits.size();
  }
  return directory + "." + base.substr(0, kept) + "." + suffix + std::string(Ending);
}

bool IsTemporaryName(std::string_view fileName) {
  if (fileName.size() < FixedBytes || fileName.size() > FixedBytes + KeptNameBytes) return false;
  if (fileName.front() != '.' || !fileName.ends_with(Ending)) return false;
  const std::size_t suffixStart = fileName.size() - Ending.size() - SuffixLength;
  const std::string_view suffix = fileName.substr(suffixStart, SuffixLength);
  return fileName[suffixStart - 1] == '.' &&
         std::all_of(suffix.begin(), suffix.end(), IsSuffixDigit);
}

}  // namespace adpcm
