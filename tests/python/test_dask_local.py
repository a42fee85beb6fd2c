"""zarvin.dask without any distributed client: the work runs on local threads."""

import pytest

import zarvin
import zarvin.dask as zdask
from conftest import text_bytes


@pytest.mark.parametrize("length", [0, 300_000])
def test_whole_file_calls_run_on_local_threads(tmp_path, length):
    data = text_bytes(length)
    source = tmp_path / "data.txt"
    source.write_bytes(data)
    compressed = tmp_path / "data.txt.zrv"
    assert zdask.compress_file(str(source), str(compressed)) == compressed.stat().st_size
    assert compressed.read_bytes() == zarvin.compress(data)
    restored = tmp_path / "restored.txt"
    assert zdask.decompress_file(str(compressed), str(restored)) == len(data)
    assert restored.read_bytes() == data
