// What decode_mono must make of a file, predicted from its bytes alone: whether it is taken as a
// mono block file, and the exact WAVE file it becomes. The samples come from the shared plain
// reference decoder; the WAVE header is built here from the standard PCM layout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace adpcm {

// The WAVE file for `file`, or nothing when decode_mono must refuse it.
std::optional<std::vector<std::uint8_t>> PredictDecodedWave(std::span<const std::uint8_t> file);

}  // namespace adpcm
