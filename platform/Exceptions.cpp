#include "platform/Exceptions.h"

#include <string_view>

namespace {

// FNV-1a over the source file name and line: stable across runs and builds of the same source.
std::uint32_t PlaceOf(const std::source_location& where) {
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](std::string_view bytes) {
    for (const char c : bytes) {
      hash ^= static_cast<std::uint8_t>(c);
      hash *= 16777619u;
    }
  };
  mix(where.file_name());
  mix(":");
  mix(std::to_string(where.line()));
  return hash;
}

}  // namespace

Exception::Exception(std::string message, std::source_location where)
    : message_(std::move(message)), place_(PlaceOf(where)) {}
