"""zarvin.list: the frames and segments of a ".zrv" stream, from headers and tables alone."""

import builtins
import collections
import dataclasses
import os
import threading

from . import _native
from ._errors import ZarvinError


@dataclasses.dataclass(frozen=True)
class SegmentEntry:
    offset: int            # in its chunk
    original_length: int
    stored_length: int     # its payload's bytes
    kind: str              # how it is stored: "plain" (a coder alone), "transformed" (a
                           # transform before its coder), "stored" (its own bytes) or "formula"
    transform: str         # the transform its descriptor names ("none", "lane-delta", ...)
    stride: int            # the transform's stride (1 where it takes none)
    coder: str             # "stored", "deflate", "zstd", "zstd-linked" (zstd against the
                           # segment before it in its frame)


@dataclasses.dataclass(frozen=True)
class FrameEntry:
    """One frame: its number (from 1 over the file, as reasons count), where it sits, its
    lengths and its segments."""

    number: int
    offset: int            # in the file
    stored_length: int     # the whole frame's bytes
    original_length: int   # its chunk's bytes
    last: bool             # ends its stream
    segments: tuple


@dataclasses.dataclass(frozen=True)
class StreamListing:
    frames: tuple
    compressed_length: int
    original_length: int

    @property
    def streams(self):
        """Concatenated streams: the frames that end one."""
        return sum(1 for frame in self.frames if frame.last)

    @property
    def ratio(self):
        """original / compressed, as the zarvin tool prints it (0 for no contents)."""
        return self.original_length / self.compressed_length if self.original_length else 0.0

    def kinds(self):
        """{kind: (segments, original bytes, stored bytes)}, in order of first appearance."""
        totals = collections.OrderedDict()
        for frame in self.frames:
            for segment in frame.segments:
                count, original, stored = totals.get(segment.kind, (0, 0, 0))
                totals[segment.kind] = (count + 1, original + segment.original_length, stored + segment.stored_length)
        return dict(totals)

    def map(self, width=64):
        """The segments' kinds along the contents, one letter per cell (the kind's initial),
        each cell of original_length / width bytes marked by the kind that covers most of it;
        one letter per segment when there are no more than `width`."""
        segments = [segment for frame in self.frames for segment in frame.segments]
        if not segments or width <= 0:
            return ""
        if len(segments) <= width:
            return "".join(segment.kind[0] for segment in segments)
        cells = [collections.Counter() for _ in range(width)]
        total = self.original_length
        at = 0
        for segment in segments:
            start, end = at, at + segment.original_length
            while start < end:
                cell = min(width - 1, start * width // total)
                stop = end if cell == width - 1 else min(end, (cell + 1) * total // width)
                if stop <= start:
                    stop = start + 1
                cells[cell][segment.kind] += stop - start
                start = stop
            at = end
        return "".join(cell.most_common(1)[0][0][0] if cell else " " for cell in cells)


def list(file):
    """The frames of the ".zrv" stream in `file` (a path or a binary file object), read
    frame by frame (headers and segment tables; nothing decoded). Refuses a file that is
    not whole streams with the reasons the decoder gives (CorruptError, TruncatedError, ...)."""
    if isinstance(file, (str, bytes, os.PathLike)):
        with builtins.open(file, "rb", buffering=0) as f:
            return _list(lambda visit: _native.list_fd(f.fileno(), visit))
    return _list(lambda visit: _list_object(file, visit))


def _list(walk):
    frames = []
    offset = 0

    def visit(number, last, original_length, stored_length, segments):
        nonlocal offset
        frames.append(FrameEntry(number, offset, stored_length, original_length, last,
                                 tuple(SegmentEntry(*segment) for segment in segments)))
        offset += stored_length

    walk(visit)
    return StreamListing(tuple(frames), offset, sum(frame.original_length for frame in frames))


def _list_object(file, visit):
    """Lists what a file object gives, from where it stands: the library reads a pipe that
    a thread fills from the object, a piece at a time, so memory stays flat. An exception of
    the object's read is raised in place of the refusal its missing bytes cause."""
    read_end, write_end = os.pipe()
    failure = []

    def feed():
        try:
            with builtins.open(write_end, "wb", buffering=0, closefd=True) as pipe:
                while True:
                    piece = file.read(_PIPE_PIECE)
                    if not piece:
                        return
                    pipe.write(piece)
        except BrokenPipeError:
            pass   # the listing stopped before the end: a refusal, raised by the caller
        except BaseException as error:   # noqa: B036 - handed to the listing's thread
            failure.append(error)

    feeder = threading.Thread(target=feed, name="zarvin-list-feed", daemon=True)
    feeder.start()
    try:
        try:
            _native.list_fd(read_end, visit)
        finally:
            os.close(read_end)   # a feeder still writing gets a broken pipe and stops
            feeder.join()
    except ZarvinError:
        if failure:
            raise failure[0] from None
        raise
    if failure:
        raise failure[0]


_PIPE_PIECE = 1 << 20
