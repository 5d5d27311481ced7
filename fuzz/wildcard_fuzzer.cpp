// The wildcard rule of the file search against the C library's fnmatch: '*' any run, '?' one
// character, ASCII letter case ignored (FNM_CASEFOLD), no special role for '/' or a leading '.'
// (neither FNM_PATHNAME nor FNM_PERIOD). fnmatch gives '[', ']' and '\' meanings the search does
// not have, so they are escaped. The one deliberate difference is modelled on its own: a pattern
// that ends in ".*" also matches a name without any dot, which makes "*.*" match every file.
// Names and patterns are ASCII without '/' and NUL, as a directory listing hands them over.
#include <fnmatch.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "system/FileSearch.h"

using namespace adpcm;

namespace {

constexpr std::size_t MaxLength = 32;
// fnmatch tries every split at every '*', so a few stars bound its time.
constexpr long MaxStars = 4;

std::string AsName(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(c & 0x7F);
    if (c == '\0' || c == '/') c = 'x';
  }
  return text;
}

bool Fnmatch(const std::string& pattern, const std::string& name) {
  std::string escaped;
  for (const char c : pattern) {
    if (c == '[' || c == ']' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return fnmatch(escaped.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::string pattern = AsName(provider.ConsumeRandomLengthString(MaxLength));
  const std::string name = AsName(provider.ConsumeRandomLengthString(MaxLength));
  if (std::count(pattern.begin(), pattern.end(), '*') > MaxStars) return 0;

  const bool endsDotStar = pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0;
  const bool expected =
      Fnmatch(pattern, name) || (endsDotStar && name.find('.') == std::string::npos &&
                                 Fnmatch(pattern.substr(0, pattern.size() - 2), name));
  if (MatchesWildcard(pattern, name) != expected) std::abort();
  return 0;
}
