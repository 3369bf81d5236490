#!/usr/bin/env bash
# JSON tree export and import benchmark: Quarvel against ncdu and gdu on the same data,
# warm cache, side by side in one run.
#
#   bench/json_bench.sh [runs]        (default 3 runs per command; the median is reported)
#
# 1. json_tree_bench builds about 1,000,000 synthetic records in memory and times Quarvel's
#    export and import of them alone (no process start, no aggregation); the file it wrote
#    (in /dev/shm) is kept for the next step.
# 2. That file is read by each program as a whole run: `quarvel --summary` (import and
#    totals), `gdu -f -n -s` (import and total), and converted by `quarvel /export=` and
#    `ncdu -f -o` (import and export again).
# 3. The tree of 1,000,000 files of bench/walk_bench.sh (made by it under bench/cache/ when
#    missing) is scanned and exported by `quarvel /export=`, `ncdu -o` and `gdu -o`.
# MB/s are megabytes of JSON read (steps 1 and 2) or written (step 3) per wall second.
set -euo pipefail
cd "$(dirname "$0")/.."
bench/setup.sh
runs=${1:-3}
build=${BUILD_DIR:-build/bench}
tree=bench/cache/tree-1m
shm=$(mktemp -d /dev/shm/json_bench.XXXXXX)
timing=$(mktemp)
errors=$(mktemp)
trap 'rm -rf "$shm" "$timing" "$errors"' EXIT

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_BENCH=ON \
  -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target json_tree_bench quarvel -j 2 >/dev/null
quarvel="$build/bin/quarvel"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc), runs: $runs"
"$build/bin/json_tree_bench" "$shm" --keep | sed 's/^/quarvel in-process /'
input=$shm/json_tree_bench.json
input_mb=$(awk -v b="$(stat -c %s "$input")" 'BEGIN {printf "%.1f", b / 1e6}')

# One run; a command that fails stops the benchmark instead of being timed as fast.
timed() {
  if ! /usr/bin/time -o "$timing" -f "%e %U %S %M" "$@" >/dev/null 2>"$errors"; then
    echo "json_bench: '$*' failed, stopping: $(tail -n 2 "$errors" | tr '\n' ' ')" >&2
    exit 1
  fi
}
source bench/median.sh

# Runs each labelled command $runs times after one warm-up and prints one line per command:
# wall and processor medians, MB/s of the given size, and the ratio to the first command.
compare() { # megabytes, then label=command pairs
  local mb=$1
  shift
  local -A walls cpus
  local labels=()
  for pair in "$@"; do
    local label=${pair%%=*} command=${pair#*=}
    labels+=("$label")
    timed $command
    for ((run = 0; run < runs; run++)); do
      timed $command
      read -r wall user sys _ < <(tail -n 1 "$timing")
      walls[$label]+="$wall "
      cpus[$label]+="$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}') "
    done
  done
  printf '%-22s %8s %8s %8s %12s\n' command wall_s cpu_s MB/s vs_first
  local first
  first=$(echo "${walls[${labels[0]}]}" | median)
  for label in "${labels[@]}"; do
    local wall cpu
    wall=$(echo "${walls[$label]}" | median)
    cpu=$(echo "${cpus[$label]}" | median)
    printf '%-22s %8s %8s %8s %12s\n' "$label" "$wall" "$cpu" \
      "$(awk -v m="$mb" -v w="$wall" 'BEGIN {printf "%.0f", m / w}')" \
      "$(awk -v w="$wall" -v f="$first" 'BEGIN {printf "%.2f", w / f}')"
  done
}

echo
echo "reading the same ${input_mb} MB file (whole runs):"
compare "$input_mb" \
  "quarvel-import=$quarvel --summary $input" \
  "gdu-import=gdu -f $input -n -p -s" \
  "quarvel-convert=$quarvel /export=$shm/quarvel-out.json $input" \
  "ncdu-convert=ncdu --ignore-config -f $input -o $shm/ncdu-out.json"

[ -d "$tree" ] || bench/walk_bench.sh 1 >/dev/null
"$quarvel" /export="$shm/tree.json" "$tree" >/dev/null
tree_mb=$(awk -v b="$(stat -c %s "$shm/tree.json")" 'BEGIN {printf "%.1f", b / 1e6}')
echo
echo "scanning $tree and exporting it (${tree_mb} MB of JSON from Quarvel):"
compare "$tree_mb" \
  "quarvel-export=$quarvel /export=$shm/tree.json $tree" \
  "ncdu-export=ncdu --ignore-config -0 -o $shm/tree-ncdu.json $tree" \
  "gdu-export=gdu -n -p -o $shm/tree-gdu.json $tree"
