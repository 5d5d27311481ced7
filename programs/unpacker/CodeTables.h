// Huffman code tables of the unpacker: how a block transmits the code lengths of an alphabet
// (through the PreTree, a small code of its own) and how code lengths become a DecodeTable.
//
// Code words are canonical: listed by increasing length and, within one length, by decreasing
// symbol value, the first gets value 0 and each next one (previous value + 1) shifted left by
// the growth in length. BuildDecodeTable produces exactly that assignment by walking the code
// tree depth first, child 0 first, giving each depth's leaves the leftmost free positions.
#pragma once

#include <cstdint>

#include "unpacker/UnpackerState.h"

namespace adpcm {

// Builds table from the code lengths of its SymbolCount symbols; a length above 16 means the
// symbol has no code. Refuses a set where no symbol has a code, or where the lengths do not fill
// the code space a whole number of times (a single code and every incomplete set). A set that
// fills it more than once is accepted: the tree fills up first, and the symbols not yet placed
// (the lowest among the longest lengths) get no code.
//
// Uses window[0..1063] of unpackerState as scratch; UnpackText lends it through sideArea.
template <std::uint16_t SymbolCount>
bool BuildDecodeTable(const std::uint8_t* lengths, DecodeTable<SymbolCount>& table);

// Reads the PreTree's 19 code lengths (a 5-bit count of zero lengths at the end, then each
// remaining length as a 3-bit field, where 7 is followed by one 1 bit per further length and a
// 0) and builds preTreeTable.
bool ReadPreTree();

// Reads a PreTree, then the code lengths of table's alphabet through it (a 9-bit count of zero
// lengths at the end, then items of single lengths and zero runs), and builds table.
template <std::uint16_t SymbolCount>
bool ReadCodeLengths(DecodeTable<SymbolCount>& table);

extern template bool BuildDecodeTable(const std::uint8_t*, DecodeTable<PreTreeSymbols>&);
extern template bool BuildDecodeTable(const std::uint8_t*, DecodeTable<LiteralSymbols>&);
extern template bool BuildDecodeTable(const std::uint8_t*, DecodeTable<LengthSymbols>&);
extern template bool ReadCodeLengths(DecodeTable<LiteralSymbols>&);
extern template bool ReadCodeLengths(DecodeTable<LengthSymbols>&);

}  // namespace adpcm
