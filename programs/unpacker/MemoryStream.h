// Feeding UnpackText from memory and collecting what it writes. UnpackText takes plain function
// callbacks, so the source and the collected output are file-scope state here: one unpack at a
// time, which is all that start-up, the build-time packer's self-check, tests and fuzzers need.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace adpcm {

// The next ReadMemorySource calls hand out stream from its start, at most maxPerCall bytes a call
// (smaller deliveries walk the unpacker's refill paths). The bytes must outlive the unpack.
void SetMemorySource(std::span<const std::uint8_t> stream,
                     std::uint32_t maxPerCall = std::numeric_limits<std::uint32_t>::max());

// A ReadCallback: copies up to count bytes of the source and returns how many; 0 at its end.
std::int32_t ReadMemorySource(std::uint8_t* buffer, std::uint32_t count);

// A WriteCallback that appends everything to CollectedOutput() and always goes on.
std::int32_t CollectOutput(const std::uint8_t* buffer, std::uint32_t count);
std::vector<std::uint8_t>& CollectedOutput();

// Unpacks a whole stream held in memory into output (replaced); returns UnpackText's result.
std::uint16_t UnpackFromMemory(std::span<const std::uint8_t> stream,
                               std::vector<std::uint8_t>& output);

}  // namespace adpcm
