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


# The format's segment length: round trips cut across segments as well as frames.
SEGMENT = 8 << 20

# The shortest chunk length a writer takes: streams of many frames from small inputs.
SMALL_CHUNK = 64 << 10   # zarvin.CHUNK_LENGTH_UNIT


def long_text(length, seed=1):
    """`length` bytes of text-like lines, from a 1 MiB sample turned a little every MiB."""
    block = text_bytes(1 << 20, seed)
    pieces = [block[i % 89:] + block[:i % 89] for i in range(length // len(block) + 1)]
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

