#!/usr/bin/env python3
"""Round trip through libadpcm-block from Python, with ctypes and nothing else.

One second of a 1 kHz mono sine is encoded into IMA ADPCM blocks with adpcm_block_encode and
decoded with adpcm_block_decode. The checks: every block's header word holds the first sample of
its piece exactly, the decoded signal is close to the input, and a bad argument comes back as an
error code with its text. Exit status 0 when every check holds, 1 otherwise.

Usage: roundtrip.py PATH/TO/libadpcm-block.so.1
"""
import ctypes
import math
import struct
import sys

FRAMES_PER_BLOCK = 64
MONO_BLOCK_BYTES = 36
OK = 0
ERROR_PARTIAL_PIECE = 9


def load(path):
    lib = ctypes.CDLL(path)
    lib.adpcm_block_version_string.restype = ctypes.c_char_p
    lib.adpcm_block_version_string.argtypes = []
    lib.adpcm_block_strerror.restype = ctypes.c_char_p
    lib.adpcm_block_strerror.argtypes = [ctypes.c_int]
    # The options pointer is passed as None: the defaults.
    lib.adpcm_block_encode.restype = ctypes.c_int
    lib.adpcm_block_encode.argtypes = [
        ctypes.c_int, ctypes.POINTER(ctypes.c_int16), ctypes.c_size_t,
        ctypes.POINTER(ctypes.c_uint8), ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t),
        ctypes.POINTER(ctypes.c_uint8), ctypes.c_void_p]
    lib.adpcm_block_decode.restype = ctypes.c_int
    lib.adpcm_block_decode.argtypes = [
        ctypes.c_int, ctypes.POINTER(ctypes.c_uint8), ctypes.c_size_t,
        ctypes.POINTER(ctypes.c_int16), ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t),
        ctypes.c_void_p]
    return lib


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    lib = load(argv[1])

    pieces = 689  # one second at 44100 Hz, in pieces of 64 frames
    frames = pieces * FRAMES_PER_BLOCK
    samples = [round(8000 * math.sin(2 * math.pi * 1000 * i / 44100)) for i in range(frames)]
    pcm = (ctypes.c_int16 * frames)(*samples)
    blocks = (ctypes.c_uint8 * (pieces * MONO_BLOCK_BYTES))()
    written = ctypes.c_size_t(0)
    step_index = (ctypes.c_uint8 * 2)(0, 0)
    error = lib.adpcm_block_encode(1, pcm, frames, blocks, len(blocks), ctypes.byref(written),
                                   step_index, None)
    if error != OK or written.value != len(blocks):
        print(f"roundtrip.py: encode: {lib.adpcm_block_strerror(error).decode()}, "
              f"{written.value} bytes", file=sys.stderr)
        return 1

    decoded = (ctypes.c_int16 * frames)()
    frames_written = ctypes.c_size_t(0)
    error = lib.adpcm_block_decode(1, blocks, written.value, decoded, frames,
                                   ctypes.byref(frames_written), None)
    if error != OK or frames_written.value != frames:
        print(f"roundtrip.py: decode: {lib.adpcm_block_strerror(error).decode()}, "
              f"{frames_written.value} frames", file=sys.stderr)
        return 1

    raw = bytes(blocks)
    for piece in range(pieces):
        header, = struct.unpack_from("<i", raw, piece * MONO_BLOCK_BYTES)
        first = piece * FRAMES_PER_BLOCK
        # Bits 0..15: the first sample; 16..23: the step index, at most 88; 24..31: zero.
        sample = (header & 0xFFFF) - ((header & 0x8000) << 1)
        if sample != samples[first] or decoded[first] != samples[first] \
                or (header >> 16) & 0xFF > 88 or header >> 24 != 0:
            print(f"roundtrip.py: block {piece} starts with {sample}, decoded {decoded[first]}, "
                  f"input {samples[first]}", file=sys.stderr)
            return 1

    signal = sum(s * s for s in samples)
    noise = sum((d - s) ** 2 for d, s in zip(decoded, samples))
    snr = 10 * math.log10(signal / max(noise, 1))
    if snr < 30:
        print(f"roundtrip.py: signal to noise ratio {snr:.1f} dB, below 30 dB", file=sys.stderr)
        return 1

    # A piece short of 64 frames is refused with its code and text, and nothing is written.
    error = lib.adpcm_block_encode(1, pcm, frames - 1, blocks, len(blocks), None, step_index,
                                   None)
    text = lib.adpcm_block_strerror(error).decode()
    if error != ERROR_PARTIAL_PIECE or not text:
        print(f"roundtrip.py: a partial piece gave {error} ({text})", file=sys.stderr)
        return 1

    version = lib.adpcm_block_version_string().decode()
    print(f"libadpcm-block {version}: {frames} frames, {written.value} bytes of blocks, "
          f"{snr:.1f} dB")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
