"""zarvin: lossless compression into ".zrv" streams, the format of the zarvin tool.

    zarvin.compress(data, level=None, threads=None, chunk_length=None) -> bytes
    zarvin.decompress(data, max_output=None, threads=None) -> bytes
    zarvin.open(file, mode="rb", ...)        a file object, as gzip.open gives
    zarvin.ZarvinCompressor / ZarvinDecompressor   push use, as zlib.compressobj gives
    zarvin.list(file)                        the frames of a stream, from their headers
    zarvin.dask                              the same on a Dask cluster (import it apart)

Data is anything with the buffer protocol (bytes, bytearray, memoryview, numpy arrays).
The calls release the GIL while they work. Failures of the data raise ZarvinError
(CorruptError, TruncatedError, UnsupportedError, OutputLimitError) with the library's
reason; invalid arguments raise ValueError or TypeError. Importing zarvin registers the
"zrv" compression with fsspec when fsspec is installed.
"""

from . import _native
from ._errors import CorruptError, OutputLimitError, TruncatedError, UnsupportedError, ZarvinError
from ._file import ZarvinFile, open
from ._listing import FrameEntry, SegmentEntry, StreamListing, list
from ._native import (
    CHUNK_LENGTH_UNIT,
    DEFAULT_LEVEL,
    FLUSH_FINISH,
    FLUSH_FRAME,
    MAX_CHUNK_LENGTH,
    MAX_LEVEL,
    MIN_LEVEL,
    ZarvinCompressor,
    ZarvinDecompressor,
    compress,
    content_size,
    decompress,
)

__version__ = _native.version()

__all__ = [
    "compress", "decompress", "content_size", "open", "list", "ZarvinFile", "ZarvinCompressor",
    "ZarvinDecompressor", "ZarvinError", "CorruptError", "TruncatedError", "UnsupportedError",
    "OutputLimitError", "FrameEntry", "SegmentEntry", "StreamListing", "FLUSH_FRAME", "FLUSH_FINISH", "MIN_LEVEL",
    "MAX_LEVEL", "DEFAULT_LEVEL", "CHUNK_LENGTH_UNIT", "MAX_CHUNK_LENGTH",
]

from . import _fsspec  # noqa: E402

_fsspec.register()
