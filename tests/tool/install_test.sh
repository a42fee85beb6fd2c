#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and builds a small program against it,
# once with find_package(zarvin) and once with pkg-config (when pkg-config is there);
# both must run and restore their data. Also checks that the tool and its man page were
# installed.
# Usage: install_test.sh BUILD_DIR CONSUMER_SOURCE_DIR CXX "CXX_FLAGS"
set -euo pipefail
build=$1
consumer=$2
cxx=$3
flags=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for f in bin/zarvin bin/unzarvin bin/zarvincat share/man/man1/zarvin.1 include/zarvin/engine/stream.h include/zarvin/common/status.h; do
  [ -e "$prefix/$f" ] || { echo "FAIL: $f not installed" >&2; exit 1; }
done
"$prefix/bin/zarvin" -V >/dev/null
printf 'x' | "$prefix/bin/zarvin" | "$prefix/bin/zarvincat" | grep -qx x || { echo "FAIL: zarvincat" >&2; exit 1; }

cmake -S "$consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/configure.log" ||
  { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/cmake-build" >"$work/build.log" || { cat "$work/build.log" >&2; exit 1; }
[ "$("$work/cmake-build/consumer")" = ok ] || { echo "FAIL: the find_package consumer" >&2; exit 1; }

if command -v pkg-config >/dev/null 2>&1; then
  pc=$(find "$prefix" -name zarvin.pc -path '*/pkgconfig/*' | head -n 1)
  [ -n "$pc" ] || { echo "FAIL: zarvin.pc not installed" >&2; exit 1; }
  export PKG_CONFIG_PATH
  PKG_CONFIG_PATH=$(dirname "$pc")
  # shellcheck disable=SC2046,SC2086
  "$cxx" -std=c++20 $flags $(pkg-config --cflags zarvin) "$consumer/consumer.cpp" -o "$work/pc-consumer" \
    $(pkg-config --libs zarvin)
  [ "$("$work/pc-consumer")" = ok ] || { echo "FAIL: the pkg-config consumer" >&2; exit 1; }
fi
echo "installed package works"
