// The edge between the C callers and the C++ inside: no exception may cross it, and arguments are
// checked here, before any state changes, so a failing call leaves every output as it was.
#pragma once

#include <cstddef>
#include <new>

#include "adpcm_block.h"

namespace adpcm::library {

// Runs body, which returns an adpcm_block_error, and turns anything thrown into a code. Only
// allocation is expected to throw (the stream objects' buffers); anything else would be a fault
// of the library, and still must not unwind into C.
template <class Body>
adpcm_block_error Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ADPCM_BLOCK_ERROR_OUT_OF_MEMORY;
  } catch (...) {
    return ADPCM_BLOCK_ERROR_INTERNAL;
  }
}

inline bool ValidChannels(int channels) { return channels == 1 || channels == 2; }

// An array may be NULL only when nothing is to be read from or written to it.
inline bool ValidArray(const void* data, std::size_t count) {
  return data != nullptr || count == 0;
}

// The checks every stream call makes on its buffers.
inline adpcm_block_error CheckIn(const adpcm_block_in* in) {
  if (in == nullptr || !ValidArray(in->src, in->size)) return ADPCM_BLOCK_ERROR_NULL_POINTER;
  if (in->pos > in->size) return ADPCM_BLOCK_ERROR_BUFFER_POSITION;
  return ADPCM_BLOCK_OK;
}

inline adpcm_block_error CheckOut(const adpcm_block_out* out) {
  if (out == nullptr || !ValidArray(out->dst, out->size)) return ADPCM_BLOCK_ERROR_NULL_POINTER;
  if (out->pos > out->size) return ADPCM_BLOCK_ERROR_BUFFER_POSITION;
  return ADPCM_BLOCK_OK;
}

}  // namespace adpcm::library
