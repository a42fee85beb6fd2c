"""zarvin.dask on a real LocalCluster of worker processes: splitting, lines, whole files."""

import io
import logging
import os
import struct
import subprocess

import pytest

import zarvin
from conftest import SMALL_CHUNK, text_bytes, tool_compress

distributed = pytest.importorskip("distributed")
dask = pytest.importorskip("dask")
dask_bag = pytest.importorskip("dask.bag")
import zarvin.dask as zdask  # noqa: E402


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True, dashboard_address=None,
                                  silence_logs=logging.ERROR) as cluster, distributed.Client(cluster) as client:
        yield client


# Lines of one stream of small frames (SMALL_CHUNK bytes each), crossing frame boundaries:
# mid-line, right after a newline (a frame ends with one), a line over three frames, an
# empty line, and no newline at the end.
def _line(length, mark):
    return (mark * length)[:length - 1] + b"\n"


C = SMALL_CHUNK
STREAM_LINES = [_line(C - 10, b"a"), _line(40, b"b"), _line(C - 30, b"c"), _line(100, b"d"), _line(2 * C, b"e"),
                b"\n", b"last line without newline"]

# Text cut at chosen places, each piece its own stream: concatenated streams, with an empty
# one among them (a frame of no bytes) and a piece with no newline at all.
LINES = [b"first line\n", b"second, longer line\n", b"x\n", b"a line that crosses three frames\n",
         b"\n", b"last line without newline"]
TEXT = b"".join(LINES)
CUTS = [5, 11, 11, 35, 45, 50, 66, 70]


def concatenated_streams(path, text, cuts):
    bounds = [0, *cuts, len(text)]
    pieces = [text[a:b] for a, b in zip(bounds, bounds[1:])]
    path.write_bytes(b"".join(zarvin.compress(piece) for piece in pieces))
    return len(pieces)


@pytest.fixture
def split_file(tmp_path):
    path = tmp_path / "lines.zrv"
    frames = concatenated_streams(path, TEXT, CUTS)
    return path, frames


@pytest.fixture
def stream_file(tmp_path):
    path = tmp_path / "stream.zrv"
    path.write_bytes(zarvin.compress(b"".join(STREAM_LINES), chunk_length=C))
    return path


@pytest.fixture(params=["one stream", "concatenated streams"])
def lines_file(request, tmp_path):
    """(path, frames, lines) of a file whose frames the lines cross."""
    path = tmp_path / "lines.zrv"
    if request.param == "concatenated streams":
        return path, concatenated_streams(path, TEXT, CUTS), LINES
    path.write_bytes(zarvin.compress(b"".join(STREAM_LINES), chunk_length=C))
    return path, 5, STREAM_LINES


@pytest.mark.parametrize("frames_per_partition", [1, 2, 4, 100])
def test_read_zrv_lines_gives_each_line_once(client, lines_file, frames_per_partition):
    path, frames, lines = lines_file
    assert len(zarvin.list(path).frames) == frames
    bag = zdask.read_zrv(str(path), frames_per_partition=frames_per_partition, lines=True)
    assert bag.npartitions == -(-frames // frames_per_partition)
    assert bag.compute() == lines
    blocks = zdask.read_zrv(str(path), frames_per_partition=frames_per_partition)
    assert b"".join(blocks.compute()) == b"".join(lines)


def test_read_zrv_lines_decoded_as_text(client, split_file):
    path, _ = split_file
    assert zdask.read_zrv(str(path), lines=True, encoding="utf-8").compute() == [line.decode() for line in LINES]


def test_read_zrv_blocks_and_several_files(client, tmp_path, split_file):
    path, frames = split_file
    other = tmp_path / "more.zrv"
    other.write_bytes(zarvin.compress(b"another file\n"))
    bag = zdask.read_zrv([str(path), str(other)], frames_per_partition=3)
    assert bag.npartitions == -(-frames // 3) + 1
    assert b"".join(bag.compute()) == TEXT + b"another file\n"
    assert zdask.read_zrv([str(path), str(other)], lines=True).compute() == LINES + [b"another file\n"]


def damage_frame(path, number):
    """Flips a byte in the middle of frame `number` (from 1), leaving its header whole."""
    listing = zarvin.list(path)
    frame = listing.frames[number - 1]
    data = bytearray(path.read_bytes())
    data[frame.offset + frame.stored_length - 6] ^= 0x01
    path.write_bytes(bytes(data))


def test_a_damaged_frame_is_reported_by_the_worker_that_met_it(client, stream_file):
    path = stream_file
    damage_frame(path, 4)
    with pytest.raises(zarvin.ZarvinError) as caught:
        zdask.read_zrv(str(path), frames_per_partition=2).compute()
    error = caught.value
    assert error.frame == 4 and "frame 4" in error.reason
    assert error.path == str(path)
    assert error.worker in client.scheduler_info()["workers"]


def test_read_zrv_refuses_a_file_cut_short_before_any_work(client, tmp_path):
    path = tmp_path / "cut.zrv"
    path.write_bytes(zarvin.compress(TEXT)[:-1])
    with pytest.raises(zarvin.TruncatedError):
        zdask.read_zrv(str(path))


def text_file(path, length):
    block = text_bytes(1 << 20, seed=7)
    with open(path, "wb") as f:
        for i in range(length // len(block)):
            f.write(block[i % 97:] + block[:i % 97])
        f.write(block[:length % len(block)])
    return path


@pytest.mark.parametrize("chunk_length", [None, SMALL_CHUNK], ids=["the tool's chunks", "small chunks"])
def test_compress_file_writes_the_one_machine_bytes_and_restores(client, tool, tmp_path, chunk_length):
    # A little over two chunks: three frames.
    chunk = zarvin._native.chunk_length(chunk_length)
    source = text_file(tmp_path / "input.txt", 2 * chunk + 12345)
    original = source.read_bytes()
    compressed = tmp_path / "input.txt.zrv"
    length = zdask.compress_file(str(source), str(compressed), client=client, chunk_length=chunk_length)
    expected = tool_compress(tool, original) if chunk_length is None else zarvin.compress(original,
                                                                                      chunk_length=chunk_length)
    assert length == len(expected)
    assert compressed.read_bytes() == expected
    assert len(zarvin.list(compressed).frames) == 3
    # Lines across the frames of one stream, each frame decoded apart from those before it.
    lines = zdask.read_zrv(str(compressed), lines=True)
    assert dask.compute(lines.count(), lines.map(len).sum()) == (original.count(b"\n") + 1, len(original))

    restored = tmp_path / "restored.txt"
    assert zdask.decompress_file(str(compressed), str(restored), client=client) == len(original)
    assert restored.read_bytes() == original


def frames_of(stream):
    return [stream[f.offset:f.offset + f.stored_length] for f in zarvin.list(io.BytesIO(stream)).frames]


def test_frames_out_of_place_are_refused_as_on_one_machine(client, tmp_path):
    data = bytearray(text_bytes(2 * SMALL_CHUNK + 100))
    stream = zarvin.compress(data, chunk_length=SMALL_CHUNK)
    first, second, third = frames_of(stream)
    data[0] ^= 1
    other_second = frames_of(zarvin.compress(data, chunk_length=SMALL_CHUNK))[1]  # claims the other first chunk
    cases = [
        (second + first + third, "frame out of order in frame 1"),          # the file's first frame
        (first + first + second + third, "frame out of order in frame 2"),  # at a run's end
        (first + other_second + third, "stream checksum mismatch in frame 2"),
    ]
    for i, (edited, reason) in enumerate(cases):
        path = tmp_path / f"edited{i}.zrv"
        path.write_bytes(edited)
        with pytest.raises(zarvin.CorruptError, match=reason):
            zarvin.decompress(edited)
        with pytest.raises(zarvin.CorruptError, match=reason):
            zdask.decompress_file(str(path), str(tmp_path / f"out{i}"), client=client)


def test_frames_placed_in_place_are_the_copied_ones():
    # Streams of their own: frames that stop being last shrink, the empty one is left out,
    # so the frames after them move down within the buffer.
    frames = zarvin.compress(b"a" * 100) + zarvin.compress(b"") + zarvin.compress(text_bytes(3 * C), chunk_length=C)
    for last in (False, True):
        copied, after = zarvin._native.place_frames(frames, (5, 1000, 7), last)
        in_place, in_place_after = zarvin._native.place_frames(bytearray(frames), (5, 1000, 7), last)
        assert isinstance(in_place, bytearray) and in_place == copied and in_place_after == after
        assert len(copied) == len(frames) - 66 - 20 * (1 if last else 2)


def claiming(frame, index, offset, crc_before):
    """The frame made to claim another place, its header checksum sealed again."""
    header = bytearray(frame[:34])
    struct.pack_into("<QQI", header, 14, index, offset, crc_before)
    return bytes(header) + struct.pack("<I", zarvin._native.crc32(header)) + frame[38:]


def test_a_frame_claiming_a_place_no_frame_can_have_is_corrupt(client, tmp_path):
    first, second, third = frames_of(zarvin.compress(text_bytes(2 * SMALL_CHUNK + 100), chunk_length=SMALL_CHUNK))
    path = tmp_path / "forged.zrv"
    path.write_bytes(first + claiming(second, 1, 0, 5) + third)   # no bytes before it, yet a CRC-32
    with pytest.raises(zarvin.CorruptError, match="in frame 2"):
        zdask.read_zrv(str(path)).compute()


def test_decompress_file_leaves_nothing_after_a_damaged_frame(client, stream_file, tmp_path):
    path = stream_file
    damage_frame(path, 3)
    target = tmp_path / "out" / "restored.txt"
    target.parent.mkdir()
    with pytest.raises(zarvin.CorruptError) as caught:
        zdask.decompress_file(str(path), str(target), client=client)
    assert caught.value.frame == 3 and caught.value.worker is not None
    assert os.listdir(target.parent) == []


def test_whole_file_calls_refuse_to_replace_a_file(client, split_file, tmp_path):
    path, _ = split_file
    target = tmp_path / "existing"
    target.write_bytes(b"keep me")
    with pytest.raises(FileExistsError):
        zdask.decompress_file(str(path), str(target), client=client)
    assert target.read_bytes() == b"keep me"
    zdask.decompress_file(str(path), str(target), client=client, overwrite=True)
    assert target.read_bytes() == TEXT


def tool_run(tool, flag, data):
    """The tool on standard input: -d restores to standard output, -t tests."""
    flags = [flag, "-c"] if flag == "-d" else [flag]
    return subprocess.run([tool, *flags], input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


@pytest.mark.parametrize("partitions", [
    [[f"record {i}\n" for i in range(k, 1000, 7)] for k in range(7)],
    [["x" * 100_000 + "\n"], ["y" * (2 * SMALL_CHUNK) + "\n"], ["z\n"]],   # partitions of several frames
    [["a\n", "b\n"], [], ["c"]],     # an empty partition between two
    [["a\n"], ["b\n"], []],          # the last one empty: its empty frame ends the stream
    [[]],
], ids=["seven", "several frames each", "empty between", "empty last", "no items"])
def test_to_zrv_writes_the_partitions_as_one_stream(client, tool, tmp_path, partitions):
    bag = dask_bag.from_delayed([dask.delayed(list)(part) for part in partitions])
    path = tmp_path / "bag.zrv"
    zdask.to_zrv(bag, str(path), client=client, chunk_length=SMALL_CHUNK)
    text = "".join(item for part in partitions for item in part)
    stream = path.read_bytes()
    listing = zarvin.list(path)
    assert listing.streams == 1
    frames = [-(-len("".join(part).encode()) // SMALL_CHUNK) for part in partitions]
    assert len(listing.frames) == max(1, sum(frames) + (not partitions[-1]))
    assert zarvin.decompress(stream).decode() == text
    assert tool_run(tool, "-d", stream).stdout.decode() == text
    assert tool_run(tool, "-t", stream).returncode == 0
    assert zdask.read_zrv(str(path), lines=True, encoding="utf-8").compute() == text.splitlines(keepends=True)


def test_to_zrv_partitions_dropped_or_swapped_are_refused(client, tool, tmp_path):
    path = tmp_path / "bag.zrv"
    zdask.to_zrv(dask_bag.from_sequence([f"record {i}\n" for i in range(100)], npartitions=4), str(path),
                 client=client)
    frames = frames_of(path.read_bytes())
    assert len(frames) == 4
    for edited in (frames[0] + frames[2] + frames[3], frames[1] + frames[0] + frames[2] + frames[3]):
        with pytest.raises(zarvin.CorruptError, match="frame out of order"):
            zarvin.decompress(edited)
        checked = tool_run(tool, "-t", edited)
        assert checked.returncode != 0 and b"frame out of order" in checked.stderr
