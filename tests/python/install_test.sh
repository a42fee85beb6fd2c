#!/usr/bin/env bash
# The documented install: the python component of a build tree into a new virtual
# environment of the interpreter it was built for, then used from outside the tree.
#   install_test.sh BUILD_DIR PYTHON
set -euo pipefail
build=$1 python=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" -m venv --system-site-packages --without-pip "$work/venv"
cmake --install "$build" --component python --prefix "$work/venv" >"$work/install.log"
cd "$work"
"$work/venv/bin/python" - <<'PY'
import zarvin, zarvin.dask
assert zarvin.__file__.startswith(__import__("sys").prefix), zarvin.__file__
data = b"installed and working\n" * 1000
assert zarvin.decompress(zarvin.compress(data)) == data
print("installed zarvin", zarvin.__version__, "at", zarvin.__file__)
PY
