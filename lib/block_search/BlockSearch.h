// The search encoder: each channel of each block coded by a search for the codes whose decoded
// samples lie closest to the input, instead of by the greedy quantiser alone.
//
// The blocks are standard blocks: the header carries the block's first frame exactly and the
// start step index the search chose (0..88, reserved bits 0), the first 63 codes of a channel
// code frames 1..63, and the 64th codes the silent 65th sample from where the 63rd left the
// channel, greedily, as every encoder of the format does. Only the choice of codes and of start
// indices differs from the greedy encoder, so every decoder of the format plays the blocks.
//
// Blocks are independent: a block's start index is its own choice, not the index the block
// before it ended on, so the search of one block reads nothing of another, and any cut of a run
// of blocks into calls gives the same bytes. Only a start that must be fixed (the first block of
// a stream, which decoders require at 0) is handed in.
//
// Each chain is bounded by a path known before its search (the greedy codes from a likely start,
// and for the levels that keep more than one path per index what one path per index finds): a
// block is the search's best path, or the known one where that is cheaper.
//
// Everything is integer arithmetic with ties broken by a fixed order, so the bytes depend on the
// input and the level alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "block_encoder/ScalarCoder.h"
#include "common/KernelPath.h"

namespace adpcm::search {

// A start that the search chooses for itself.
inline constexpr std::int32_t FreeStart = -1;

// Searches one channel of one block at `level` (1..MaxLevel): frame k of the channel at
// frames[k * stride] for k = 0..63. start is FreeStart or the index (0..88) the block must start
// from. out receives the header word and the data words. path is the kernel path the search's
// vector work runs on (any path: one the processor lacks steps down); every path gives the
// same bytes.
void SearchChain(KernelPath path, const std::int16_t* frames, std::ptrdiff_t stride,
                 std::int32_t start, std::int32_t level, batch::ChainOutput& out);

// The same search done by the general search alone, the plain reference that every faster way
// of finding the same paths is held to, byte for byte.
void ReferenceSearchChain(const std::int16_t* frames, std::ptrdiff_t stride, std::int32_t start,
                          std::int32_t level, batch::ChainOutput& out);

// Searches blockCount whole pieces (pcm: blockCount * 64 frames, interleaved when channels is 2)
// into as many blocks, back to back. firstStart0 and firstStart1 (stereo only) are the starts of
// the first block's channels, FreeStart or 0..88; every later block starts where its search
// chooses. Both calls allocate the search's work area, about 340 KiB, and raise std::bad_alloc
// when it cannot be had.
void SearchBlocks(KernelPath path, std::int32_t level, const std::int16_t* pcm,
                  std::size_t blockCount, std::int32_t channels, std::uint8_t* blocks,
                  std::int32_t firstStart0, std::int32_t firstStart1);

}  // namespace adpcm::search
