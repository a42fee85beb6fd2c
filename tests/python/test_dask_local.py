"""zarvin.dask without any distributed client: the work runs on local threads."""

import zarvin
import zarvin.dask as zdask
from conftest import needs_frames, text_bytes

pytestmark = needs_frames


def test_whole_file_calls_run_on_local_threads(tmp_path):
    data = text_bytes(300_000)
    source = tmp_path / "data.txt"
    source.write_bytes(data)
    compressed = tmp_path / "data.txt.zrv"
    zdask.compress_file(str(source), str(compressed))
    assert compressed.read_bytes() == zarvin.compress(data)
    restored = tmp_path / "restored.txt"
    assert zdask.decompress_file(str(compressed), str(restored)) == len(data)
    assert restored.read_bytes() == data
