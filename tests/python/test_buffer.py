"""zarvin.compress / decompress: round trips, the tool's bytes, refusals, arguments."""

import pickle

import numpy as np
import pytest

import zarvin
from conftest import SEGMENT, long_text, random_bytes, tool_compress

SAMPLES = {
    "empty": b"",
    "one byte": b"x",
    "text across segments": long_text(2 * SEGMENT + 77),
    "random": random_bytes(SEGMENT + 1),
}


@pytest.mark.parametrize("name", SAMPLES)
@pytest.mark.parametrize("wrap", [bytes, bytearray, memoryview, lambda b: np.frombuffer(b, dtype=np.uint8)],
                         ids=["bytes", "bytearray", "memoryview", "numpy"])
def test_round_trip(name, wrap):
    data = SAMPLES[name]
    stream = zarvin.compress(wrap(data))
    assert isinstance(stream, bytes)
    assert zarvin.content_size(stream) == len(data)
    assert zarvin.decompress(wrap(stream)) == data


def test_numpy_arrays_of_any_dtype_compress_as_their_bytes():
    array = np.linspace(0.0, 1.0, 100_000)
    restored = np.frombuffer(zarvin.decompress(zarvin.compress(array)), dtype=array.dtype)
    assert np.array_equal(restored, array)


@pytest.mark.parametrize("level", [None, 1, 9])
def test_same_bytes_as_the_tool(tool, level):
    data = SAMPLES["text across segments"]
    flags = [] if level is None else [f"-{level}"]
    assert zarvin.compress(data, level=level) == tool_compress(tool, data, *flags)


def test_threads_do_not_change_the_bytes():
    data = SAMPLES["text across segments"]
    assert zarvin.compress(data, threads=4) == zarvin.compress(data, threads=1)
    assert zarvin.decompress(zarvin.compress(data), threads=4) == data


def test_concatenated_streams_decode_as_one():
    first, second = SAMPLES["random"], SAMPLES["text across segments"]
    assert zarvin.decompress(zarvin.compress(first) + zarvin.compress(second)) == first + second


def _flip_middle(stream):
    damaged = bytearray(stream)
    damaged[len(damaged) // 2] ^= 0x20
    return bytes(damaged)


REFUSALS = [
    ("no bytes", lambda s: b"", zarvin.CorruptError, "not a .zrv stream"),
    ("foreign bytes", lambda s: b"PK\x03\x04" + s, zarvin.CorruptError, "not a .zrv stream"),
    ("cut short", lambda s: s[:-1], zarvin.TruncatedError, "truncated"),
    ("a flipped bit", _flip_middle, zarvin.CorruptError, "frame 1"),
    ("trailing garbage", lambda s: s + b"junk", zarvin.CorruptError, "trailing bytes"),
]


@pytest.mark.parametrize("name, damage, error, reason", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusals_carry_the_library_reason(name, damage, error, reason):
    stream = zarvin.compress(SAMPLES["text across segments"])
    with pytest.raises(error) as caught:
        zarvin.decompress(damage(stream))
    assert reason in str(caught.value)
    assert isinstance(caught.value, zarvin.ZarvinError)
    assert caught.value.reason == str(caught.value)


def test_output_cap_is_exact():
    data = SAMPLES["text across segments"]
    stream = zarvin.compress(data)
    assert zarvin.decompress(stream, max_output=len(data)) == data
    with pytest.raises(zarvin.OutputLimitError):
        zarvin.decompress(stream, max_output=len(data) - 1)
    assert zarvin.decompress(zarvin.compress(b""), max_output=0) == b""


INVALID = [
    ("text is not bytes", lambda: zarvin.compress("text"), TypeError),
    ("a list is not bytes", lambda: zarvin.decompress([1, 2]), TypeError),
    ("non-contiguous array", lambda: zarvin.compress(np.arange(10)[::2]), TypeError),
    ("level below range", lambda: zarvin.compress(b"x", level=zarvin.MIN_LEVEL - 1), ValueError),
    ("level above range", lambda: zarvin.compress(b"x", level=zarvin.MAX_LEVEL + 1), ValueError),
    ("level as text", lambda: zarvin.compress(b"x", level="3"), TypeError),
    ("level as bool", lambda: zarvin.compress(b"x", level=True), TypeError),
    ("negative threads", lambda: zarvin.compress(b"x", threads=-1), ValueError),
    ("chunk length off the unit", lambda: zarvin.compress(b"x", chunk_length=100_000), ValueError),
    ("chunk length over the format's", lambda: zarvin.compress(b"x", chunk_length=64 << 20), ValueError),
    ("chunk length as text", lambda: zarvin.ZarvinCompressor(chunk_length="64k"), TypeError),
    ("negative cap", lambda: zarvin.decompress(zarvin.compress(b"x"), max_output=-1), ValueError),
]


@pytest.mark.parametrize("name, call, error", INVALID, ids=[i[0] for i in INVALID])
def test_invalid_arguments(name, call, error):
    with pytest.raises(error):
        call()


def test_errors_survive_pickling_with_their_attributes():
    error = zarvin.CorruptError("checksum mismatch in frame 3", frame=3, path="x.zrv", worker="tcp://w")
    copy = pickle.loads(pickle.dumps(error))
    assert type(copy) is zarvin.CorruptError
    assert (copy.reason, copy.frame, copy.path, copy.worker) == ("checksum mismatch in frame 3", 3, "x.zrv", "tcp://w")
    assert str(copy) == "x.zrv: checksum mismatch in frame 3 (on worker tcp://w)"
