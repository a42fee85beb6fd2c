#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and builds the examples (examples/) as a
# user would: through find_package(zarvin) and through pkg-config, against the shared and
# the static library (the static one from a copy of the prefix, moved elsewhere, that holds
# no shared library: both packages must be relocatable). Every example must run and
# restore its data. Also checks what the install holds: the tool and its man page, the two
# public headers and no other, the versioned soname, and that the libraries define no
# global name but the C interface's.
# Usage: install_test.sh BUILD_DIR EXAMPLES_DIR CC CXX "FLAGS"
set -euo pipefail
build=$1
examples=$2
cc=$3
cxx=$4
flags=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for f in bin/zarvin bin/unzarvin bin/zarvincat share/man/man1/zarvin.1 include/zarvin/zarvin.h include/zarvin/zarvin.hpp; do
  [ -e "$prefix/$f" ] || fail "$f not installed"
done
"$prefix/bin/zarvin" -V >/dev/null
printf 'x' | "$prefix/bin/zarvin" | "$prefix/bin/zarvincat" | grep -qx x || fail "zarvincat does not restore"
headers=$(cd "$prefix/include" && find . -type f | sort | tr '\n' ' ')
[ "$headers" = "./zarvin/zarvin.h ./zarvin/zarvin.hpp " ] || fail "installed headers: $headers"

libdir=$(dirname "$(find "$prefix" -name 'libzarvin.a' | head -n 1)")
[ -f "$libdir/libzarvin.a" ] || fail "libzarvin.a not installed"
[ -L "$libdir/libzarvin.so" ] || fail "libzarvin.so (the link a linker finds) not installed"
soname=$(readelf -d "$libdir/libzarvin.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[[ "$soname" =~ ^libzarvin\.so\.[0-9]+(\.[0-9]+)?$ ]] || fail "soname '$soname' carries no version"
[ -e "$libdir/$soname" ] || fail "$soname not installed"
# Global definitions other than zarvin_*: none of the library's own names (namespace zarvin,
# "6zarvin" mangled), no strong one of any other (weak instances of the C++ runtime's
# templates may be there); sanitizer bookkeeping aside.
strangers() {
  nm "$@" 2>/dev/null | awk '$3 !~ /^zarvin_/ && $3 !~ /^__(asan|ubsan|odr_asan|sancov)/ &&
                              ($2 ~ /^[TDBRG]$/ || ($2 ~ /^[WVu]$/ && $3 ~ /6zarvin/)) { print $3 }' | sort -u
}
names=$(strangers -D --defined-only "$libdir/libzarvin.so")
[ -z "$names" ] || fail "libzarvin.so exports $(echo "$names" | head -n 5 | tr '\n' ' ')"
names=$(strangers -g --defined-only "$libdir/libzarvin.a")
[ -z "$names" ] || fail "libzarvin.a defines $(echo "$names" | head -n 5 | tr '\n' ' ')"

# A static-only installation, moved: no shared library, no package file for it.
static=$work/moved/static-prefix
mkdir -p "$(dirname "$static")"
cp -a "$prefix" "$static"
rm -f "$static"/"${libdir#"$prefix"/}"/libzarvin.so* "$static"/"${libdir#"$prefix"/}"/cmake/zarvin/zarvinTargets*.cmake

sample=$prefix/bin/zarvin  # a file to compress and restore
run_examples() {  # DIR WHAT LINKED: runs the examples built into DIR
  local dir=$1 what=$2 linked=$3
  for e in buffer_c buffer_cpp; do
    "$dir/$e" >"$work/out.txt" || fail "$what: $e: $(cat "$work/out.txt")"
    grep -q 'the same' "$work/out.txt" || fail "$what: $e printed $(cat "$work/out.txt")"
  done
  "$dir/file_c" c "$sample" "$work/sample.zrv" || fail "$what: file_c c"
  "$dir/file_c" d "$work/sample.zrv" "$work/sample" || fail "$what: file_c d"
  cmp -s "$sample" "$work/sample" || fail "$what: file_c restored other bytes"
  "$dir/stream_cpp" "$sample" "$work/pushed.zrv" >"$work/out.txt" || fail "$what: stream_cpp: $(cat "$work/out.txt")"
  cmp -s "$work/sample.zrv" "$work/pushed.zrv" || fail "$what: stream_cpp wrote other bytes than file_c"
  if [ "$linked" = shared ]; then
    readelf -d "$dir/buffer_c" | grep -q "NEEDED.*\[$soname\]" || fail "$what: buffer_c does not load $soname"
  else
    ! readelf -d "$dir/buffer_c" | grep -q 'NEEDED.*libzarvin' || fail "$what: buffer_c loads libzarvin.so"
  fi
}

warnings="-Wall -Wextra -Werror"
cmake_examples() {  # NAME PREFIX STATIC
  cmake -S "$examples" -B "$work/$1" -DCMAKE_PREFIX_PATH="$2" -DZARVIN_EXAMPLES_STATIC="$3" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_FLAGS="$flags $warnings" \
    -DCMAKE_CXX_FLAGS="$flags $warnings" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/$1.log" 2>&1 ||
    { cat "$work/$1.log" >&2; fail "configuring the examples ($1)"; }
  cmake --build "$work/$1" >>"$work/$1.log" 2>&1 || { cat "$work/$1.log" >&2; fail "building the examples ($1)"; }
}
cmake_examples cmake-shared "$prefix" OFF
run_examples "$work/cmake-shared" "find_package, shared" shared
cmake_examples cmake-static "$static" ON
run_examples "$work/cmake-static" "find_package, static" static

if command -v pkg-config >/dev/null 2>&1; then
  pc_examples() {  # DIR PREFIX [--static]
    local dir=$1 pcdir
    pcdir=$(dirname "$(find "$2" -name zarvin.pc -path '*/pkgconfig/*' | head -n 1)")
    mkdir -p "$dir"
    local pc=(env PKG_CONFIG_PATH="$pcdir" pkg-config)
    local libs rpath
    libs=$("${pc[@]}" --libs ${3:-} zarvin)
    rpath="-Wl,-rpath,$("${pc[@]}" --variable=libdir zarvin)"
    # shellcheck disable=SC2086
    {
      "$cc" $flags $warnings $("${pc[@]}" --cflags zarvin) "$examples/buffer.c" -o "$dir/buffer_c" $libs $rpath &&
      "$cc" $flags $warnings $("${pc[@]}" --cflags zarvin) "$examples/file.c" -o "$dir/file_c" $libs $rpath &&
      "$cxx" -std=c++20 $flags $warnings $("${pc[@]}" --cflags zarvin) "$examples/buffer.cpp" -o "$dir/buffer_cpp" \
        $libs $rpath &&
      "$cxx" -std=c++20 $flags $warnings $("${pc[@]}" --cflags zarvin) "$examples/stream.cpp" -o "$dir/stream_cpp" \
        $libs $rpath
    } || fail "building the examples with pkg-config ${3:-}"
  }
  pc_examples "$work/pc-shared" "$prefix"
  run_examples "$work/pc-shared" "pkg-config, shared" shared
  pc_examples "$work/pc-static" "$static" --static
  run_examples "$work/pc-static" "pkg-config, static" static
fi
echo "installed package works"
