"""zarvin.list: frames from their headers, and the refusals of a file that is not whole."""

import io

import pytest

import zarvin
from conftest import random_bytes

SEGMENT = 8 * 1024 * 1024  # the format's segment length; four make a chunk


def test_lists_every_frame_of_concatenated_streams(tmp_path):
    pieces = [b"a" * 1000, b"", b"hello world" * 50]
    streams = [zarvin.compress(piece) for piece in pieces]
    path = tmp_path / "three.zrv"
    path.write_bytes(b"".join(streams))
    listing = zarvin.list(path)
    assert [frame.number for frame in listing.frames] == [1, 2, 3]
    assert [frame.original_length for frame in listing.frames] == [len(p) for p in pieces]
    assert [frame.stored_length for frame in listing.frames] == [len(s) for s in streams]
    assert [frame.offset for frame in listing.frames] == [0, len(streams[0]), len(streams[0]) + len(streams[1])]
    assert all(frame.last for frame in listing.frames) and listing.streams == 3
    assert (listing.compressed_length, listing.original_length) == (path.stat().st_size, sum(map(len, pieces)))


def test_segments_by_kind_and_the_map():
    # A counting pattern (three segments), then random bytes (stored as they are): a chunk.
    data = bytes(range(256)) * (3 * SEGMENT // 256) + random_bytes(SEGMENT)
    listing = zarvin.list(io.BytesIO(zarvin.compress(data)))
    (frame,) = listing.frames
    assert [segment.offset for segment in frame.segments] == [i * SEGMENT for i in range(4)]
    assert [segment.original_length for segment in frame.segments] == [SEGMENT] * 4
    kinds = listing.kinds()
    assert sum(count for count, _, _ in kinds.values()) == 4
    assert sum(stored for _, _, stored in kinds.values()) < frame.stored_length
    recipes = [(segment.transform, segment.stride, segment.coder) for segment in frame.segments]
    assert recipes == [("formula", 1, "stored")] * 3 + [("none", 1, "stored")]
    # The kinds in the words zarvin -l uses.
    assert [segment.kind for segment in frame.segments] == ["formula"] * 3 + ["stored"]
    pattern, rest = "f", "s"
    assert listing.map() == pattern * 3 + rest
    # Three cells of 4/3 segments: the last is mostly the random segment.
    assert listing.map(width=3) == pattern * 2 + rest


@pytest.mark.parametrize("content, error, reason", [
    (b"", zarvin.CorruptError, "not a .zrv stream"),
    (b"not a stream at all", zarvin.CorruptError, "not a .zrv stream"),
    (zarvin.compress(b"x" * 100)[:-1], zarvin.TruncatedError, "truncated"),
], ids=["empty", "foreign", "cut short"])
def test_refuses_what_is_not_whole_streams(tmp_path, content, error, reason):
    path = tmp_path / "bad.zrv"
    path.write_bytes(content)
    with pytest.raises(error, match=reason):
        zarvin.list(path)


class _FailingReader(io.RawIOBase):
    """Gives the first `good` bytes of `data`, then fails as a broken disk would."""

    def __init__(self, data, good):
        self._data, self._good, self._at = data, good, 0

    def readable(self):
        return True

    def readinto(self, b):
        if self._at >= self._good:
            raise OSError("input/output error")
        n = min(len(b), self._good - self._at)
        b[:n] = self._data[self._at:self._at + n]
        self._at += n
        return n


def test_file_objects_are_listed_as_they_read(tmp_path):
    stream = b"".join(zarvin.compress(piece) for piece in (random_bytes(3 << 20), b"x" * 1000))
    path = tmp_path / "two.zrv"
    path.write_bytes(stream)
    assert zarvin.list(io.BytesIO(stream)) == zarvin.list(path)
    # A read that fails halfway raises its own error, not the truncation it leaves.
    with pytest.raises(OSError, match="input/output error"):
        zarvin.list(io.BufferedReader(_FailingReader(stream, len(stream) // 2)))
