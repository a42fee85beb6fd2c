"""zarvin.list: the frames of a ".zrv" stream, from their headers alone."""

import builtins
import dataclasses
import os

from . import _native
from ._errors import CorruptError, TruncatedError, ZarvinError


@dataclasses.dataclass(frozen=True)
class FrameEntry:
    """One frame: its number (from 1, as reasons count), where it sits and its lengths."""

    number: int
    offset: int            # in the file
    stored_length: int     # the whole frame's bytes
    original_length: int   # its chunk's bytes
    last: bool             # ends its stream


@dataclasses.dataclass(frozen=True)
class StreamListing:
    frames: tuple
    compressed_length: int
    original_length: int
    streams: int           # concatenated streams (frames marked last)

    @property
    def ratio(self):
        """original / compressed, as the zarvin tool prints it."""
        return self.original_length / self.compressed_length if self.compressed_length else 0.0


def list(file):
    """The frames of the ".zrv" stream in `file` (a path or a binary file object), found by
    stepping from header to header (a few bytes read per frame, nothing decoded). Refuses a
    file that is not whole streams with the reasons the decoder gives."""
    if isinstance(file, (str, bytes, os.PathLike)):
        with builtins.open(file, "rb") as f:
            return _list(f)
    return _list(file)


def _list(f):
    frames = []
    offset = 0
    last = True
    while True:
        f.seek(offset)
        header = f.read(_native.FRAME_HEADER_SIZE)
        if not header and frames:
            break
        try:
            info = _native.peek_frame(header, len(frames))
        except ZarvinError as error:
            error.frame = error.frame or len(frames) + 1
            raise
        f.seek(offset + info.frame_length - 1)
        if len(f.read(1)) != 1:
            raise TruncatedError("truncated", frame=len(frames) + 1)
        frames.append(FrameEntry(len(frames) + 1, offset, info.frame_length, info.chunk_length, info.last))
        offset += info.frame_length
        last = info.last
    if not last:
        raise TruncatedError("truncated", frame=len(frames))
    if not frames:
        raise CorruptError("not a .zrv stream")
    return StreamListing(tuple(frames), offset, sum(frame.original_length for frame in frames),
                         sum(1 for frame in frames if frame.last))
