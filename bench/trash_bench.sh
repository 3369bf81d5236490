#!/usr/bin/env bash
# Trash benchmark: moving many small files to the home trash, Quarvel's trash (the routine the
# window uses, through bench/trash_command.cpp) against GLib's `gio trash`, each given the same
# files in one process, on a fresh home per run.
#
#   bench/trash_bench.sh [files] [runs]     (default 5000 files, 5 runs; the median is reported)
set -euo pipefail
cd "$(dirname "$0")/.."
bench/setup.sh
count=${1:-5000}
runs=${2:-5}
build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_BENCH=ON \
  -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target trash_command -j 2 >/dev/null
command -v gio >/dev/null || { echo "trash_bench: gio (libglib2.0-bin) is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds one tool takes to trash `count` fresh files into a fresh home.
run_once() { # tool
  rm -rf "$work/home" "$work/files"
  mkdir -p "$work/home" "$work/files"
  for i in $(seq 1 "$count"); do printf 'x' >"$work/files/f$i"; done
  local start end
  start=$(date +%s.%N)
  case $1 in
    quarvel) HOME="$work/home" XDG_DATA_HOME= "$build/bin/trash_command" "$work"/files/f* >/dev/null ;;
    gio) HOME="$work/home" XDG_DATA_HOME= gio trash "$work"/files/f* ;;
  esac
  end=$(date +%s.%N)
  [ "$(ls "$work/home/.local/share/Trash/files" | wc -l)" -eq "$count" ] ||
    { echo "trash_bench: $1 did not trash every file" >&2; exit 1; }
  echo "$end - $start" | bc
}

source bench/median.sh

echo "files: $count, runs: $runs"
printf '%-10s %10s %12s\n' tool wall_s us_per_file
for tool in quarvel gio; do
  m=$(for _ in $(seq 1 "$runs"); do run_once "$tool"; done | median)
  printf '%-10s %10.3f %12.1f\n' "$tool" "$m" "$(echo "$m * 1000000 / $count" | bc -l)"
done
