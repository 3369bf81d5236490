#!/usr/bin/env bash
# Directory walk benchmark: Quarvel's walk against du, gdu and ncdu on one cached tree of
# 1,000,000 files in 101,010 folders, warm cache, side by side in one run.
#
#   bench/walk_bench.sh [runs]        (default 3 runs per tool; the median is reported)
#
# The tree is made once under bench/cache/ (git-ignored) and reused. Most files are sparse
# (a size but no blocks), every 16th holds 100 real bytes, every 1000th is a hard link, so the
# tree costs little disk space. Wall time, CPU time and peak RSS come from /usr/bin/time.
set -euo pipefail
cd "$(dirname "$0")/.."
bench/setup.sh
runs=${1:-3}
cache=bench/cache
tree=$cache/tree-1m
build=${BUILD_DIR:-build/bench}

bench/make_walk_tree.sh "$tree"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_BENCH=ON \
  -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target walk_bench quarvel -j 2 >/dev/null
walk_bench="$build/bin/walk_bench"
# The product itself, process start-up included: a headless scan that prints the totals.
quarvel="$build/bin/quarvel --summary"

# One run of a tool; a tool that fails stops the benchmark instead of being timed as fast.
# The timing ("wall user sys maxrss_kb") is left in the last line of $timing.
timing=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$timing" "$errors"' EXIT
timed() {
  if ! /usr/bin/time -o "$timing" -f "%e %U %S %M" "$@" >/dev/null 2>"$errors"; then
    echo "walk_bench: '$*' failed, stopping: $(tail -n 2 "$errors" | tr '\n' ' ')" >&2
    exit 1
  fi
}

declare -A commands=(
  [quarvel]="$quarvel $tree"
  [du]="du -s $tree"
  [gdu]="gdu -n -p -s $tree"
  [ncdu]="ncdu -0 -o /dev/null $tree"
)
order=(quarvel du gdu ncdu)

# Warm the caches once with every tool.
for tool in "${order[@]}"; do timed ${commands[$tool]}; done

declare -A walls cpus rss
for ((run = 0; run < runs; run++)); do
  for tool in "${order[@]}"; do
    timed ${commands[$tool]}
    read -r wall user sys maxrss < <(tail -n 1 "$timing")
    walls[$tool]+="$wall "
    cpus[$tool]+="$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}') "
    rss[$tool]=$maxrss
  done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc), runs: $runs"
"$walk_bench" "$tree" | sed 's/^/quarvel /'
printf '%-8s %10s %10s %12s %10s\n' tool wall_s cpu_s peak_rss_mb vs_du
du_wall=$(echo "${walls[du]}" | median)
for tool in "${order[@]}"; do
  wall=$(echo "${walls[$tool]}" | median)
  cpu=$(echo "${cpus[$tool]}" | median)
  printf '%-8s %10s %10s %12s %10s\n' "$tool" "$wall" "$cpu" "$((rss[$tool] / 1024))" \
    "$(awk -v w="$wall" -v d="$du_wall" 'BEGIN {printf "%.2f", w / d}')"
done
