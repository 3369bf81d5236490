#!/usr/bin/env bash
# Installs what the benchmarks need besides Quarvel's own build: the tools they compare it with
# (du, gdu, ncdu, fls) and the ones they measure and build images with. Installs only what is
# missing (apt-get as root or through sudo), then stops with one clear line when a tool still
# cannot be found, so that no benchmark ever times a command that is not there.
# bench/*.sh run it first; it can also be run alone.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/bootstrap.sh"

# Command -> the Debian package that brings it.
declare -A packages=(
  [du]=coreutils [gdu]=gdu [ncdu]=ncdu [/usr/bin/time]=time [bc]=bc [python3]=python3
  [gio]=libglib2.0-bin [fls]=sleuthkit [istat]=sleuthkit [mkntfs]=ntfs-3g [ntfs-3g]=ntfs-3g [fuser]=psmisc
)

missing=()
for tool in "${!packages[@]}"; do
  command -v "$tool" >/dev/null || missing+=("${packages[$tool]}")
done
if [ ${#missing[@]} -gt 0 ]; then
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  echo "bench/setup.sh: installing ${missing[*]}" >&2
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

for tool in "${!packages[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench: $tool is missing (Debian package ${packages[$tool]}); cannot benchmark without it" >&2
    exit 1
  fi
done
