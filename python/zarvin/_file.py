"""zarvin.open and ZarvinFile: ".zrv" streams as binary or text file objects."""

import builtins
import io
import os

from . import _native

# Compressed bytes asked of the underlying file at a time when reading.
_READ_SIZE = 256 * 1024
# Decompressed bytes handed to io.BufferedReader per raw read.
_BUFFER_SIZE = 256 * 1024

_READ, _WRITE = 1, 2


class _DecompressReader(io.RawIOBase):
    """The raw reader under ZarvinFile: decoded bytes from compressed ones, a piece at a time.

    Memory is bounded by the decompressor's (one frame and its chunk) and _READ_SIZE,
    whatever the stream's length.
    """

    def __init__(self, fp, threads):
        self._fp = fp
        self._threads = threads
        self._start = fp.tell() if _seekable(fp) else None
        self._decompressor = _native.ZarvinDecompressor(threads=threads)
        self._pos = 0      # decoded bytes given out so far
        self._size = -1    # the stream's decoded length, once the end was reached
        self._ended = False  # the file has no more bytes
        self._eof = False

    def readable(self):
        return True

    def seekable(self):
        # Forward always (by decoding); backward only over a seekable file.
        return True

    def readinto(self, b):
        with memoryview(b) as view, view.cast("B") as byte_view:
            data = self.read(len(byte_view))
            byte_view[: len(data)] = data
        return len(data)

    def read(self, size=-1):
        if size is None or size < 0:
            return self.readall()
        if size == 0 or self._eof:
            return b""
        while True:
            raw = b""
            if self._decompressor.needs_input and not self._ended:
                raw = self._fp.read(_READ_SIZE)
                if not raw:
                    # Refuses a stream cut short, or no stream at all, instead of a quiet end;
                    # what the last frames gave is still to come.
                    self._decompressor.end()
                    self._ended = True
            data = self._decompressor.decompress(raw, size)
            if data:
                self._pos += len(data)
                return data
            if self._ended and self._decompressor.needs_input:
                self._eof = True
                self._size = self._pos
                return b""

    def readall(self):
        pieces = []
        while True:
            data = self.read(_BUFFER_SIZE * 4)
            if not data:
                return b"".join(pieces)
            pieces.append(data)

    def tell(self):
        return self._pos

    def _rewind(self):
        self._fp.seek(self._start)
        self._decompressor = _native.ZarvinDecompressor(threads=self._threads)
        self._pos = 0
        self._ended = False
        self._eof = False

    def seek(self, offset, whence=io.SEEK_SET):
        if whence == io.SEEK_CUR:
            offset += self._pos
        elif whence == io.SEEK_END:
            if self._size < 0:
                while self.read(_BUFFER_SIZE * 4):
                    pass
            offset += self._size
        elif whence != io.SEEK_SET:
            raise ValueError(f"invalid whence ({whence!r}, should be 0, 1 or 2)")
        if offset < 0:
            raise ValueError(f"negative seek position {offset}")
        if offset < self._pos:
            if self._start is None:
                raise io.UnsupportedOperation("seeking backwards needs a seekable file")
            self._rewind()
        while self._pos < offset:
            if not self.read(min(offset - self._pos, _BUFFER_SIZE * 4)):
                break
        return self._pos


def _seekable(fp):
    try:
        return fp.seekable()
    except AttributeError:
        return False


class ZarvinFile(io.BufferedIOBase):
    """A ".zrv" stream as a binary file object, in the manner of gzip.GzipFile.

    ``file`` is a path (str, bytes or os.PathLike), opened and closed here, or a binary file
    object, which is used as it is and left open. ``mode`` is "rb", "wb", "ab" or "xb" (the
    "b" may be left out). Writing appends a new stream to what the file holds ("ab"), and
    concatenated streams read back as one. ``level``, ``threads`` and ``chunk_length`` (None:
    the library's defaults, the same bytes as the zarvin tool writes; chunk_length the input
    bytes per frame, a multiple of 64 KiB up to 32 MiB) apply to writing; ``threads`` also to
    reading.

    Memory stays bounded whatever the stream's length: one chunk being compressed, or one
    frame being decoded. Reading refuses a damaged or truncated stream with a ZarvinError and
    gives out no byte of a frame before that frame's checksum matched. Seeking is forward
    (by decoding), or backward when the file can seek (by decoding again from the start).

    flush() hands the underlying file every frame completed so far; a frame in progress is
    written when it fills or at close(), so the bytes are those of a single compress() call.
    flush_frame() ends the frame in progress early, so that a reader sees everything
    written so far (at some cost in size).
    """

    def __init__(self, file, mode="rb", *, level=None, threads=None, chunk_length=None):
        mode = mode.replace("b", "")
        if mode not in ("r", "w", "a", "x"):
            raise ValueError(f"invalid mode: {mode!r} (should be 'rb', 'wb', 'ab' or 'xb')")
        if mode == "r" and level is not None:
            raise ValueError("level applies to writing only")
        if mode == "r" and chunk_length is not None:
            raise ValueError("chunk_length applies to writing only")
        # The compressor first: a refused option leaves no file behind.
        compressor = (_native.ZarvinCompressor(level=level, threads=threads, chunk_length=chunk_length)
                      if mode != "r" else None)
        self._owned = None
        if isinstance(file, (str, bytes, os.PathLike)):
            self._owned = builtins.open(file, mode + "b")
            fp = self._owned
            self.name = os.fsdecode(file)
        elif hasattr(file, "read" if mode == "r" else "write"):
            fp = file
            self.name = getattr(fp, "name", "")
        else:
            raise TypeError("file must be a path or a binary file object")
        self._fp = fp
        try:
            if mode == "r":
                self._mode = _READ
                self._raw = _DecompressReader(fp, threads)
                self._buffer = io.BufferedReader(self._raw, buffer_size=_BUFFER_SIZE)
            else:
                self._mode = _WRITE
                self._compressor = compressor
                self._pos = 0
        except BaseException:
            if self._owned is not None:
                self._owned.close()
            raise

    @property
    def mode(self):
        return "rb" if self._mode == _READ else "wb"

    @property
    def closed(self):
        return self._fp is None

    def _check_open(self):
        if self._fp is None:
            raise ValueError("I/O operation on closed file")

    def _check_mode(self, mode):
        self._check_open()
        if self._mode != mode:
            what = "read" if mode == _READ else "write"
            raise io.UnsupportedOperation(f"{what}() on a file opened for {'writing' if mode == _READ else 'reading'}")

    def readable(self):
        self._check_open()
        return self._mode == _READ

    def writable(self):
        self._check_open()
        return self._mode == _WRITE

    def seekable(self):
        self._check_open()
        return self._mode == _READ

    def fileno(self):
        self._check_open()
        return self._fp.fileno()

    def read(self, size=-1):
        self._check_mode(_READ)
        return self._buffer.read(size)

    def read1(self, size=-1):
        self._check_mode(_READ)
        if size is None or size < 0:
            size = _BUFFER_SIZE
        return self._buffer.read1(size)

    def readinto(self, b):
        self._check_mode(_READ)
        return self._buffer.readinto(b)

    def readinto1(self, b):
        self._check_mode(_READ)
        return self._buffer.readinto1(b)

    def peek(self, size=0):
        self._check_mode(_READ)
        return self._buffer.peek(size)

    def readline(self, size=-1):
        self._check_mode(_READ)
        return self._buffer.readline(size)

    def write(self, data):
        self._check_mode(_WRITE)
        if isinstance(data, (bytes, bytearray)):
            length = len(data)
        else:
            data = memoryview(data)
            length = data.nbytes
        if length:
            out = self._compressor.compress(data)
            if out:
                self._fp.write(out)
            self._pos += length
        return length

    def flush(self):
        self._check_open()
        if self._mode == _WRITE:
            self._fp.flush()

    def flush_frame(self):
        """Ends the frame in progress, so that everything written so far can be read back."""
        self._check_mode(_WRITE)
        self._fp.write(self._compressor.flush(_native.FLUSH_FRAME))
        self._fp.flush()

    def tell(self):
        self._check_open()
        return self._buffer.tell() if self._mode == _READ else self._pos

    def seek(self, offset, whence=io.SEEK_SET):
        self._check_mode(_READ)
        return self._buffer.seek(offset, whence)

    def rewind(self):
        self.seek(0)

    def close(self):
        fp = self._fp
        if fp is None:
            return
        try:
            if self._mode == _WRITE:
                fp.write(self._compressor.flush(_native.FLUSH_FINISH))
                fp.flush()
            else:
                self._buffer.close()
        finally:
            self._fp = None
            if self._owned is not None:
                owned, self._owned = self._owned, None
                owned.close()

    def __iter__(self):
        self._check_mode(_READ)
        return iter(self._buffer)

    def __repr__(self):
        return f"<zarvin {self.name!r} {self.mode}>" if self.name else f"<zarvin {self.mode}>"


def open(file, mode="rb", *, level=None, threads=None, chunk_length=None, encoding=None, errors=None, newline=None):
    """Opens a ".zrv" stream for reading or writing, as gzip.open does.

    ``mode``: "rb", "wb", "ab", "xb" (binary, a ZarvinFile) or "rt", "wt", "at", "xt" (text,
    an io.TextIOWrapper over one, with ``encoding``, ``errors`` and ``newline``). ``file`` is a
    path or a binary file object. ``level``, ``threads`` and ``chunk_length``: see ZarvinFile.
    """
    if "t" in mode:
        if "b" in mode:
            raise ValueError(f"invalid mode: {mode!r}")
    else:
        if encoding is not None:
            raise ValueError("encoding applies to text mode only")
        if errors is not None:
            raise ValueError("errors applies to text mode only")
        if newline is not None:
            raise ValueError("newline applies to text mode only")
    binary = ZarvinFile(file, mode.replace("t", ""), level=level, threads=threads, chunk_length=chunk_length)
    if "t" in mode:
        return io.TextIOWrapper(binary, io.text_encoding(encoding), errors, newline)
    return binary
