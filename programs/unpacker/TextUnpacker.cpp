// UnpackText: the block loop, the items and the flushes of the output window.
//
// The output position p runs through the window. Before the first flush, output starts at
// index 32768, in the overhang, so the ring stands for the history before the data. The first
// flush (before the first item that finds at least 256 bytes produced) writes nothing and moves
// those bytes to the ring's start; every later flush hands the whole ring to the WriteCallback
// and moves the overhang down the same way. Before each item p < 33024, and an item adds at most
// 256 bytes, so p never passes the window's end.
#include <algorithm>
#include <cstring>

#include "unpacker/BitInput.h"
#include "unpacker/CodeTables.h"
#include "unpacker/UnpackText.h"
#include "unpacker/UnpackerState.h"

namespace adpcm {

UnpackerState unpackerState;

namespace {

enum class BlockEnd { Last, More, Stop, BadStream };

// Reads the two code tables of a block. Their scratch is lent from the start of the ring, whose
// bytes sideArea keeps meanwhile: matches of this block may still reach back into them.
bool ReadBlockTables() {
  UnpackerState& state = unpackerState;
  std::copy_n(state.window.begin(), SideAreaSize, state.sideArea.begin());
  const bool ok = ReadCodeLengths(state.literalTable) && ReadCodeLengths(state.lengthTable);
  std::copy_n(state.sideArea.begin(), SideAreaSize, state.window.begin());
  return ok;
}

// Decodes the items of one block up to its end-of-block marker and final bit.
BlockEnd DecodeBlockItems(unsigned& p) {
  UnpackerState& state = unpackerState;
  std::uint8_t* const window = state.window.data();
  for (;;) {
    if (p >= FlushThreshold) {
      if (!state.firstFlush && state.writeCallback(window, RingSize) == UnpackStop) {
        return BlockEnd::Stop;
      }
      state.firstFlush = false;
      std::memcpy(window, window + RingSize, p - RingSize);
      p -= RingSize;
    }

    std::uint16_t symbol;
    if (!DecodeSymbol(state.literalTable, symbol)) return BlockEnd::BadStream;
    if (symbol < FirstSlotSymbol) {
      window[p++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    const unsigned slot = symbol - FirstSlotSymbol;
    unsigned distanceCode = slot;
    if (slot >= 2) {
      std::uint16_t extra;
      if (!GetBits(slot - 1, extra)) return BlockEnd::BadStream;
      if (slot == EndOfBlockSlot && extra == EndOfBlockField) break;
      distanceCode = (1u << (slot - 1)) + extra;
    }
    std::uint16_t lengthSymbol;
    if (!DecodeSymbol(state.lengthTable, lengthSymbol)) return BlockEnd::BadStream;
    const unsigned length = lengthSymbol + MinMatch;
    // The source lies in the ring (wrapped when it would fall before index 0) or behind p; a
    // wrapped source that runs past index 32767 reads the overhang, which mirrors the ring's
    // start. Byte by byte in increasing order, so a distance shorter than the length repeats.
    const unsigned source =
        p > distanceCode ? p - distanceCode - 1 : p + RingSize - distanceCode - 1;
    for (unsigned i = 0; i < length; ++i) window[p + i] = window[source + i];
    p += length;
  }

  std::uint16_t last;
  if (!GetBits(FinalBlockBits, last)) return BlockEnd::BadStream;
  return last != 0 ? BlockEnd::Last : BlockEnd::More;
}

}  // namespace

std::uint16_t UnpackText(ReadCallback readCallback, WriteCallback writeCallback) {
  UnpackerState& state = unpackerState;
  StartBitInput(readCallback);
  state.writeCallback = writeCallback;
  state.resultCode = UnpackOk;

  // Every call starts from a zeroed ring, not only the 256 bytes before the data that a stream
  // may legally reach: a damaged stream that reaches further back then decodes the same in every
  // call instead of depending on what an earlier call left behind.
  std::fill_n(state.window.begin(), RingSize, std::uint8_t{0});
  unsigned p = RingSize;
  state.firstFlush = true;

  std::uint16_t ignored;
  BlockEnd end = GetBits(1, ignored) ? BlockEnd::More : BlockEnd::BadStream;
  while (end == BlockEnd::More) {
    end = ReadBlockTables() ? DecodeBlockItems(p) : BlockEnd::BadStream;
  }
  if (end == BlockEnd::Stop) return UnpackOk;
  if (end == BlockEnd::BadStream) state.resultCode = UnpackBadStream;

  // The final write: everything produced since the last flush. When there was no flush the
  // output still starts in the overhang.
  const unsigned base = state.firstFlush ? RingSize : 0;
  if (p > base && state.writeCallback(state.window.data() + base, p - base) == UnpackStop) {
    state.resultCode = UnpackOk;
  }
  return state.resultCode;
}

}  // namespace adpcm
