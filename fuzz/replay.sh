#!/usr/bin/env bash
# Replays every seed corpus through its fuzzer once: ./fuzz/replay.sh <bin folder>.
# Each <bin>/<name>_fuzzer runs over fuzz/corpus/<name>/ with -runs=0 (no mutation).
set -euo pipefail
bindir=${1:?usage: replay.sh <bin folder>}
corpus_root="$(cd "$(dirname "$0")" && pwd)/corpus"
status=0
found=0
for fuzzer in "$bindir"/*_fuzzer; do
  [ -x "$fuzzer" ] || continue
  found=1
  name=$(basename "$fuzzer" _fuzzer)
  corpus="$corpus_root/$name"
  if [ ! -d "$corpus" ]; then
    echo "replay: no corpus for $name ($corpus)" >&2
    status=1
    continue
  fi
  echo "replay: $name"
  "$fuzzer" -runs=0 "$corpus/" || status=1
done
[ "$found" = 1 ] || { echo "replay: no fuzzer in $bindir" >&2; exit 1; }
exit $status
