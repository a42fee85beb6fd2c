"""zarvin.dask on a real LocalCluster of worker processes: splitting, lines, whole files."""

import io
import logging
import os
import subprocess

import pytest

import zarvin
from conftest import text_bytes, tool_compress

distributed = pytest.importorskip("distributed")
dask = pytest.importorskip("dask")
dask_bag = pytest.importorskip("dask.bag")
import zarvin.dask as zdask  # noqa: E402


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True, dashboard_address=None,
                                  silence_logs=logging.ERROR) as cluster, distributed.Client(cluster) as client:
        yield client


# Text cut at chosen places, each piece its own stream, so the file has one frame per piece
# and lines cross frame boundaries: mid-line, right after a newline, an empty frame, a
# piece with no newline at all (a line over three frames), and no newline at the end.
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


@pytest.mark.parametrize("frames_per_partition", [1, 2, 4, 100])
def test_read_zrv_lines_gives_each_line_once(client, split_file, frames_per_partition):
    path, frames = split_file
    bag = zdask.read_zrv(str(path), frames_per_partition=frames_per_partition, lines=True)
    assert bag.npartitions == -(-frames // frames_per_partition)
    assert bag.compute() == LINES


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


def test_a_damaged_frame_is_reported_by_the_worker_that_met_it(client, split_file):
    path, _ = split_file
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


@pytest.fixture(scope="module")
def large_input(tmp_path_factory):
    """A little over two chunks, so that the stream has three frames."""
    chunk = zarvin._native.chunk_length()
    path = tmp_path_factory.mktemp("large") / "input.txt"
    block = text_bytes(1 << 20, seed=7)
    with open(path, "wb") as f:
        for i in range((2 * chunk) // len(block)):
            f.write(block[i % 97:] + block[:i % 97])
        f.write(block[:12345])
    return path


def test_compress_file_writes_the_tool_bytes_and_restores(client, tool, large_input, tmp_path):
    compressed = tmp_path / "input.txt.zrv"
    length = zdask.compress_file(str(large_input), str(compressed), client=client)
    expected = tool_compress(tool, large_input.read_bytes())
    assert length == len(expected)
    assert compressed.read_bytes() == expected
    assert len(zarvin.list(compressed).frames) == 3
    # Lines across the frames of one stream, each frame decoded apart from those before it.
    original = large_input.read_bytes()
    lines = zdask.read_zrv(str(compressed), lines=True)
    assert dask.compute(lines.count(), lines.map(len).sum()) == (original.count(b"\n") + 1, len(original))

    restored = tmp_path / "restored.txt"
    assert zdask.decompress_file(str(compressed), str(restored), client=client) == large_input.stat().st_size
    assert restored.read_bytes() == large_input.read_bytes()


def frames_of(stream):
    return [stream[f.offset:f.offset + f.stored_length] for f in zarvin.list(io.BytesIO(stream)).frames]


def test_frames_out_of_place_are_refused_as_on_one_machine(client, large_input, tmp_path):
    data = bytearray(large_input.read_bytes())
    stream = zarvin.compress(data)
    if zarvin._native.peek_frame(stream[:zarvin._native.FRAME_HEADER_SIZE], 0).version < 2:
        pytest.skip("these frames claim no place in their stream")
    first, second, third = frames_of(stream)
    data[0] ^= 1
    other_second = frames_of(zarvin.compress(data))[1]   # its place claims the other first chunk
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


def test_decompress_file_leaves_nothing_after_a_damaged_frame(client, split_file, tmp_path):
    path, _ = split_file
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
    [["a\n", "b\n"], [], ["c"]],     # an empty partition between two
    [["a\n"], ["b\n"], []],          # the last one empty: its empty frame ends the stream
    [[]],
], ids=["seven", "empty between", "empty last", "no items"])
def test_to_zrv_writes_the_partitions_as_one_stream(client, tool, tmp_path, partitions):
    bag = dask_bag.from_delayed([dask.delayed(list)(part) for part in partitions])
    path = tmp_path / "bag.zrv"
    zdask.to_zrv(bag, str(path), client=client)
    text = "".join(item for part in partitions for item in part)
    stream = path.read_bytes()
    listing = zarvin.list(path)
    assert listing.streams == 1
    assert len(listing.frames) == max(1, sum(1 for part in partitions if part) + (not partitions[-1]))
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
