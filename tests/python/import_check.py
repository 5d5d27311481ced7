"""Imports adpcm_block, checks that the module and the library it loads come from the given
folders (an install or an unpacked package, not the build), and codes a short array.

Usage: import_check.py MODULE_DIR LIBRARY_DIR (prints "imported" when all holds)"""
import sys

import numpy as np

import adpcm_block

module_dir, library_dir = sys.argv[1].rstrip("/"), sys.argv[2].rstrip("/")
if not adpcm_block.__file__.startswith(module_dir + "/"):
    sys.exit(f"adpcm_block came from {adpcm_block.__file__}, not from {module_dir}")
with open("/proc/self/maps", encoding="ascii") as maps:
    loaded = {line.split()[-1] for line in maps if "libadpcm-block.so" in line}
if not loaded or any(not path.startswith(library_dir + "/") for path in loaded):
    sys.exit(f"libadpcm-block loaded from {sorted(loaded)}, not from {library_dir}")
pcm = (np.sin(np.arange(128) * 0.05) * 8000).astype(np.int16)
blocks = adpcm_block.encode(pcm)
if len(blocks) != 2 * 36:
    sys.exit(f"128 mono frames gave {len(blocks)} bytes, not two 36-byte blocks")
decoded = adpcm_block.decode(blocks, 1)
if decoded.shape != pcm.shape or np.max(np.abs(decoded.astype(np.int32) - pcm)) >= 2000:
    sys.exit(f"the round trip gave shape {decoded.shape}, {decoded[:8]} for {pcm[:8]}")
print("imported")
