#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: a normal build, one with
# AddressSanitizer and UndefinedBehaviorSanitizer (the window's suite included), the threaded
# suites with ThreadSanitizer, and the fuzz targets over their seed corpora. A compiler
# warning fails these builds (QUARVEL_WERROR). Tests that were skipped are listed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
jobs=$(nproc)
# Every test build shares one copy of the decompressed NTFS fixture images.
export QUARVEL_TEST_CACHE="$PWD/build/test-cache"
logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"

configure() { # build folder, cmake options...
  local folder=$1
  shift
  cmake -S . -B "$folder" -G Ninja -DQUARVEL_WERROR=ON "$@" >/dev/null
}

# Runs ctest in one build folder and keeps its output for the list of skipped tests.
run_ctest() { # build folder, ctest options...
  local folder=$1
  shift
  ctest --test-dir "$folder" --output-on-failure -j "$jobs" "$@" | tee "$logs/$(basename "$folder").log"
}

configure build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test -j "$jobs"
run_ctest build/test

# The window and its suite are in this build too: it runs workers of its own and tears down
# views that point into the records. (GUI=ON undoes a cached OFF of older runs.)
configure build/asan -DCMAKE_BUILD_TYPE=Debug -DQUARVEL_SANITIZE=address -DQUARVEL_BUILD_GUI=ON
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1 run_ctest build/asan

# ThreadSanitizer only pays off where threads run: the suites labelled "threaded" (the NTFS
# reader/decoder pair, the folder walk, the scan driver) and the window's suite ("gui").
# Qt itself is not instrumented: tests/tsan.supp names what of it the sanitizer cannot see.
configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_SANITIZE=thread \
  -DQUARVEL_BUILD_GUI=ON
cmake --build build/tsan -j "$jobs" --target quarvel_threaded_tests quarvel_gui_tests
# The window starts programs through a double fork (core/platform/detached_start.cpp): the
# sanitizer's fork handling in the child would end the test, though only async-signal-safe
# calls run there before exec.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 \
suppressions=$PWD/tests/tsan.supp" run_ctest build/tsan -L '^(threaded|gui)$'

if [ -f fuzz/CMakeLists.txt ]; then
  CXX=clang++ configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUARVEL_BUILD_FUZZERS=ON -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_GUI=OFF
  cmake --build build/fuzz -j "$jobs"
  ./fuzz/replay.sh build/fuzz/bin
fi

# ctest names skipped tests only in the middle of a long output; repeat them here.
skipped=$(grep -H '(Skipped)$' "$logs"/*.log | sed -E 's|^.*/([^/]*)\.log:[[:space:]]*[0-9]+ - |  \1: |' || true)
if [ -n "$skipped" ]; then
  echo "Skipped tests:"
  echo "$skipped"
fi
echo "All tests passed ($((SECONDS / 60)) min $((SECONDS % 60)) s)."
