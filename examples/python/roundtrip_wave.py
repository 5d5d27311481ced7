"""Encodes a 16-bit 44100 Hz WAVE file with adpcm_block, decodes it and prints the SNR.

    python3 roundtrip_wave.py take.wav
"""
import sys
import wave

import numpy as np

import adpcm_block

with wave.open(sys.argv[1], "rb") as w:
    channels = w.getnchannels()
    pcm = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.int16)
if channels == 2:
    pcm = pcm.reshape(-1, 2)

blocks = adpcm_block.encode(pcm, quality=adpcm_block.QUALITY_DEFAULT)
decoded = adpcm_block.decode(blocks, channels)[: len(pcm)]  # drop the last piece's silence

noise = np.sum((decoded.astype(np.float64) - pcm) ** 2)
power = np.sum(pcm.astype(np.float64) ** 2)
print(f"{len(pcm)} frames, {len(blocks)} bytes of blocks, SNR {10 * np.log10(power / noise):.2f} dB")
