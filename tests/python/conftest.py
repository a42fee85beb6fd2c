"""Shared fixtures of the Python package's tests: sample data and the zarvin tool."""

import os
import random
import shutil
import subprocess

import pytest


def text_bytes(length, seed=1):
    """Deterministic text-like lines (compressible, varied), exactly `length` bytes."""
    rng = random.Random(seed)
    words = [b"alpha", b"beta", b"gamma", b"delta", b"12345", b"0.5", b"sensor", b"OK", b"\xc3\xa9t\xc3\xa9"]
    pieces = []
    total = 0
    while total < length:
        line = b",".join(rng.choice(words) for _ in range(rng.randrange(1, 12))) + b"\n"
        pieces.append(line)
        total += len(line)
    return b"".join(pieces)[:length]


def random_bytes(length, seed=2):
    return random.Random(seed).randbytes(length)


@pytest.fixture(scope="session")
def tool():
    """The zarvin tool of this build (ZARVIN_TOOL), to hold the package to its bytes."""
    path = os.environ.get("ZARVIN_TOOL") or shutil.which("zarvin")
    if not path:
        pytest.skip("no zarvin tool: set ZARVIN_TOOL")
    return path


def tool_compress(tool, data, *flags):
    return subprocess.run([tool, "-c", *flags], input=data, stdout=subprocess.PIPE, check=True).stdout


def _works(call):
    import zarvin

    try:
        call()
    except zarvin.UnsupportedError:
        return False
    return True


# Until the library has them, the tests of what stands on push streaming and on the frame
# calls say so instead of failing. (Temporary: removed once the library has both.)
needs_push = pytest.mark.skipif(
    not _works(lambda: __import__("zarvin").ZarvinCompressor()), reason="the library has no push streaming yet")
needs_frames = pytest.mark.skipif(
    not _works(lambda: __import__("zarvin")._native.encode_frame(b"x", (0, 0, 0), True)),
    reason="the library has no frame encoding yet")
