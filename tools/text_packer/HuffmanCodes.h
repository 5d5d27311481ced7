// Huffman codes for the packer: optimal code lengths under a length limit, and the canonical
// code words that the unpacker's table building assigns to them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace adpcm {

namespace packer {

// Code lengths for symbols with the given frequencies, none longer than maxLength, with the
// least total coded size among such codes (package-merge). Symbols of frequency 0 get no code.
// The code is always complete and has at least two code words: when fewer than two symbols
// occur, the lowest-numbered unused symbols are coded as well, with length 1.
std::vector<std::uint8_t> LimitedCodeLengths(std::span<const std::uint32_t> frequencies,
                                             unsigned maxLength);

// Canonical code words for a complete set of lengths: listed by increasing length and, within
// one length, by decreasing symbol value, the first gets 0 and each next one (previous + 1)
// shifted left by the growth in length. Symbols without a code get 0.
std::vector<std::uint32_t> CanonicalCodes(std::span<const std::uint8_t> lengths);

}  // namespace packer

}  // namespace adpcm
