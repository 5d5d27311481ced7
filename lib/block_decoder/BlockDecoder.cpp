#include "block_decoder/BlockDecoder.h"

#include <limits>

#include "common/AdpcmFormat.h"
#include "common/ByteOrder.h"
#include "block_decoder/DecoderTables.h"

namespace adpcm {

namespace {

// TableKey layout: the step index sits above the two nibble fields.
constexpr unsigned KeyIndexShift = 8;
constexpr unsigned KeyNibbleShift = 4;
constexpr std::uint32_t NibbleMask = 0xF;
constexpr std::uint32_t KeyByteMask = 0xFF;
constexpr std::uint32_t HeaderSampleMask = 0xFFFF;
constexpr std::uint32_t HeaderIndexMask = 0xFF;  // bits 24..31 of a header word are ignored
constexpr std::uint32_t NextNibbleSignBit = CodeSignBit << KeyNibbleShift;
constexpr std::uint32_t MaxIndex = MaxStepIndex;

static_assert(MaxStepIndex <= static_cast<int>(HeaderIndexMask));
static_assert(TableEntryCount == (MaxStepIndex << KeyIndexShift >> KeyNibbleShift) + CodeCount);

// The words are little-endian in the file; reading them byte by byte keeps that true on any host.
std::uint32_t LoadWord(const std::uint32_t* position) {
  return LoadU32LE(reinterpret_cast<const std::uint8_t*>(position));
}

// What comes next: a block's header word, a data word of the current block, or the next nibble of
// the current data word.
enum class Stage { HeaderWord, DataWord, Nibbles };

}  // namespace

void DecodeBlock(std::int16_t*& outPos, const std::uint32_t*& inPos, std::uint32_t outBytes,
                 std::uint32_t inBytes, DecoderState& state) {
  std::int16_t* out = outPos;
  const std::uint32_t* in = inPos;
  std::int16_t* const outEnd = out + outBytes / BytesPerSample;
  const std::uint32_t* const inEnd = in + inBytes / DataWordBytes;
  state.OutEnd = outEnd;
  state.InEnd = inEnd;

  std::uint32_t key = 0;
  std::uint32_t word = 0;
  std::int16_t predictor = 0;
  Stage stage = Stage::HeaderWord;
  if (state.NibblesLeft > 0) {
    word = state.CurrentWord;
    key = state.TableKey;
    predictor = state.Predictor;
    stage = Stage::Nibbles;
  } else if (state.BytesLeft > 0) {
    key = state.TableKey;
    predictor = state.Predictor;
    stage = Stage::DataWord;
  }

  for (;;) {
    if (stage == Stage::HeaderWord) {
      const std::uint32_t header = LoadWord(in++);
      predictor = static_cast<std::int16_t>(header & HeaderSampleMask);
      *out++ = predictor;
      // An index above 88 never comes from an encoder, but only the first block of a file is
      // checked; it is clamped to 88 here so that no entry beyond the tables is ever addressed.
      std::uint32_t index = (header >> HeaderStepShift) & HeaderIndexMask;
      if (index > MaxIndex) index = MaxIndex;
      key = index << KeyIndexShift;
      state.BytesLeft = state.BlockSize - HeaderWordBytes;
      if (in >= inEnd) break;  // input used up
      stage = Stage::DataWord;
    }
    if (stage == Stage::DataWord) {
      word = LoadWord(in++);
      state.NibblesLeft = CodesPerWord;
      state.BytesLeft -= DataWordBytes;
      key = (key & ~KeyByteMask) | ((word & NibbleMask) << KeyNibbleShift);
      stage = Stage::Nibbles;
    }

    // Invariant inside this loop: bits 4..7 of key hold the low nibble of word.
    std::uint32_t nibblesLeft = state.NibblesLeft;
    while (nibblesLeft > 0) {
      if (out >= outEnd) break;
      const std::uint32_t entry = key >> KeyNibbleShift;
      const std::uint16_t difference = DeltaTable[entry];
      const std::uint32_t next = NextIndexTable[entry];
      // The 16-bit sum wraps at most once, and only past the end towards which the difference
      // points: a positive difference that lands below the old value went past 32767, a negative
      // one that lands above it went past -32768. The move is turned round for a negative nibble,
      // so one signed comparison finds either wrap without a branch on the sign, which real
      // signals make unpredictable; 32767 turned round the same way is -32768.
      const auto sum = static_cast<std::int16_t>(
          static_cast<std::uint16_t>(static_cast<std::uint16_t>(predictor) + difference));
      const std::int32_t signMask = -static_cast<std::int32_t>((key & NextNibbleSignBit) != 0);
      const std::int32_t move = ((sum - predictor) ^ signMask) - signMask;
      const auto limit = static_cast<std::int16_t>(std::numeric_limits<std::int16_t>::max() ^ signMask);
      predictor = move >= 0 ? sum : limit;
      *out++ = predictor;
      key = (next << KeyIndexShift) | (word & KeyByteMask);
      word >>= CodeBits;
      state.NibblesLeft = --nibblesLeft;
    }

    if (out >= outEnd) break;  // output full, inside a word or at its end
    if (in >= inEnd) break;    // input used up, at a word boundary or at the end of the block
    stage = state.BytesLeft > 0 ? Stage::DataWord : Stage::HeaderWord;
  }

  outPos = out;
  inPos = in;
  state.Predictor = predictor;
  state.TableKey = key;
  if (state.NibblesLeft > 0) state.CurrentWord = word;
}

}  // namespace adpcm
