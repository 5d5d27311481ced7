#include "unpacker/CodeTables.h"

#include <algorithm>

#include "unpacker/BitInput.h"
#include "unpacker/ByteOrder.h"

namespace adpcm {

namespace {

inline constexpr std::uint16_t NoSymbol = 0xFFFF;  // end of a list of the bucket sort
inline constexpr std::uint32_t CodeSpace = 1u << MaxCodeLength;

// A length above 16 counts as 0: the symbol gets no code.
unsigned EffectiveLength(std::uint8_t length) { return length > MaxCodeLength ? 0u : length; }

// The 16-bit words of the scratch lent from the window.
std::uint16_t ScratchWord(unsigned offset) { return LoadU16LE(&unpackerState.window[offset]); }
void SetScratchWord(unsigned offset, std::uint16_t value) {
  StoreU16LE(&unpackerState.window[offset], value);
}

// One node of the depth-first walk at depth, reached by path (its first bit in bit 0), that
// owns nodes[slot]. The cursor into symbolList and the next free pair live in the scratch.
template <std::uint16_t SymbolCount>
void WalkNode(DecodeTable<SymbolCount>& table, unsigned depth, unsigned path, unsigned slot) {
  UnpackerState& state = unpackerState;
  if (state.lengthCounts[depth] > 0) {
    --state.lengthCounts[depth];
    const std::uint16_t cursor = ScratchWord(ScratchCursor);
    const std::uint16_t symbol = state.symbolList[cursor];
    SetScratchWord(ScratchCursor, static_cast<std::uint16_t>(cursor - 1));
    table.nodes[slot] = static_cast<std::int16_t>(-symbol);
    if (depth <= LookupBits) {
      const auto entry = static_cast<std::uint16_t>(depth << LookupLengthShift | symbol);
      for (unsigned index = path; index < LookupSize; index += 1u << depth) {
        table.lookup[index] = entry;
      }
    }
    return;
  }
  const std::uint16_t reference = ScratchWord(ScratchNextPair);
  SetScratchWord(ScratchNextPair, static_cast<std::uint16_t>(reference + 4));
  table.nodes[slot] = static_cast<std::int16_t>(reference);
  if (depth == LookupBits) table.lookup[path] = LookupLink | reference;
  // S being a whole multiple of the code space, every branch meets a leaf by depth 16.
  WalkNode(table, depth + 1, path, reference / 2u);
  WalkNode(table, depth + 1, path | 1u << depth, reference / 2u + 1);
}

}  // namespace

template <std::uint16_t SymbolCount>
bool BuildDecodeTable(const std::uint8_t* lengths, DecodeTable<SymbolCount>& table) {
  UnpackerState& state = unpackerState;
  auto& counts = state.lengthCounts;
  std::fill(counts.begin(), counts.end(), std::int16_t{0});
  for (unsigned symbol = 0; symbol < SymbolCount; ++symbol) {
    ++counts[EffectiveLength(lengths[symbol])];
  }
  if (counts[0] == SymbolCount) return false;

  // The code space that the lengths fill, in units of a 16-bit code. A complete code fills it
  // exactly once; any whole multiple passes too.
  std::uint32_t filled = 0;
  for (unsigned length = 1; length <= MaxCodeLength; ++length) {
    filled += static_cast<std::uint32_t>(counts[length]) << (MaxCodeLength - length);
  }
  if (filled % CodeSpace != 0) return false;

  // Bucket sort without comparisons: pushing the symbols from the highest down onto their
  // length's list leaves every list in increasing symbol order.
  for (unsigned length = 0; length <= MaxCodeLength; ++length) {
    SetScratchWord(ScratchHeadsStart + 2 * length, NoSymbol);
  }
  for (unsigned symbol = SymbolCount; symbol-- > 0;) {
    const unsigned head = ScratchHeadsStart + 2 * EffectiveLength(lengths[symbol]);
    SetScratchWord(ScratchLinksStart + 2 * symbol, ScratchWord(head));
    SetScratchWord(head, static_cast<std::uint16_t>(symbol));
  }
  unsigned listed = 0;
  for (unsigned length = MaxCodeLength + 1; length-- > 0;) {
    for (std::uint16_t symbol = ScratchWord(ScratchHeadsStart + 2 * length); symbol != NoSymbol;
         symbol = ScratchWord(ScratchLinksStart + 2u * symbol)) {
      state.symbolList[listed++] = symbol;
    }
  }

  // The walk takes symbols from the last coded entry of symbolList backwards: by increasing
  // length and, within one length, by decreasing symbol value.
  SetScratchWord(ScratchCursor, static_cast<std::uint16_t>(SymbolCount - counts[0] - 1));
  counts[0] = 0;
  SetScratchWord(ScratchNextPair, RootPairReference);
  WalkNode(table, 0, 0, 0);
  return true;
}

bool ReadPreTree() {
  UnpackerState& state = unpackerState;
  std::uint16_t zeroAtEnd;
  if (!GetBits(PreTreeCountBits, zeroAtEnd)) return false;
  const unsigned sent = PreTreeSymbols - std::min<unsigned>(zeroAtEnd, PreTreeSymbols);
  for (unsigned symbol = 0; symbol < PreTreeSymbols; ++symbol) {
    std::uint16_t length = 0;
    if (symbol < sent) {
      if (!GetBits(PreTreeLengthBits, length)) return false;
      if (length == PreTreeLengthEscape) {
        // The count saturates just above the longest code length: however many 1 bits
        // follow, the symbol stays without a code instead of wrapping to a short length.
        std::uint16_t more;
        do {
          if (!GetBits(1, more)) return false;
          if (more != 0 && length <= MaxCodeLength) ++length;
        } while (more != 0);
      }
    }
    state.preTreeLengths[symbol] = static_cast<std::uint8_t>(length);
  }
  return BuildDecodeTable(state.preTreeLengths.data(), state.preTreeTable);
}

template <std::uint16_t SymbolCount>
bool ReadCodeLengths(DecodeTable<SymbolCount>& table) {
  UnpackerState& state = unpackerState;
  if (!ReadPreTree()) return false;
  std::uint16_t zeroAtEnd;
  if (!GetBits(CodeCountBits, zeroAtEnd)) return false;
  const unsigned sent = SymbolCount - std::min<unsigned>(zeroAtEnd, SymbolCount);

  // Every length starts as 0, so a zero run only moves on, and one that reaches past the
  // transmitted lengths simply ends the reading.
  std::fill_n(state.codeLengths.begin(), SymbolCount, std::uint8_t{0});
  unsigned index = 0;
  while (index < sent) {
    std::uint16_t symbol;
    if (!DecodeSymbol(state.preTreeTable, symbol)) return false;
    if (symbol == PreTreeZero) {
      ++index;
    } else if (symbol == PreTreeShortRun || symbol == PreTreeLongRun) {
      const bool shortRun = symbol == PreTreeShortRun;
      std::uint16_t run;
      if (!GetBits(shortRun ? ShortRunBits : LongRunBits, run)) return false;
      index += run + (shortRun ? ShortRunMin : LongRunMin);
    } else {
      state.codeLengths[index++] = static_cast<std::uint8_t>(symbol - PreTreeLengthBase);
    }
  }
  return BuildDecodeTable(state.codeLengths.data(), table);
}

template bool BuildDecodeTable(const std::uint8_t*, DecodeTable<PreTreeSymbols>&);
template bool BuildDecodeTable(const std::uint8_t*, DecodeTable<LiteralSymbols>&);
template bool BuildDecodeTable(const std::uint8_t*, DecodeTable<LengthSymbols>&);
template bool ReadCodeLengths(DecodeTable<LiteralSymbols>&);
template bool ReadCodeLengths(DecodeTable<LengthSymbols>&);

}  // namespace adpcm
