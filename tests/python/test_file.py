"""zarvin.open / ZarvinFile in every mode, and the push objects under them."""

import io

import pytest

import zarvin
from conftest import SEGMENT, SMALL_CHUNK, long_text, random_bytes

DATA = long_text(2 * SEGMENT + 1234)


def write_in_pieces(target, data, size):
    for at in range(0, len(data), size):
        target.write(data[at:at + size])


@pytest.mark.parametrize("piece", [1, 7, SEGMENT - 1, SEGMENT + 1, len(DATA)])
def test_compressor_in_any_pieces_writes_the_buffer_call_bytes(piece):
    data = DATA if piece > 7 else DATA[:50_000]
    compressor = zarvin.ZarvinCompressor()
    out = [compressor.compress(data[at:at + piece]) for at in range(0, len(data), piece)]
    out.append(compressor.flush())
    assert b"".join(out) == zarvin.compress(data)


def test_decompressor_fed_byte_by_byte():
    data = DATA[:40_000]
    stream = zarvin.compress(data)
    decompressor = zarvin.ZarvinDecompressor()
    out = [decompressor.decompress(stream[i:i + 1]) for i in range(len(stream))]
    out.append(decompressor.decompress(b""))
    assert b"".join(out) == data
    assert decompressor.eof and decompressor.needs_input
    decompressor.end()


def test_decompressor_honours_max_length_and_keeps_the_rest():
    stream = zarvin.compress(DATA)
    decompressor = zarvin.ZarvinDecompressor()
    first = decompressor.decompress(stream, 1000)
    assert len(first) == 1000 and not decompressor.needs_input
    rest = []
    while not decompressor.needs_input:
        rest.append(decompressor.decompress(b"", 300_000))
    assert first + b"".join(rest) == DATA


def test_decompressor_refuses_a_stream_cut_short_at_its_end():
    decompressor = zarvin.ZarvinDecompressor()
    decompressor.decompress(zarvin.compress(DATA)[:-10])
    with pytest.raises(zarvin.TruncatedError):
        decompressor.end()


def test_flush_frame_makes_the_output_so_far_decodable():
    compressor = zarvin.ZarvinCompressor()
    head = compressor.compress(b"first part ") + compressor.flush(zarvin.FLUSH_FRAME)
    assert zarvin.decompress(head) == b"first part "
    whole = head + compressor.compress(b"second part") + compressor.flush()
    assert zarvin.decompress(whole) == b"first part second part"


def test_every_writer_takes_a_chunk_length(tmp_path):
    data = DATA[:4 * SMALL_CHUNK + 123]
    stream = zarvin.compress(data, chunk_length=SMALL_CHUNK)
    assert [frame.original_length for frame in zarvin.list(io.BytesIO(stream)).frames] == [SMALL_CHUNK] * 4 + [123]
    compressor = zarvin.ZarvinCompressor(chunk_length=SMALL_CHUNK)
    pieces = [compressor.compress(data[at:at + 10_000]) for at in range(0, len(data), 10_000)]
    assert b"".join(pieces) + compressor.flush() == stream
    path = tmp_path / "small.zrv"
    with zarvin.open(path, "wt", chunk_length=SMALL_CHUNK, encoding="latin-1") as f:
        f.write(data.decode("latin-1"))
    assert path.read_bytes() == stream
    with zarvin.open(path, "rb") as f:
        assert f.read() == data
    with pytest.raises(ValueError, match="writing only"):
        zarvin.open(path, "rb", chunk_length=SMALL_CHUNK)


@pytest.mark.parametrize("piece", [1, 4096, SEGMENT + 3])
def test_binary_file_writes_the_buffer_call_bytes_and_reads_back(tmp_path, piece):
    path = tmp_path / "data.zrv"
    data = DATA if piece > 1 else DATA[:20_000]
    with zarvin.open(path, "wb") as f:
        write_in_pieces(f, data, piece)
        assert f.tell() == len(data)
    assert path.read_bytes() == zarvin.compress(data)
    with zarvin.open(path, "rb") as f:
        assert f.read() == data


def test_append_adds_a_stream_and_reading_gives_both(tmp_path):
    path = tmp_path / "log.zrv"
    with zarvin.open(path, "wb") as f:
        f.write(b"one\n")
    with zarvin.open(path, "ab") as f:
        f.write(b"two\n")
    with zarvin.open(path, "rb") as f:
        assert f.read() == b"one\ntwo\n"
    assert zarvin.list(path).streams == 2


def test_exclusive_mode_refuses_an_existing_file(tmp_path):
    path = tmp_path / "x.zrv"
    with zarvin.open(path, "xb") as f:
        f.write(b"x")
    with pytest.raises(FileExistsError):
        zarvin.open(path, "xb")


def test_text_modes(tmp_path):
    path = tmp_path / "notes.txt.zrv"
    lines = ["première ligne\n", "second\n", "no newline at the end"]
    with zarvin.open(path, "wt", encoding="utf-8") as f:
        f.writelines(lines)
    with zarvin.open(path, "rt", encoding="utf-8") as f:
        assert list(f) == lines
    with zarvin.open(path, "at", encoding="utf-8", newline="\r\n") as f:
        f.write("\nappended\n")
    assert zarvin.decompress(path.read_bytes()).decode() == "".join(lines) + "\r\nappended\r\n"


def test_reading_interface(tmp_path):
    path = tmp_path / "data.zrv"
    path.write_bytes(zarvin.compress(DATA))
    lines = DATA.splitlines(keepends=True)
    with zarvin.open(path) as f:
        assert isinstance(f, io.BufferedIOBase) and f.readable() and not f.writable()
        assert f.readline() == lines[0]
        assert next(iter(f)) == lines[1]
        buffer = bytearray(100)
        assert f.readinto(buffer) == 100
        assert bytes(buffer) == DATA[len(lines[0]) + len(lines[1]):][:100]
        assert 0 < len(f.read1(10)) <= 10
        position = f.tell()
        assert f.peek(1)[:1] == DATA[position:position + 1]
        assert f.seek(SEGMENT + 5) == SEGMENT + 5                   # forward, across segments
        assert f.read(10) == DATA[SEGMENT + 5:SEGMENT + 15]
        assert f.seek(3) == 3                                       # backward: decoded again
        assert f.read(5) == DATA[3:8]
        assert f.seek(-4, io.SEEK_END) == len(DATA) - 4
        assert f.read() == DATA[-4:]
        assert f.read() == b""
    assert f.closed
    with pytest.raises(ValueError):
        f.read()


def test_file_objects_are_used_and_left_open():
    sink = io.BytesIO()
    with zarvin.open(sink, "wb") as f:
        f.write(DATA)
    assert not sink.closed
    source = io.BytesIO(sink.getvalue())
    with zarvin.ZarvinFile(source) as f:
        assert f.read() == DATA
    assert not source.closed


class _Unseekable(io.RawIOBase):
    def __init__(self, data):
        self._data = io.BytesIO(data)

    def readable(self):
        return True

    def readinto(self, b):
        return self._data.readinto(b)


def test_unseekable_source_seeks_forward_only():
    with zarvin.open(io.BufferedReader(_Unseekable(zarvin.compress(DATA)))) as f:
        assert f.seek(1000) == 1000
        assert f.read(3) == DATA[1000:1003]
        with pytest.raises(io.UnsupportedOperation):
            f.seek(0)


@pytest.mark.parametrize("damage, error", [
    (lambda s: s[:-3], zarvin.TruncatedError),
    (lambda s: s[:len(s) // 2] + bytes([s[len(s) // 2] ^ 1]) + s[len(s) // 2 + 1:], zarvin.CorruptError),
    (lambda s: b"", zarvin.CorruptError),
], ids=["cut short", "flipped bit", "empty file"])
def test_reading_a_damaged_file_raises_and_gives_no_byte_of_the_bad_frame(tmp_path, damage, error):
    path = tmp_path / "bad.zrv"
    data = random_bytes(5000)
    path.write_bytes(damage(zarvin.compress(data)))       # one frame
    with zarvin.open(path) as f, pytest.raises(error):
        f.read(1)


def test_flush_frame_lets_a_reader_see_what_was_written(tmp_path):
    path = tmp_path / "live.zrv"
    with zarvin.open(path, "wb") as f:
        f.write(b"event 1\n")
        f.flush()
        f.flush_frame()
        with zarvin.open(path) as reader:
            assert reader.read() == b"event 1\n"
        f.write(b"event 2\n")
    assert zarvin.decompress(path.read_bytes()) == b"event 1\nevent 2\n"


INVALID = [
    ("unknown mode", lambda p: zarvin.open(p, "r+b"), ValueError),
    ("text and binary", lambda p: zarvin.open(p, "rtb"), ValueError),
    ("encoding in binary mode", lambda p: zarvin.open(p, "rb", encoding="utf-8"), ValueError),
    ("level when reading", lambda p: zarvin.open(p, "rb", level=3), ValueError),
    ("level out of range", lambda p: zarvin.open(p, "wb", level=99), ValueError),
    ("not a file", lambda p: zarvin.ZarvinFile(42), TypeError),
]


@pytest.mark.parametrize("name, call, error", INVALID, ids=[i[0] for i in INVALID])
def test_invalid_arguments(tmp_path, name, call, error):
    path = tmp_path / "x.zrv"
    path.write_bytes(zarvin.compress(b"x"))
    with pytest.raises(error):
        call(path)


def test_writing_a_reader_and_reading_a_writer_are_refused(tmp_path):
    path = tmp_path / "x.zrv"
    with zarvin.open(path, "wb") as f:
        with pytest.raises(io.UnsupportedOperation):
            f.read()
    with zarvin.open(path, "rb") as f:
        with pytest.raises(io.UnsupportedOperation):
            f.write(b"x")
