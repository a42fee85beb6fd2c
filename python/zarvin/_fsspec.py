"""The "zrv" compression of fsspec: fsspec.open(..., compression="zrv" or "infer")."""


def _open(infile, mode="rb", **kwargs):
    from ._file import ZarvinFile

    return ZarvinFile(infile, mode.replace("t", ""), **kwargs)


def register():
    """Registers "zrv" (files ending in .zrv) with fsspec, when fsspec is installed."""
    try:
        import fsspec.compression
    except ImportError:
        return False
    fsspec.compression.register_compression("zrv", _open, "zrv", force=True)
    return True
