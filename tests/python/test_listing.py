"""zarvin.list: frames from their headers, and the refusals of a file that is not whole."""

import pytest

import zarvin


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
