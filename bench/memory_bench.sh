#!/usr/bin/env bash
# Memory per record: the peak resident memory of `quarvel --summary` over a source, minus that
# of an empty source of the same kind, divided by the files and folders it reports. Three
# sources of about a million records each, and a generated file list of ROWS rows:
#   - the NTFS image of bench/ntfs_bench.sh, read through its MFT (made by that script);
#   - that image's CSV file list, exported by Quarvel and imported again;
#   - a folder walk of bench/make_walk_tree.sh's tree;
#   - a generated CSV file list (bench/make_file_list.py).
#
#   bench/memory_bench.sh [ROWS]        (default 10000000)
#
# Also prints the wall time of each run (one run, not a timing benchmark).
set -euo pipefail
cd "$(dirname "$0")/.."
bench/setup.sh
rows=${1:-10000000}
cache=bench/cache
build=${BUILD_DIR:-build/bench}
quarvel="$build/bin/quarvel"
image=$cache/ntfs-1000000.raw
empty_image=$cache/ntfs-empty.raw
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -x "$quarvel" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_TESTS=OFF \
    -DQUARVEL_BUILD_GUI=OFF >/dev/null
  cmake --build "$build" --target quarvel -j 2 >/dev/null
fi
if [ ! -f "$image" ] || [ ! -f "$empty_image" ]; then
  echo "memory_bench: $image is missing; bench/ntfs_bench.sh makes it" >&2
  exit 1
fi
bench/make_walk_tree.sh "$cache/tree-1m"
list=$cache/list-$rows.csv
[ -f "$list" ] || python3 bench/make_file_list.py "$rows" "$list"

# Peak RSS in KiB and wall seconds of `quarvel --summary SOURCE`, and the files plus folders
# it reports. A run that fails stops the benchmark.
measure() {
  local report summary
  if ! report=$(/usr/bin/time -f "%M %e" "$quarvel" --summary "$1" 2>&1 >"$work/summary"); then
    echo "memory_bench: quarvel --summary $1 failed: $(tail -n 2 <<<"$report" | tr '\n' ' ')" >&2
    exit 1
  fi
  summary=$(cat "$work/summary")
  # The summary's columns: size, allocated, files, folders, source.
  echo "$(tail -n 1 <<<"$report") $(awk -F'\t' '{print $3 + $4}' <<<"$summary")"
}

# A source and its empty counterpart -> one line of the table.
row() {
  local what=$1 source=$2 empty=$3
  local peak wall records base _
  read -r peak wall records < <(measure "$source")
  read -r base _ _ < <(measure "$empty")
  printf '%-34s %11d %9.0f %8.2f s %8.1f\n' "$what" "$records" "$((peak / 1024))" "$wall" \
    "$(echo "($peak - $base) * 1024 / $records" | bc -l)"
}

"$quarvel" "/export=$work/image.csv" "$image" >/dev/null
head -n 2 "$work/image.csv" >"$work/image-root.csv"
head -n 2 "$list" >"$work/list-root.csv"
mkdir -p "$work/empty-folder"

printf '%-34s %11s %9s %10s %8s\n' "source" "records" "peak MiB" "wall" "B/record"
row "NTFS image, through the MFT" "$image" "$empty_image"
row "its CSV file list, imported" "$work/image.csv" "$work/image-root.csv"
row "folder walk (bench tree)" "$cache/tree-1m" "$work/empty-folder"
row "generated CSV list, $rows rows" "$list" "$work/list-root.csv"
