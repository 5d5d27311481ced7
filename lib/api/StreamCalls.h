// The C calls of a stream object, written once for the encoder and the decoder: each handle is a
// struct that holds its coder, which offers Write, Flush and Reset. The checks, the order of the
// arguments' effects and the guard against exceptions are the same for both, so they live here.
#pragma once

#include <cstddef>

#include "Boundary.h"
#include "Settings.h"
#include "adpcm_block.h"

namespace adpcm::library {

template <class Handle>
adpcm_block_error CreateStream(int channels, const adpcm_block_options* options,
                               Handle** handle) {
  return Guarded([&] {
    if (handle == nullptr) return ADPCM_BLOCK_ERROR_NULL_POINTER;
    *handle = nullptr;
    Settings settings;
    if (const adpcm_block_error e = ReadOptions(options, settings)) return e;
    if (!ValidChannels(channels)) return ADPCM_BLOCK_ERROR_CHANNELS;
    *handle = new Handle{{channels, settings}};
    return ADPCM_BLOCK_OK;
  });
}

template <class Handle>
adpcm_block_error WriteStream(Handle* handle, adpcm_block_in* in, adpcm_block_out* out) {
  return Guarded([&] {
    if (handle == nullptr) return ADPCM_BLOCK_ERROR_NULL_POINTER;
    if (const adpcm_block_error e = CheckIn(in)) return e;
    if (const adpcm_block_error e = CheckOut(out)) return e;
    return handle->coder.Write(*in, *out);
  });
}

// *remaining is written only when the flush succeeds.
template <class Handle>
adpcm_block_error FlushStream(Handle* handle, adpcm_block_out* out, std::size_t* remaining) {
  return Guarded([&] {
    if (handle == nullptr) return ADPCM_BLOCK_ERROR_NULL_POINTER;
    if (const adpcm_block_error e = CheckOut(out)) return e;
    std::size_t left = 0;
    const adpcm_block_error e = handle->coder.Flush(*out, left);
    if (e == ADPCM_BLOCK_OK && remaining != nullptr) *remaining = left;
    return e;
  });
}

template <class Handle>
adpcm_block_error ResetStream(Handle* handle) {
  if (handle == nullptr) return ADPCM_BLOCK_ERROR_NULL_POINTER;
  handle->coder.Reset();
  return ADPCM_BLOCK_OK;
}

}  // namespace adpcm::library
