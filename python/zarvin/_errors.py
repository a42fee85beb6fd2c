"""The exceptions of the zarvin package: each carries the library's reason."""

import re


class ZarvinError(Exception):
    """A failure reported by the zarvin library.

    ``reason`` is the library's text ("checksum mismatch in frame 3"); ``frame`` the number
    of the frame at fault when one is known; ``path`` and ``worker`` say which file and which
    Dask worker met it when the failure comes from the zarvin.dask functions.
    """

    def __init__(self, reason, *, frame=None, path=None, worker=None):
        super().__init__(reason)
        self.reason = reason
        self.frame = frame
        self.path = path
        self.worker = worker

    def __str__(self):
        text = self.reason if self.path is None else f"{self.path}: {self.reason}"
        if self.worker is not None:
            text += f" (on worker {self.worker})"
        return text

    def __reduce__(self):
        # Keeps the attributes across pickling, as Dask does between processes.
        return (_rebuild, (type(self), self.reason, self.__dict__))


def _rebuild(cls, reason, attributes):
    error = cls(reason)
    error.__dict__.update(attributes)
    return error


class CorruptError(ZarvinError):
    """The bytes are not a ".zrv" stream, or a frame of it is damaged."""


class TruncatedError(ZarvinError):
    """The stream ends before its last frame is complete."""


class UnsupportedError(ZarvinError):
    """The stream uses a version or flag this library does not know."""


class OutputLimitError(ZarvinError):
    """The stream restores to more bytes than the caller allowed (or than the format allows)."""


_FRAME_NUMBER = re.compile(r"\bframe (\d+)")
_CLASSES = {
    "corrupt": CorruptError,
    "truncated": TruncatedError,
    "unsupported": UnsupportedError,
    "too large": OutputLimitError,
}


def _from_library(code_name, reason):
    """The exception for a refusal of the library (its code's name and its reason)."""
    if code_name == "invalid argument":
        return ValueError(reason)
    if code_name == "out of memory":
        return MemoryError(reason)
    if code_name == "i/o error":
        return OSError(reason)
    error = _CLASSES.get(code_name, ZarvinError)(reason)
    match = _FRAME_NUMBER.search(reason)
    if match:
        error.frame = int(match.group(1))
    return error


# Shown as zarvin.CorruptError, ... in tracebacks: the names users import.
for _class in (ZarvinError, CorruptError, TruncatedError, UnsupportedError, OutputLimitError):
    _class.__module__ = "zarvin"
del _class
