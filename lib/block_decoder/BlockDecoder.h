// The resumable block decoder: mono IMA ADPCM blocks in, signed 16-bit samples out.
//
// A block is a run of 32-bit little-endian words: one header word (the block's first sample in
// bits 0..15, its starting step index in bits 16..23, bits 24..31 ignored) and then data words of
// eight nibbles each, taken from bits 0..3 up to bits 28..31. A block of BlockSize bytes yields
// its header sample plus one sample per nibble: 65 for a 36-byte block.
//
// DecodeBlock decodes until the output area is full or the input area is used up, whichever comes
// first, and leaves in the DecoderState all it needs to go on: between blocks, at a word boundary
// inside a block, or inside a data word. Any sequence of calls that together hand over the same
// input and output areas writes exactly the samples of one uninterrupted call.
//
// The core does no I/O and reads no memory outside its two areas and its two constant tables.
#pragma once

#include <cstdint>

namespace adpcm {

struct DecoderState {
  // Bytes per block, the header word included. Set by the caller, never changed here; a multiple
  // of 4 and at least 8.
  std::uint32_t BlockSize;
  // Nibbles of CurrentWord not yet decoded, 0..8.
  std::uint32_t NibblesLeft;
  // Bytes of the current block not yet read: BlockSize - 4 after the header word, 4 less after
  // every data word.
  std::uint32_t BytesLeft;
  // Bits 8..15: the step index (0..88). Bits 4..7: the nibble to decode next. Bits 0..3: the
  // nibble decoded before it, of no meaning. Bits 16..31: zero. So TableKey >> 4 is the entry
  // number of the next nibble in DeltaTable and NextIndexTable.
  std::uint32_t TableKey;
  // The last sample written.
  std::int16_t Predictor;
  // One past the end of the current call's output and input areas, set when a call begins.
  std::int16_t* OutEnd;
  const std::uint32_t* InEnd;
  // The data word being decoded, shifted right by 4 for every nibble already taken from it, so its
  // bits 0..3 hold the next nibble.
  std::uint32_t CurrentWord;
};

// Where a state stands between calls, told by the two counts:
//   NibblesLeft 0,    BytesLeft 0   between blocks; the next call reads a header word.
//   NibblesLeft 0,    BytesLeft > 0 at a word boundary; the next call reads a data word.
//   NibblesLeft 1..8                inside a data word; the next call decodes its next nibble.
// A fresh state needs BlockSize and both counts; the other fields are written before they are
// read. Setting both counts to 0 drops what remains of the current block.
//
// Live fields: NibblesLeft and BytesLeft are kept current while decoding; Predictor and TableKey
// are stored at every stop; CurrentWord only at a stop inside a data word. Everything else the
// decoder holds in locals, so the loop does not go through memory for it.

// outPos: output position, advanced past the last sample written.
// inPos: input position, words in file byte order, advanced past the last word read.
// outBytes, inBytes: bytes available at the two positions; outBytes a multiple of 2, inBytes a
// multiple of 4.
// A call that starts with NibblesLeft 0 needs at least one input word, since it reads a word before
// it looks at the input's end; one that starts between blocks also needs room for one sample,
// since the header sample is written before the output's end is looked at.
void DecodeBlock(std::int16_t*& outPos, const std::uint32_t*& inPos, std::uint32_t outBytes,
                 std::uint32_t inBytes, DecoderState& state);

}  // namespace adpcm
