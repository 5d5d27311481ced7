#include "system/Exceptions.h"

#include <string_view>

namespace adpcm::inline programs {

namespace {

// FNV-1a over the source file's base name and the line: the same failure gives the same digits
// in every run and in every build of the same source, wherever it was checked out.
std::uint32_t PlaceOf(const char* file, int line) {
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](std::string_view bytes) {
    for (const char c : bytes) {
      hash ^= static_cast<std::uint8_t>(c);
      hash *= 16777619u;
    }
  };
  const std::string_view path = file;
  mix(path.substr(path.find_last_of('/') + 1));
  mix(":");
  mix(std::to_string(line));
  return hash;
}

}  // namespace

Exception::Exception(std::string message, const char* file, int line)
    : message_(std::move(message)), place_(PlaceOf(file, line)) {}

}  // namespace adpcm::inline programs
