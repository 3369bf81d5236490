#!/usr/bin/env bash
# Scan speed and memory of the MFT reader on a large NTFS image, side by side with what a
# Linux user would otherwise run. Warm page cache: every command runs once to warm up and is
# then timed RUNS times (default 5); the medians are reported.
#
#   [RUNS=5] bench/ntfs_bench.sh [FILES]   (default 1000000; needs root, mkntfs, ntfs-3g, fls)
#
# The image (FILES files in a folder tree, written through an ntfs-3g mount) is built once
# and kept in bench/cache/ (git-ignored); building 1M files through FUSE takes a while.
# Measures: (a) reading the $MFT bytes alone with dd over its extents, buffered and O_DIRECT,
# (b) quarvel --summary, (c) fls -r -p, (d) du -s over an ntfs-3g mount; prints ratios and
# quarvel's peak RSS per MFT record.
set -euo pipefail

files=${1:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
"$here/setup.sh"
repo=$(dirname "$here")
cache="$here/cache"
build=${BUILD_DIR:-$repo/build-bench}
image="$cache/ntfs-$files.raw"
mkdir -p "$cache"


if [ ! -x "$build/bin/quarvel" ]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_GUI=OFF \
    -DQUARVEL_BUILD_TESTS=OFF >/dev/null
  ninja -C "$build" -j2 quarvel >/dev/null
fi

# Unmounts an ntfs-3g mount. Right after a command that read it, the mount can still be busy
# for a moment; the unmount is retried for up to a minute.
unmount() {
  local mnt=$1 tries=0
  until umount "$mnt" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -ge 60 ]; then
      umount "$mnt"
      return 1
    fi
    sleep 1
  done
}

build_image() {
  # About 8 KiB of volume per file: the MFT (1 KiB a file) plus file data of 0..8 KiB.
  local size_mib=$((files * 8 / 1024 + 512))
  rm -f "$image.part"
  truncate -s "${size_mib}M" "$image.part"
  mkntfs -F -q -f -s 512 -c 4096 -L bench "$image.part" >/dev/null 2>&1
  local mnt="$cache/mnt.$$"
  mkdir -p "$mnt"
  ntfs-3g -o big_writes "$image.part" "$mnt"
  # A tree like a user's disk: folders 1..6 levels deep with 1..60 files each, names of
  # varying length, sizes spread from empty files to a few KiB.
  python3 - "$mnt" "$files" <<'EOF'
import os, random, sys
root, total = sys.argv[1], int(sys.argv[2])
rng = random.Random(42)
folders = [root]
made = 0
payload = b"q" * 9000
while made < total:
    parent = rng.choice(folders[-200:] if rng.random() < 0.8 else folders)
    if parent.count("/") - root.count("/") >= 6:
        parent = root
    folder = os.path.join(parent, "folder-%d-%s" % (len(folders), "x" * rng.randint(0, 12)))
    os.mkdir(folder)
    folders.append(folder)
    for _ in range(min(rng.randint(1, 60), total - made)):
        name = "file-%d.%s" % (made, rng.choice(["txt", "jpg", "dll", "h", "mp3", "dat"]))
        fd = os.open(os.path.join(folder, name), os.O_WRONLY | os.O_CREAT, 0o644)
        size = int(rng.expovariate(1 / 2500)) % 9000
        if size:
            os.write(fd, payload[:size])
        os.close(fd)
        made += 1
        if made % 100000 == 0:
            print("  %d files" % made, file=sys.stderr)
EOF
  unmount "$mnt"
  # ntfs-3g writes back after the unmount returns; wait until it has let go of the image.
  while fuser "$image.part" >/dev/null 2>&1; do sleep 0.2; done
  rmdir "$mnt"
  mv "$image.part" "$image"
}

if [ ! -f "$image" ]; then
  echo "building $image (once)..." >&2
  build_image
fi

# Runs a command with its output discarded. A command that fails stops the benchmark with one
# line, so that it is never timed as if it had been fast.
run_or_stop() {
  local errors
  if ! errors=$("$@" 2>&1 >/dev/null); then
    echo "ntfs_bench: '$*' failed, stopping: $(tail -n 2 <<<"$errors" | tr '\n' ' ')" >&2
    exit 1
  fi
}

# Timed runs per command (after one warm-up run); the median is reported, so one slow or
# one lucky run on a shared machine does not move the ratios.
timed_runs=${RUNS:-5}

source "$here/median.sh"

seconds() { # command... -> median elapsed seconds of $timed_runs runs after a warm-up run
  run_or_stop "$@"
  local start end
  for ((i = 0; i < timed_runs; i++)); do
    start=$(date +%s.%N)
    run_or_stop "$@"
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
  done | median
}

peak_rss_kib() { # command... -> its peak resident set size in KiB, from GNU time
  local report
  if ! report=$(/usr/bin/time -v "$@" 2>&1 >/dev/null); then
    echo "ntfs_bench: '$*' failed, stopping: $(tail -n 2 <<<"$report" | tr '\n' ' ')" >&2
    exit 1
  fi
  awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' <<<"$report"
}

# (a) the $MFT extents from istat, read with dd cluster run by cluster run.
cluster=4096
runs=$(istat "$image" 0 | awk '/^Type: \$DATA/ {on=1; next} /^Type:/ {on=0} on {for (i=1;i<=NF;i++) if ($i != 0) print $i}' |
  awk -v OFS=' ' 'NR==1 {s=$1; p=$1; next} { if ($1==p+1) {p=$1} else {print s, p-s+1; s=$1; p=$1} } END {print s, p-s+1}')
mft_bytes=$(istat "$image" 0 | awk '/^Type: \$DATA/ {for (i=1;i<=NF;i++) if ($i=="size:") print $(i+1)}' | head -1)
records=$((mft_bytes / 1024))
read_mft() {
  local flag=$1
  local run_start run_count
  while read -r run_start run_count; do
    dd if="$image" of=/dev/null bs=1M skip=$((run_start * cluster)) count=$((run_count * cluster)) \
      iflag=skip_bytes,count_bytes${flag:+,$flag} status=none
  done <<<"$runs"
}
read_mft_buffered() { read_mft ""; }
read_mft_direct() { read_mft "direct"; }
t_mft=$(seconds read_mft_buffered)
t_mft_direct=$(seconds read_mft_direct)

# (b) quarvel, with its peak memory.
t_quarvel=$(seconds "$build/bin/quarvel" --summary "$image")
rss_kib=$(peak_rss_kib "$build/bin/quarvel" --summary "$image")
summary=$("$build/bin/quarvel" --summary "$image")
# The same run on an empty volume: the program's own footprint and its read buffers.
empty="$cache/ntfs-empty.raw"
if [ ! -f "$empty" ]; then
  truncate -s 16M "$empty"
  mkntfs -F -q -f -s 512 -c 4096 "$empty" >/dev/null 2>&1
fi
base_kib=$(peak_rss_kib "$build/bin/quarvel" --summary "$empty")

# (c) The Sleuth Kit.
t_fls=$(seconds fls -r -p "$image")

# (d) du over an ntfs-3g mount (read-only).
mnt="$cache/mnt.$$"
mkdir -p "$mnt"
ntfs-3g -o ro "$image" "$mnt"
t_du=$(seconds du -s "$mnt")
unmount "$mnt"
rmdir "$mnt"

printf 'image: %s, %d MFT records (%d MiB of MFT)\n' "$image" "$records" $((mft_bytes >> 20))
printf 'quarvel --summary: %s\n' "$summary"
printf '%-34s %8.3f s  %7.0f MiB/s\n' "(a) dd over the \$MFT extents" "$t_mft" "$(echo "$mft_bytes / 1048576 / $t_mft" | bc -l)"
printf '%-34s %8.3f s  %7.0f MiB/s\n' "    same with O_DIRECT" "$t_mft_direct" "$(echo "$mft_bytes / 1048576 / $t_mft_direct" | bc -l)"
printf '%-34s %8.3f s  %5.2fx (a)\n' "(b) quarvel --summary" "$t_quarvel" "$(echo "$t_quarvel / $t_mft" | bc -l)"
printf '%-34s %8.3f s  %5.2fx (b)\n' "(c) fls -r -p" "$t_fls" "$(echo "$t_fls / $t_quarvel" | bc -l)"
printf '%-34s %8.3f s  %5.2fx (b)\n' "(d) du -s over ntfs-3g" "$t_du" "$(echo "$t_du / $t_quarvel" | bc -l)"
printf 'quarvel peak RSS %d MiB; %.0f bytes per record beyond the %d MiB of an empty volume\n' \
  $((rss_kib / 1024)) "$(echo "($rss_kib - $base_kib) * 1024 / $records" | bc -l)" $((base_kib / 1024))

# Headless outputs of the same image: the CSV file list (time and throughput next to the
# scan alone) and treemap PNGs at two sizes.
out="$cache/out.$$"
mkdir -p "$out"
t_export=$(seconds "$build/bin/quarvel" "/export=$out/files.csv" "$image")
csv_bytes=$(stat -c %s "$out/files.csv")
t_map_hd=$(seconds "$build/bin/quarvel" "/treemapimagefile=$out/map-hd.png" "$image")
t_map_8k=$(seconds "$build/bin/quarvel" "/treemapimagefile=$out/map-8k.png" \
  /treemapimagewidth=7680 /treemapimageheight=4320 "$image")
export_only=$(echo "$t_export - $t_quarvel" | bc -l)
printf '%-34s %8.3f s  %d MB, %.0f MB/s for the export part (total minus the scan)\n' \
  "scan + CSV export" "$t_export" $((csv_bytes / 1000000)) \
  "$(echo "$csv_bytes / 1000000 / $export_only" | bc -l)"
printf '%-34s %8.3f s  (treemap part %.3f s)\n' "scan + 1920x1080 treemap PNG" "$t_map_hd" \
  "$(echo "$t_map_hd - $t_quarvel" | bc -l)"
printf '%-34s %8.3f s  (treemap part %.3f s)\n' "scan + 7680x4320 treemap PNG" "$t_map_8k" \
  "$(echo "$t_map_8k - $t_quarvel" | bc -l)"
rm -rf "$out"
