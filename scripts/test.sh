#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal build and one
# with AddressSanitizer and UndefinedBehaviorSanitizer. Fuzz targets replay their corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
jobs=$(nproc)
# Both test builds share one copy of the decompressed NTFS fixture images.
export QUARVEL_TEST_CACHE="$PWD/build/test-cache"

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUARVEL_SANITIZE=ON \
  -DQUARVEL_BUILD_GUI=OFF >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

if [ -f fuzz/CMakeLists.txt ]; then
  CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUARVEL_BUILD_FUZZERS=ON -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_GUI=OFF >/dev/null
  cmake --build build/fuzz -j "$jobs"
  ./fuzz/replay.sh build/fuzz/bin
fi
echo "All tests passed."
