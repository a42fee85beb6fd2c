"""The "zrv" compression registered with fsspec by importing zarvin."""

import fsspec
import pytest

import zarvin
from conftest import text_bytes

CSV = "id,value\n" + "".join(f"{i},{i * 0.25}\n" for i in range(5000))


@pytest.mark.parametrize("compression", ["infer", "zrv"])
def test_fsspec_writes_and_reads_zrv(tmp_path, compression):
    path = str(tmp_path / "table.csv.zrv")
    with fsspec.open(path, "wt", compression=compression) as f:
        f.write(CSV)
    with open(path, "rb") as f:
        assert zarvin.decompress(f.read()).decode() == CSV
    with fsspec.open(path, "rt", compression=compression) as f:
        assert f.read() == CSV


def test_fsspec_binary_on_another_filesystem():
    data = text_bytes(100_000)
    with fsspec.open("memory://zarvin-test/blob.zrv", "wb", compression="infer") as f:
        f.write(data)
    with fsspec.open("memory://zarvin-test/blob.zrv", "rb") as f:
        assert zarvin.decompress(f.read()) == data
    with fsspec.open("memory://zarvin-test/blob.zrv", "rb", compression="infer") as f:
        assert f.read() == data
