"""Writes a stereo 44100 Hz WAVE file of two tones, with Python's own wave module."""
import sys
import wave

import numpy as np

t = np.arange(44100 // 2 + 7) / 44100
tones = np.stack([9000 * np.sin(2 * np.pi * 440 * t), 6000 * np.sin(2 * np.pi * 1250 * t)], axis=1)
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(44100)
    w.writeframes(tones.astype("<i2").tobytes())
