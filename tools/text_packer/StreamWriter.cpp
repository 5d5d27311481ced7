/*
 * Turns data into the stream the unpacker reads. FindItems parses the data into literals and
 * matches, and PackStream cuts the items into blocks of at most MaxBlockItems. WriteBlock fits a
 * LiteralTree and a LengthTree to each block's own frequencies, sends both code-length lists, each
 * preceded by a PreTree that codes it, then sends the items, the end-of-block marker and a final
 * bit. PackTable puts the stream size and the data size in front of the stream.
 */
#include "tools/text_packer/StreamWriter.h"

#include <algorithm>
#include <bit>

#include "common/ByteOrder.h"
#include "unpacker/PackedStreamFormat.h"
#include "tools/text_packer/BitWriter.h"
#include "tools/text_packer/HuffmanCodes.h"
#include "tools/text_packer/MatchFinder.h"

namespace adpcm {

namespace packer {

namespace {

// A code ready for writing: lengths and canonical words per symbol.
struct Code {
  std::vector<std::uint8_t> lengths;
  std::vector<std::uint32_t> words;

  // Lengths are capped at MaxCodeLength; the words are the canonical ones the unpacker assigns to
  // the same lengths, so only lengths need sending.
  explicit Code(std::span<const std::uint32_t> frequencies)
      : lengths(LimitedCodeLengths(frequencies, MaxCodeLength)), words(CanonicalCodes(lengths)) {}
  void Write(BitWriter& out, std::size_t symbol) const {
    out.WriteCode(words[symbol], lengths[symbol]);
  }
};

// One item of a code-length transmission: a PreTree symbol and its run field, if any.
struct LengthItem {
  std::uint16_t symbol;
  std::uint16_t field;
  unsigned fieldBits;
};

// The distance slot of distance code d = distance - 1 and the value of its extra field.
struct Slot {
  unsigned slot;
  unsigned extra;
};
// Codes 0 and 1 are their own slots with no extra field; otherwise the slot is the code's bit
// width and the extra field holds the bits below its top bit, e.g. distance 6: code 5 (binary
// 101), slot 3, extra 1 in 2 bits.
Slot SlotOf(unsigned distance) {
  const unsigned code = distance - 1;
  if (code < 2) return {code, 0};
  const unsigned slot = static_cast<unsigned>(std::bit_width(code));  // 2^(slot-1) <= code
  return {slot, code - (1u << (slot - 1))};
}

void WriteCodeLengths(BitWriter& out, std::span<const std::uint8_t> lengths) {
  const auto lastCoded = std::find_if(lengths.rbegin(), lengths.rend(),
                                      [](std::uint8_t length) { return length != 0; });
  // Trailing zero lengths are not sent as items, only counted here.
  const auto zeroAtEnd = static_cast<unsigned>(lastCoded - lengths.rbegin());
  const std::size_t sent = lengths.size() - zeroAtEnd;

  std::vector<LengthItem> items;
  for (std::size_t i = 0; i < sent;) {
    // A non-zero length goes out as one PreTree symbol, offset by PreTreeLengthBase; zeros are
    // gathered into runs and split below.
    if (lengths[i] != 0) {
      items.push_back({static_cast<std::uint16_t>(lengths[i] + PreTreeLengthBase), 0, 0});
      ++i;
      continue;
    }
    std::size_t run = 0;
    while (i + run < sent && lengths[i + run] == 0) ++run;
    i += run;
    // A run of 19 fits neither run symbol and goes out as 18 and a single zero.
    while (run > 0) {
      std::size_t part = 1;
      if (run >= LongRunMin) {
        part = std::min<std::size_t>(run, LongRunMax);
        items.push_back(
            {PreTreeLongRun, static_cast<std::uint16_t>(part - LongRunMin), LongRunBits});
      } else if (run >= ShortRunMin) {
        part = std::min<std::size_t>(run, ShortRunMax);
        items.push_back(
            {PreTreeShortRun, static_cast<std::uint16_t>(part - ShortRunMin), ShortRunBits});
      } else {
        items.push_back({PreTreeZero, 0, 0});
      }
      run -= part;
    }
  }

  // The PreTree is fitted to the symbol counts of this list's own items.
  std::vector<std::uint32_t> frequencies(PreTreeSymbols, 0);
  for (const LengthItem& item : items) ++frequencies[item.symbol];
  const Code preTree(frequencies);

  const auto preLastCoded = std::find_if(preTree.lengths.rbegin(), preTree.lengths.rend(),
                                         [](std::uint8_t length) { return length != 0; });
  const auto preZeroAtEnd = static_cast<unsigned>(preLastCoded - preTree.lengths.rbegin());
  // The PreTree header is the number of its trailing uncoded symbols, then each remaining length
  // in PreTreeLengthBits; a length at or above the escape goes out as the escape, one 1 bit per
  // step beyond it, and a closing 0, so escape + 2 becomes escape, 1, 1, 0.
  out.WriteField(preZeroAtEnd, PreTreeCountBits);
  for (std::size_t symbol = 0; symbol < PreTreeSymbols - preZeroAtEnd; ++symbol) {
    const unsigned length = preTree.lengths[symbol];
    if (length < PreTreeLengthEscape) {
      out.WriteField(length, PreTreeLengthBits);
      continue;
    }
    out.WriteField(PreTreeLengthEscape, PreTreeLengthBits);
    for (unsigned more = PreTreeLengthEscape; more < length; ++more) out.WriteField(1, 1);
    out.WriteField(0, 1);
  }

  out.WriteField(zeroAtEnd, CodeCountBits);
  // Each item is its PreTree word plus its run field; items without a field write zero bits.
  for (const LengthItem& item : items) {
    preTree.Write(out, item.symbol);
    out.WriteField(item.field, item.fieldBits);
  }
}

void WriteBlock(BitWriter& out, std::span<const Item> items, bool last) {
  // The end-of-block marker is coded in every block, so the LiteralTree always has a code for
  // symbol 271; LimitedCodeLengths sees to at least two words per code.
  std::vector<std::uint32_t> literalFrequencies(LiteralSymbols, 0);
  std::vector<std::uint32_t> lengthFrequencies(LengthSymbols, 0);
  for (const Item& item : items) {
    if (item.length == 0) {
      ++literalFrequencies[item.literal];
    } else {
      // A match counts as the LiteralTree symbol of its distance slot and the LengthTree symbol
      // length - MinMatch.
      ++literalFrequencies[FirstSlotSymbol + SlotOf(item.distance).slot];
      ++lengthFrequencies[item.length - MinMatch];
    }
  }
  ++literalFrequencies[EndOfBlockSymbol];
  const Code literals(literalFrequencies);
  const Code lengths(lengthFrequencies);
  WriteCodeLengths(out, literals.lengths);
  WriteCodeLengths(out, lengths.lengths);

  for (const Item& item : items) {
    if (item.length == 0) {
      literals.Write(out, item.literal);
      continue;
    }
    const Slot slot = SlotOf(item.distance);
    literals.Write(out, FirstSlotSymbol + slot.slot);
    // Slot s carries s - 1 extra bits; slots 0 and 1 carry none.
    if (slot.slot >= 2) out.WriteField(slot.extra, slot.slot - 1);
    lengths.Write(out, item.length - MinMatch);
  }
  literals.Write(out, EndOfBlockSymbol);
  // The marker's field fills the EndOfBlockSlot - 1 extra bits of its slot, and the next bit is 1
  // only on the last block.
  out.WriteField(EndOfBlockField, EndOfBlockSlot - 1);
  out.WriteField(last ? 1 : 0, FinalBlockBits);
}

}  // namespace

std::vector<std::uint8_t> PackStream(std::span<const std::uint8_t> data) {
  const std::vector<Item> items = FindItems(data);
  BitWriter out;
  // The leading bit of the stream, always 0, comes ahead of the first block.
  out.WriteField(0, 1);
  std::size_t start = 0;
  // Because this is a do-while loop, empty data still gets one block, holding only the marker and
  // marked last.
  do {
    // With 40000 items, for example, the blocks hold 16384, 16384 and 7232 items, and only the
    // last block is marked final.
    const std::size_t count = std::min(MaxBlockItems, items.size() - start);
    WriteBlock(out, std::span(items).subspan(start, count), start + count == items.size());
    start += count;
  } while (start < items.size());
  return out.Finish();
}

std::vector<std::uint8_t> PackTable(std::span<const std::uint8_t> data) {
  const std::vector<std::uint8_t> stream = PackStream(data);
  std::vector<std::uint8_t> table(PackedTableHeaderSize + stream.size());
  // Both sizes are stored as 32-bit little-endian values in the header, ahead of the stream.
  StoreU32LE(&table[PackedSizeOffset], static_cast<std::uint32_t>(stream.size()));
  StoreU32LE(&table[UnpackedSizeOffset], static_cast<std::uint32_t>(data.size()));
  std::copy(stream.begin(), stream.end(), table.begin() + PackedTableHeaderSize);
  return table;
}

}  // namespace packer

}  // namespace adpcm
