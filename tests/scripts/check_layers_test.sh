#!/usr/bin/env bash
# The layer check on small trees: a clean tree passes, and each kind of breach is named.
# Usage: check_layers_test.sh CHECK_LAYERS
set -euo pipefail
check=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree with one header in each of a few folders, every include allowed.
base() {
  rm -rf "$work/t" && mkdir -p "$work/t"/{common,compress/internal,orchestrator,trials,tool,programs,tests/compress,tests/orchestrator,fuzz}
  cd "$work/t"
  : >common/status.h
  printf '#include "common/status.h"\n' >compress/kernel.h
  printf '#include "compress/internal/codec.h"\n#include "internal/codec.h"\n' >compress/kernel.cpp
  : >compress/internal/codec.h
  printf '#include "compress/kernel.h"\n' >orchestrator/driver.h
  : >trials/trial.h
  : >tool/cli.h
  : >fuzz/reference.h
  : >tests/orchestrator/fixtures.h
  printf '#include "orchestrator/driver.h"\n#include "trials/trial.h"\n#include <cstdio>\n' >programs/main.cpp
  printf '#include "compress/internal/codec.h"\n#include "fuzz/reference.h"\n#include "gtest/gtest.h"\n' >tests/compress/t.cpp
  printf 'add_library(zarvin_common STATIC a.cpp)\n' >common/CMakeLists.txt
  printf 'add_library(zarvin_compress STATIC b.cpp)\ntarget_link_libraries(zarvin_compress PUBLIC zarvin_common)\n' >compress/CMakeLists.txt
  printf 'function(zarvin_orchestrator_build library)\nendfunction()\nzarvin_orchestrator_build(zarvin_orch)\n' >orchestrator/CMakeLists.txt
  printf 'add_library(zarvin_trial STATIC c.cpp)\n' >trials/CMakeLists.txt
}

# expect WHAT STATUS TEXT: the check exits STATUS and prints TEXT.
expect() {
  local out rc=0
  out=$("$check" "$work/t" 2>&1) || rc=$?
  if [ "$rc" -ne "$2" ] || ! printf '%s' "$out" | grep -qF -- "$3"; then
    echo "FAIL $1: status $rc (want $2), output:"; printf '%s\n' "$out"; failures=$((failures + 1))
  fi
}

base; expect "clean tree" 0 "one way up"
base; printf '#include "orchestrator/driver.h"\n' >>compress/kernel.cpp
expect "include up" 1 'compress/kernel.cpp:3: includes "orchestrator/driver.h": up'
base; printf '#include "tool/cli.h"\n' >>trials/trial.h
expect "include sideways" 1 "sideways: trials/ and tool/ are peers"
base; printf '#include "compress/internal/codec.h"\n' >>orchestrator/driver.h
expect "other folder's internals" 1 "into the internals of compress/"
base; printf '#include "compress/internal/codec.h"\n' >>tests/orchestrator/fixtures.h
expect "other tests into internals" 1 "into the internals of compress/"
base; printf '#include "tests/orchestrator/fixtures.h"\n' >>tests/compress/t.cpp
expect "other folder's tests" 1 "into the tests of orchestrator/"
base; printf '#include "fuzz/reference.h"\n' >>compress/kernel.cpp
expect "product includes fuzz" 1 "product code includes fuzz/"
base; printf 'target_link_libraries(zarvin_common PRIVATE zarvin_compress)\n' >>common/CMakeLists.txt
expect "link up" 1 "common/CMakeLists.txt: links zarvin_compress of compress/: up"
base; printf 'target_link_libraries(zarvin_compress\n  PRIVATE zarvin_orch)\n' >>compress/CMakeLists.txt
expect "link up to a library made by a build function" 1 "links zarvin_orch of orchestrator/: up"

[ $failures -eq 0 ] && echo "check-layers: all cases pass"
exit $((failures > 0))
