"""Zarvin on a Dask cluster: ".zrv" streams split, decoded, compressed and restored by workers.

A ".zrv" stream is a run of independent frames, each holding one chunk of the input, each
with its own lengths in its header and its own checksum. So a reader finds the frame
boundaries of a file by reading a few header bytes per frame, and workers decode runs of
frames apart; and workers compress chunks apart, each as the frame it is in the stream, so
that the pieces written in order are the bytes that one compress() call writes.

Paths are anything fsspec opens ("file.zrv", "s3://bucket/key.zrv", a glob or a list where
a function reads several files). Functions that take ``client`` use a distributed.Client;
without one they use the default client, or a local pool of threads when there is none.
"""

import concurrent.futures
import functools
import dataclasses
import math
import uuid

import fsspec

from . import _native
from ._errors import CorruptError, TruncatedError, ZarvinError

__all__ = ["FrameRun", "frame_runs", "read_zrv", "compress_file", "decompress_file", "to_zrv"]


@dataclasses.dataclass(frozen=True)
class FrameRun:
    """A run of whole frames of one file: what one partition or task decodes."""

    path: str
    offset: int            # of the run's first frame in the file
    length: int            # the run's compressed bytes
    first_frame: int       # the number of the run's first frame in the file, from 1 (as reasons count)
    frames: int
    original_length: int   # the bytes the run decodes to
    position: tuple        # of its first frame in its stream: (index, offset, crc_before)
    next_position: tuple   # the place the frame after the run claims, None when it claims none


def _worker_address():
    try:
        from distributed import get_worker

        return get_worker().address
    except (ImportError, ValueError):
        return None


def _located(error, path, frame=None):
    """The error with the file and the worker that met it."""
    error.path = path
    if frame is not None and error.frame is None:
        error.frame = frame
    error.worker = _worker_address()
    return error


def _walk_frames(fs, path):
    """Every frame of one file from its headers alone, as [(offset, frame_length,
    chunk_length, position)], position being the place in its stream the frame claims
    (index, offset, CRC-32 of the contents before it), None for a frame that claims none.

    Refuses a file that is not a whole stream (or whole concatenated streams) as the decoder
    would: no frame, a damaged header, a frame cut short, or an end without a last frame.
    Frames are numbered from 1 over the file, as the library's reasons count them.
    """
    size = fs.size(path)
    frames = []
    last = False
    at = 0
    with fs.open(path, "rb") as f:
        while at < size:
            number = len(frames) + 1
            f.seek(at)
            header = f.read(_native.FRAME_HEADER_SIZE)
            try:
                info = _native.peek_frame(header, number - 1)
            except ZarvinError as error:
                raise _located(error, path, number) from None
            if at + info.frame_length > size:
                raise TruncatedError("truncated", frame=number, path=path)
            if number == 1 and info.version >= 2:
                _check_place((0, 0, 0), info.position, number, path)
            frames.append((at, info.frame_length, info.chunk_length, info.position if info.version >= 2 else None))
            last = info.last
            at += info.frame_length
    if not frames:
        raise CorruptError("not a .zrv stream", path=path)
    if not last:
        raise TruncatedError("truncated", frame=len(frames), path=path)
    return frames


def _runs_of(path, frames, frames_per_run):
    runs = []
    for start in range(0, len(frames), frames_per_run):
        group = frames[start:start + frames_per_run]
        first_offset = group[0][0]
        end = group[-1][0] + group[-1][1]
        after = frames[start + frames_per_run] if start + frames_per_run < len(frames) else None
        runs.append(FrameRun(path, first_offset, end - first_offset, start + 1, len(group),
                             sum(frame[2] for frame in group), group[0][3] or (0, 0, 0),
                             after[3] if after is not None else None))
    return runs


def _check_positive(name, value):
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(f"{name} must be an int")
    if value < 1:
        raise ValueError(f"{name} must be at least 1, not {value}")


def frame_runs(urlpath, frames_per_partition=1, storage_options=None):
    """The runs of frames that read_zrv makes partitions of, found from the frame headers.

    Returns (fs, [FrameRun, ...]), files in the order fsspec lists them.
    """
    _check_positive("frames_per_partition", frames_per_partition)
    fs, _, paths = fsspec.get_fs_token_paths(urlpath, mode="rb", storage_options=storage_options)
    if not paths:
        raise FileNotFoundError(f"no file matches {urlpath!r}")
    runs = []
    for path in paths:
        runs.extend(_runs_of(path, _walk_frames(fs, path), frames_per_partition))
    return fs, runs


def _check_place(expected, claimed, number, path):
    """Refuses a frame whose claimed place is not where its stream has got to, with the
    decoder's reasons."""
    if claimed == expected:
        return
    if claimed[0] != expected[0]:
        what = "frame out of order"
    elif claimed[1] != expected[1]:
        what = "stream offset mismatch"
    else:
        what = "stream checksum mismatch"
    raise _located(CorruptError(f"{what} in frame {number}", frame=number), path)


def _decode_run(fs, run):
    """The decoded bytes of one run of frames, each frame checked against its checksum and
    its place: inside the run by the library, from the run's first claimed place; at the
    run's end against the place the next frame claims, so that split decoding checks the
    stream's order as decoding on one machine does."""
    with fs.open(run.path, "rb") as f:
        f.seek(run.offset)
        data = f.read(run.length)
    if len(data) != run.length:
        raise _located(TruncatedError("truncated", frame=run.first_frame), run.path)
    try:
        contents, end = _native.decode_frames(data, run.first_frame - 1, run.original_length)
    except ZarvinError as error:
        raise _located(error, run.path) from None
    if run.next_position is not None:
        _check_place(end, run.next_position, run.first_frame + run.frames, run.path)
    return contents


# Lines across partitions: a partition gives the lines that start in it. It skips the end
# of a line begun before it (when the byte before it is not a newline) and completes its
# own last line with the head of the partition after it, so that every line comes out
# once. Each partition waits only for its neighbours' small results; a line longer than
# the next partition is completed by reading on, frame by frame, on the worker.

def _head(block):
    """(bytes up to and including the first newline, whether there is one)."""
    end = block.find(b"\n")
    return (block, False) if end < 0 else (block[:end + 1], True)


def _ends_line(block):
    return block.endswith(b"\n")


def _read_on(fs, path, offset, frame):
    """The bytes from `offset` of the file up to and including the next newline (or the end)."""
    pieces = []
    with fs.open(path, "rb") as f:
        size = fs.size(path)
        while offset < size:
            f.seek(offset)
            try:
                info = _native.peek_frame(f.read(_native.FRAME_HEADER_SIZE), frame - 1)
                f.seek(offset)
                block = _native.decode_frames(f.read(info.frame_length), frame - 1, info.chunk_length)[0]
            except ZarvinError as error:
                raise _located(error, path) from None
            prefix, found = _head(block)
            pieces.append(prefix)
            if found:
                break
            offset += info.frame_length
            frame += 1
    return b"".join(pieces)


def _lines(block, starts_line, next_head, next_run, fs, encoding):
    data = block
    if not starts_line:
        first = data.find(b"\n")
        data = b"" if first < 0 else data[first + 1:]
    if data and not data.endswith(b"\n") and next_head is not None:
        prefix, found = next_head
        data += prefix
        if not found:
            data += _read_on(fs, next_run.path, next_run.offset + next_run.length,
                             next_run.first_frame + next_run.frames)
    if not data:
        return []
    lines = data.split(b"\n")
    result = [line + b"\n" for line in lines[:-1]]
    if lines[-1]:
        result.append(lines[-1])
    if encoding is not None:
        result = [line.decode(encoding) for line in result]
    return result


def _as_list(value):
    return [value]


def read_zrv(urlpath, frames_per_partition=1, lines=False, encoding=None, storage_options=None):
    """A Dask bag of the decoded contents of one or more ".zrv" files.

    The frames are found from their headers on the calling machine (a few bytes read per
    frame); each partition is a run of ``frames_per_partition`` frames of one file, read and
    decoded on a worker, its frames' checksums checked there. A damaged frame fails the
    computation with the ZarvinError of the worker that met it: its reason, ``frame`` (the
    frame's number in its file), ``path`` and ``worker``.

    lines=False: each partition holds one item, the run's decoded bytes.
    lines=True: items are lines (bytes, each ending in b"\\n" but perhaps the file's last;
    str when ``encoding`` is given), each line of every file exactly once, also when it
    crosses frames or partitions: a partition gives the lines that start in it.
    """
    import dask
    import dask.bag

    fs, runs = frame_runs(urlpath, frames_per_partition, storage_options)
    blocks = [dask.delayed(_decode_run, pure=True)(fs, run) for run in runs]
    if not lines:
        return dask.bag.from_delayed([dask.delayed(_as_list, pure=True)(block) for block in blocks])

    # Runs that decode to no bytes (empty frames) are passed over when looking for the
    # byte before a partition and the head after it; their lengths are in the headers.
    partitions = []
    for k, run in enumerate(runs):
        before = True
        for j in range(k - 1, -1, -1):
            if runs[j].path != run.path:
                break
            if runs[j].original_length:
                before = dask.delayed(_ends_line, pure=True)(blocks[j])
                break
        next_head, next_run = None, None
        for j in range(k + 1, len(runs)):
            if runs[j].path != run.path:
                break
            if runs[j].original_length:
                next_head, next_run = dask.delayed(_head, pure=True)(blocks[j]), runs[j]
                break
        partitions.append(dask.delayed(_lines, pure=True)(blocks[k], before, next_head, next_run, fs, encoding))
    return dask.bag.from_delayed(partitions)


class _Runner:
    """Submits work to a distributed client, or to local threads when there is none."""

    def __init__(self, client):
        if client is None:
            try:
                from distributed import default_client

                client = default_client()
            except (ImportError, ValueError):
                client = None
        self.client = client
        self._pool = None
        if client is None:
            self._pool = concurrent.futures.ThreadPoolExecutor()
            self.slots = self._pool._max_workers
        else:
            self.slots = max(1, sum(client.nthreads().values()))

    def submit(self, function, *args):
        if self.client is not None:
            # pure=False: every piece is its own task, even where two chunks hold equal bytes.
            return self.client.submit(function, *args, pure=False)
        return self._pool.submit(function, *args)

    def cancel(self, futures):
        for future in futures:
            future.cancel()

    def close(self):
        if self._pool is not None:
            self._pool.shutdown(wait=True, cancel_futures=True)


def _check_target(fs, path, overwrite):
    if not overwrite and fs.exists(path):
        raise FileExistsError(f"{path} exists (overwrite=True replaces it)")


def _write_in_order(fs, path, runner, count, start, finish=None):
    """Writes the results of start(i) for i in 0..count-1 to `path`, in order, each passed
    through finish(i, result) first when it is given.

    At most twice the cluster's threads of pieces are in flight at once, so neither the
    workers nor this process hold more than that, whatever the file's length. The bytes go
    to a hidden file beside `path`, renamed onto it once complete; after a failure nothing
    is left.
    """
    parent, _, name = path.rpartition("/")
    temporary = f"{parent}/.{name}.{uuid.uuid4().hex}.part" if parent else f".{name}.{uuid.uuid4().hex}.part"
    window = 2 * runner.slots
    pending = {}
    done = False
    try:
        with fs.open(temporary, "wb") as out:
            submitted = 0
            for i in range(count):
                while submitted < count and submitted < i + window:
                    pending[submitted] = start(submitted)
                    submitted += 1
                piece = pending.pop(i).result()
                if finish is not None:
                    piece = finish(i, piece)
                out.write(piece)
                del piece
        fs.mv(temporary, path)
        done = True
    finally:
        if not done:
            runner.cancel(pending.values())
            try:
                fs.rm(temporary)
            except FileNotFoundError:
                pass
        runner.close()


class _Placer:
    """Places the frames of the pieces of one stream, in order: each piece's frames, encoded
    on a worker before their place was known, get their index, offset and the CRC-32 of the
    contents before them, and the final piece's last frame ends the stream."""

    def __init__(self, count):
        self.count = count
        self.position = (0, 0, 0)

    def __call__(self, i, frames):
        placed, self.position = _native.place_frames(frames, self.position, i == self.count - 1)
        return placed


def _read_range(fs, path, offset, length):
    with fs.open(path, "rb") as f:
        f.seek(offset)
        data = f.read(length)
    if len(data) != length:
        raise OSError(f"{path}: changed while it was read (expected {length} bytes at {offset})")
    return data


def _encode_chunk(fs, path, index, offset, length, last, level, chunk_length):
    # The CRC-32 of the contents before the chunk is not known here: the frame is placed
    # when written.
    # A bytearray, which the placing changes in place.
    chunk = _read_range(fs, path, offset, length)
    return bytearray(_native.encode_frame(chunk, (index, offset, 0), last, level, chunk_length))


def compress_file(src, dst, client=None, level=None, overwrite=False, storage_options=None, chunk_length=None):
    """Compresses the file `src` into the ".zrv" file `dst` on the cluster's workers.

    Each task reads one chunk of `src` (each byte is read once) and encodes it as the frame
    it is in the stream; the frames are placed here, in order (each frame's header holds the
    CRC-32 of the contents before it, which the frames before it give), so `dst` holds byte
    for byte what ``zarvin.compress`` (and the zarvin tool) writes for the same level and
    ``chunk_length`` (None: the writer's at that level, 32 MiB from level 2 on; a task's
    share of the work). The
    pieces are written through a hidden file renamed onto `dst` when complete: a failure
    leaves no `dst` and no partial file. `dst` is refused when it exists, unless
    ``overwrite``. Workers must see `src` (a shared or object store). Returns the
    compressed length.
    """
    fs_in, path_in = fsspec.core.url_to_fs(src, **(storage_options or {}))
    fs_out, path_out = fsspec.core.url_to_fs(dst, **(storage_options or {}))
    _check_target(fs_out, path_out, overwrite)
    size = fs_in.size(path_in)
    chunk = _native.chunk_length(chunk_length, level)
    count = max(1, math.ceil(size / chunk))
    runner = _Runner(client)

    def start(i):
        return runner.submit(_encode_chunk, fs_in, path_in, i, i * chunk, min(chunk, size - i * chunk),
                             i == count - 1, level, chunk_length)

    _write_in_order(fs_out, path_out, runner, count, start, _Placer(count))
    return fs_out.size(path_out)


def decompress_file(src, dst, client=None, frames_per_task=1, overwrite=False, storage_options=None):
    """Restores the ".zrv" file `src` into `dst` on the cluster's workers.

    The frames are found from their headers here; each task decodes a run of
    ``frames_per_task`` frames, each checked against its checksum. The pieces are written in
    order through a hidden file renamed onto `dst` when complete: a damaged frame fails the
    call with the worker's ZarvinError (reason, frame number, path, worker) and leaves no
    `dst`. Returns the restored length.
    """
    fs_out, path_out = fsspec.core.url_to_fs(dst, **(storage_options or {}))
    _check_target(fs_out, path_out, overwrite)
    fs_in, runs = frame_runs(src, frames_per_task, storage_options)
    runner = _Runner(client)
    _write_in_order(fs_out, path_out, runner, len(runs),
                    lambda i: runner.submit(_decode_run, fs_in, runs[i]))
    return sum(run.original_length for run in runs)


def _compress_partition(items, level, chunk_length, encoding):
    data = b"".join(item if isinstance(item, (bytes, bytearray, memoryview)) else item.encode(encoding)
                    for item in items)
    return _native.compress(data, level=level, chunk_length=chunk_length)


def to_zrv(bag, path, level=None, encoding="utf-8", client=None, overwrite=False, storage_options=None,
           chunk_length=None):
    """Writes a Dask bag to the ".zrv" file `path` as one stream, its partitions in order.

    Items are bytes, or str encoded with ``encoding``, written as they are (lines keep their
    own newlines). Each partition is computed once and compressed on a worker into frames
    (one per ``chunk_length`` bytes of it; None: the writer's at that level); the frames are
    placed here, in order, as frames of one stream (so a partition lost, doubled or moved is
    refused by every reader), and the last partition's last frame ends it. zarvin.open, decompress, the zarvin tool and read_zrv
    read it back. Written through a hidden file renamed onto `path` when complete. Returns
    the compressed length.
    """
    import dask

    _native.chunk_length(chunk_length, level)   # refused here, before any work, when out of range
    fs, path = fsspec.core.url_to_fs(path, **(storage_options or {}))
    _check_target(fs, path, overwrite)
    pieces = [dask.delayed(_compress_partition, pure=True)(part, level, chunk_length, encoding) for part in bag.to_delayed()]
    if not pieces:   # no partition: the stream of no contents
        pieces = [dask.delayed(_compress_partition, pure=True)([], level, chunk_length, encoding)]
    runner = _Runner(client)
    if runner.client is not None:
        start = lambda i: runner.client.compute(pieces[i])
    else:
        start = lambda i: runner.submit(functools.partial(pieces[i].compute, scheduler="sync"))
    _write_in_order(fs, path, runner, len(pieces), start, _Placer(len(pieces)))
    return fs.size(path)
