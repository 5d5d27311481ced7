"""The Python module adpcm_block, held to a reference coder written here from the block format
and the textbook IMA ADPCM rules, and to itself across its calls, levels, splits and threads."""

import os
import pathlib
import struct
import threading
import wave

import numpy as np
import pytest

import adpcm_block

STEPS = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66,
    73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408,
    449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066,
    2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
    32767]
INDEX_MOVES = [-1, -1, -1, -1, 2, 4, 6, 8]
FRAMES = 64


def greedy_code(sample, predictor, index):
    """One sample of the textbook encoder: its code, the decoded sample and the next index."""
    step = STEPS[index]
    difference = sample - predictor
    code = 8 if difference < 0 else 0
    difference = abs(difference)
    delta = step >> 3
    for bit in (4, 2, 1):
        if difference >= step:
            code |= bit
            difference -= step
            delta += step
        step >>= 1
    predictor = predictor - delta if code & 8 else predictor + delta
    predictor = max(-32768, min(32767, predictor))
    index = max(0, min(88, index + INDEX_MOVES[code & 7]))
    return code, predictor, index


def reference_encode(pcm):
    """Level 0 blocks and their decoded samples for an int16 array of shape (n,) or (n, 2)."""
    stereo = pcm.ndim == 2
    channels = 2 if stereo else 1
    frames = pcm.shape[0]
    padded = np.zeros(((frames + FRAMES - 1) // FRAMES * FRAMES, channels), dtype=np.int64)
    padded[:frames] = pcm.reshape(frames, channels)
    decoded = np.zeros_like(padded)
    indices = [0] * channels
    out = bytearray()
    for start in range(0, len(padded), FRAMES):
        piece = padded[start:start + FRAMES]
        headers, words = [], []
        for c in range(channels):
            predictor = int(piece[0, c])
            headers.append(struct.pack("<hBB", predictor, indices[c], 0))
            decoded[start, c] = predictor
            codes = []
            # Samples 1..63 of the piece, then the block's silent 65th sample.
            for n, sample in enumerate(list(piece[1:, c]) + [0], start=1):
                code, predictor, indices[c] = greedy_code(int(sample), predictor, indices[c])
                codes.append(code)
                if n < FRAMES:
                    decoded[start + n, c] = predictor
            words.append([sum(codes[w * 8 + k] << (4 * k) for k in range(8)) for w in range(8)])
        out += b"".join(headers)
        for w in range(8):
            for c in range(channels):
                out += struct.pack("<I", words[c][w])
    shape = (len(padded), 2) if stereo else (len(padded),)
    return bytes(out), decoded.reshape(shape).astype(np.int16)


def signal(frames, channels=1, seed=1):
    """A tone with noise, loud enough to move the step index over its range."""
    rng = np.random.default_rng(seed)
    t = np.arange(frames)
    columns = [12000 * np.sin(t / (7 + 5 * c)) + rng.normal(0, 2000, frames)
               for c in range(channels)]
    data = np.clip(np.stack(columns, axis=1), -32768, 32767).astype(np.int16)
    return data[:, 0].copy() if channels == 1 else data


def splits(data, sizes=(1, 3, 7, 127, 1001, 5)):
    """data in pieces of the given sizes, round and round, so splits fall inside samples."""
    pieces, at, i = [], 0, 0
    while at < len(data):
        pieces.append(data[at:at + sizes[i % len(sizes)]])
        at += sizes[i % len(sizes)]
        i += 1
    return pieces


@pytest.mark.parametrize("channels", [1, 2])
@pytest.mark.parametrize("frames", [0, 1, 63, 64, 65, 200, 640])
def test_level_0_matches_the_reference_and_decodes_back(channels, frames):
    pcm = signal(frames, channels)
    expected_blocks, expected_pcm = reference_encode(pcm)
    blocks = adpcm_block.encode(pcm)
    assert blocks == expected_blocks
    decoded = adpcm_block.decode(blocks, channels)
    assert decoded.dtype == np.int16
    assert decoded.shape == expected_pcm.shape
    np.testing.assert_array_equal(decoded, expected_pcm)


def test_a_short_last_piece_is_completed_with_silence():
    pcm = signal(100)
    padded = np.concatenate([pcm, np.zeros(28, dtype=np.int16)])
    assert adpcm_block.encode(pcm) == adpcm_block.encode(padded)
    assert len(adpcm_block.encode(pcm)) == 2 * 36


@pytest.mark.parametrize("quality", range(adpcm_block.QUALITY_MAX + 1))
def test_every_level_gives_the_same_bytes_through_encode_and_encoder(quality):
    pcm = signal(64 * 70 + 17, seed=quality)
    blocks = adpcm_block.encode(pcm, quality=quality)
    assert len(blocks) == 71 * 36
    with adpcm_block.Encoder(1, quality=quality, kernel="scalar") as encoder:
        streamed = b"".join(encoder.write(p) for p in splits(pcm.tobytes())) + encoder.flush()
    assert streamed == blocks
    assert adpcm_block.encode(pcm, quality=quality, kernel="scalar", workers=1) == blocks
    decoded = adpcm_block.decode(blocks, 1)[:len(pcm)]
    # A coarse check that the blocks code this signal: the error stays far below the signal.
    error = np.mean((decoded.astype(float) - pcm) ** 2)
    assert error < np.mean(pcm.astype(float) ** 2) / 100


def test_the_levels_above_0_search():
    pcm = signal(64 * 20)
    assert adpcm_block.encode(pcm, quality=adpcm_block.QUALITY_DEFAULT) != adpcm_block.encode(pcm)


def test_stereo_shape_and_copied_layouts():
    pcm = signal(64 * 5 + 9, channels=2)
    blocks = adpcm_block.encode(pcm)
    assert len(blocks) == 6 * 72
    # Non-contiguous and byte-swapped arrays are copied to the host's layout first.
    assert adpcm_block.encode(np.asfortranarray(pcm)) == blocks
    assert adpcm_block.encode(pcm.astype(">i2")) == blocks
    assert adpcm_block.encode(signal(300)[::2]) == adpcm_block.encode(signal(300)[::2].copy())
    decoded = adpcm_block.decode(bytearray(blocks), 2)
    assert decoded.shape == (6 * 64, 2)
    np.testing.assert_array_equal(decoded, adpcm_block.decode(memoryview(blocks), 2))


@pytest.mark.parametrize("channels", [1, 2])
def test_decoder_in_odd_splits_gives_decode(channels):
    blocks = adpcm_block.encode(signal(64 * 300 + 5, channels), quality=3)
    with adpcm_block.Decoder(channels) as decoder:
        pcm_bytes = b"".join(decoder.write(p) for p in splits(blocks)) + decoder.flush()
    expected = adpcm_block.decode(blocks, channels)
    assert pcm_bytes == expected.astype("<i2").tobytes()


def test_stream_reset_starts_a_new_stream():
    pcm = signal(64 * 3).tobytes()
    encoder = adpcm_block.Encoder(1)
    first = encoder.write(pcm) + encoder.flush()
    encoder.reset()
    assert encoder.write(pcm) + encoder.flush() == first


def raises(exception_type, code, call, *args, **kwargs):
    with pytest.raises(exception_type) as caught:
        call(*args, **kwargs)
    assert isinstance(caught.value, adpcm_block.Error)
    assert caught.value.code == code
    assert str(caught.value)
    return caught.value


PCM = signal(100)
BAD_ARGUMENTS = [
    ("float dtype", lambda: adpcm_block.encode(PCM.astype(np.float32)), None),
    ("int32 dtype", lambda: adpcm_block.encode(PCM.astype(np.int32)), None),
    ("a list", lambda: adpcm_block.encode([1, 2, 3]), None),
    ("3-d array", lambda: adpcm_block.encode(np.zeros((4, 2, 2), np.int16)), None),
    ("shape (n, 3)", lambda: adpcm_block.encode(np.zeros((64, 3), np.int16)), 2),
    ("quality 10", lambda: adpcm_block.encode(PCM, quality=10), 5),
    ("quality -1", lambda: adpcm_block.encode(PCM, quality=-1), 5),
    ("kernel foo", lambda: adpcm_block.encode(PCM, kernel="foo"), 5),
    ("workers 5", lambda: adpcm_block.encode(PCM, workers=5), 5),
    ("workers -1", lambda: adpcm_block.encode(PCM, workers=-1), 5),
    ("partial block", lambda: adpcm_block.decode(bytes(37), 1), 8),
    ("decode channels 3", lambda: adpcm_block.decode(bytes(36), 3), 2),
    ("Encoder channels 0", lambda: adpcm_block.Encoder(0), 2),
    ("Encoder quality 10", lambda: adpcm_block.Encoder(1, quality=10), 5),
    ("Decoder kernel foo", lambda: adpcm_block.Decoder(2, kernel="foo"), 5),
    ("encode_file channels 3", lambda: adpcm_block.encode_file("a.wav", "a.ima", 3), 2),
]


@pytest.mark.parametrize("name,call,code", BAD_ARGUMENTS, ids=[c[0] for c in BAD_ARGUMENTS])
def test_bad_arguments_raise_argument_error(name, call, code):
    error = raises(ValueError, code, call)
    assert isinstance(error, adpcm_block.ArgumentError)


def test_stream_call_order_and_closed_objects():
    encoder = adpcm_block.Encoder(1)
    encoder.flush()
    raises(adpcm_block.ArgumentError, 7, encoder.write, b"\0\0")
    encoder.close()
    encoder.close()
    assert encoder.closed
    for call in (lambda: encoder.write(b""), encoder.flush, encoder.reset, encoder.__enter__):
        with pytest.raises(ValueError, match="closed"):
            call()


def test_decoder_flush_of_a_partial_block():
    blocks = adpcm_block.encode(signal(128))
    decoder = adpcm_block.Decoder(1)
    made = decoder.write(blocks + bytes(10))
    raises(adpcm_block.ArgumentError, 8, decoder.flush)
    made += decoder.flush()
    assert made == adpcm_block.decode(blocks, 1).astype("<i2").tobytes()


def write_wave(path, pcm, rate=44100):
    channels = 1 if pcm.ndim == 1 else pcm.shape[1]
    with wave.open(str(path), "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.astype("<i2").tobytes())


def read_wave(path):
    with wave.open(str(path), "rb") as w:
        assert (w.getsampwidth(), w.getframerate()) == (2, 44100)
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
        return data if w.getnchannels() == 1 else data.reshape(-1, 2)


@pytest.mark.parametrize("channels", [1, 2])
def test_file_calls_convert_as_the_block_calls(tmp_path, channels):
    pcm = signal(64 * 40 + 11, channels)
    write_wave(tmp_path / "take.wav", pcm)
    adpcm_block.encode_file(tmp_path / "take.wav", str(tmp_path / "take.ima"), channels,
                            quality=adpcm_block.QUALITY_DEFAULT, workers=2)
    blocks = (tmp_path / "take.ima").read_bytes()
    assert blocks == adpcm_block.encode(pcm, quality=adpcm_block.QUALITY_DEFAULT)
    adpcm_block.decode_file(os.fsencode(tmp_path / "take.ima"), tmp_path / "back.wav", channels)
    np.testing.assert_array_equal(read_wave(tmp_path / "back.wav"),
                                  adpcm_block.decode(blocks, channels))


def test_file_call_failures_raise_file_error(tmp_path):
    write_wave(tmp_path / "take.wav", signal(64))
    (tmp_path / "text.wav").write_bytes(b"this is no RIFF file")
    write_wave(tmp_path / "slow.wav", signal(64), rate=8000)
    cases = [
        (adpcm_block.encode_file, tmp_path / "missing.wav", tmp_path / "a.ima", 100, "missing.wav"),
        (adpcm_block.decode_file, tmp_path / "missing.ima", tmp_path / "a.wav", 100, "missing.ima"),
        (adpcm_block.encode_file, tmp_path / "take.wav", tmp_path / "no" / "a.ima", 105, None),
        (adpcm_block.encode_file, tmp_path / "text.wav", tmp_path / "a.ima", 101, "text.wav"),
        (adpcm_block.encode_file, tmp_path / "slow.wav", tmp_path / "a.ima", 102, "slow.wav"),
        (adpcm_block.decode_file, tmp_path / "take.wav", tmp_path / "a.wav", 104, "take.wav"),
    ]
    for call, source, target, code, named in cases:
        error = raises(OSError, code, call, source, target, 1)
        assert isinstance(error, adpcm_block.FileError)
        if named:
            assert named in str(error)
        assert not pathlib.Path(target).exists()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["slow.wav", "take.wav", "text.wav"]


def test_threads_code_at_once_as_one_by_one():
    inputs = [signal(64 * 2000 + i, channels=1 + i % 2, seed=i) for i in range(4)]
    alone = [adpcm_block.encode(p, quality=adpcm_block.QUALITY_DEFAULT) for p in inputs]
    together = [None] * 4
    start = threading.Barrier(4)

    def run(i):
        start.wait()
        together[i] = adpcm_block.encode(inputs[i], quality=adpcm_block.QUALITY_DEFAULT)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert together == alone


def test_versions():
    assert adpcm_block.library_version() == adpcm_block.__version__
    assert (adpcm_block.QUALITY_DEFAULT, adpcm_block.QUALITY_MAX) == (2, 9)
