// The text unpacker: a general decoder of the packed stream (LZ77 through a 32768-byte window,
// literals, distance slots and match lengths Huffman coded with codes that each block carries).
// It knows nothing of where the stream lies or where the output goes: input arrives through a
// ReadCallback and output leaves through a WriteCallback.
#pragma once

#include <cstdint>

namespace adpcm {

// Copies up to count bytes of input into buffer and returns how many it copied; 0 (or less)
// means the input has ended. Deliveries of any size decode the same as one continuous stream.
using ReadCallback = std::int32_t (*)(std::uint8_t* buffer, std::uint32_t count);

// Takes the next count bytes of output from buffer. Returning UnpackStop asks UnpackText to
// stop; any other value lets it go on.
using WriteCallback = std::int32_t (*)(const std::uint8_t* buffer, std::uint32_t count);

inline constexpr std::int32_t UnpackStop = 1;

inline constexpr std::uint16_t UnpackOk = 0;         // decoded to the end, or asked to stop
inline constexpr std::uint16_t UnpackBadStream = 2;  // a bad code table or input that ran out

// Decodes the whole stream in one call and has handed over all output when it returns. The
// output reaches writeCallback as nothing when it is empty, as one call when it is shorter than
// 33024 bytes, and otherwise as calls of 32768 bytes followed by one of 256 to 33023 bytes.
// All state lies in one static block: one call at a time, and no callback may call it again.
std::uint16_t UnpackText(ReadCallback readCallback, WriteCallback writeCallback);

}  // namespace adpcm
