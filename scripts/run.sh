#!/usr/bin/env bash
# Installs what is missing, builds a release quarvel and runs it on the given target (default:
# the bundled NTFS test image): with a display (DISPLAY or WAYLAND_DISPLAY) the window opens
# on it; without one the main job runs headless, a scan exported as a CSV file list.
set -euo pipefail
target="${1:-}"
# A relative target names a path from where the script was called, not from the repository.
if [ -n "$target" ] && [ "${target#/}" = "$target" ]; then
  target="$PWD/$target"
fi
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target quarvel
if [ -z "$target" ]; then
  mkdir -p out
  target=out/ntfs-ptrn.raw
  [ -f "$target" ] || gzip -dc tests/fixtures/ntfs-windows/ntfs-ptrn.raw.gz > "$target"
fi
mkdir -p out
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/release/bin/quarvel "$target"
fi
./build/release/bin/quarvel --summary "$target"
./build/release/bin/quarvel "--export=out/quarvel-%d-%t.csv" "$target"
echo "File list written to $(ls -t "$PWD"/out/quarvel-*.csv | head -n 1)"
