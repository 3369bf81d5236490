#!/usr/bin/env bash
# Installs the Debian packages Quarvel needs to build, test and benchmark, skipping
# those already present. Runs apt-get as root or through sudo.
set -euo pipefail

# xvfb, xdotool, imagemagick and x11-utils run the real window without a display for
# scripts/screenshots.sh, fonts-noto-cjk the Chinese and Japanese texts of its pictures;
# weston runs it on a Wayland compositor for the check in tests/wayland.
# libclang-rt-dev brings the sanitizer and libFuzzer runtimes of the default clang (fuzz/).
# dpkg-dev (dpkg-shlibdeps), lintian, librsvg2-bin (the PNG icons), appstream,
# desktop-file-utils and man-db build and check the Debian package (tests/package);
# appstream and desktop-file-utils validate the desktop files in tests/app as well.
# gdu and ncdu read Quarvel's JSON exports in tests/app and tests/csvimport (and bench/ times
# them beside Quarvel).
packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev
  qt6-base-dev libgl-dev libpcre2-dev libsimpleini-dev libmount-dev libblkid-dev libmtp-dev libudev-dev libglib2.0-dev libfmt-dev libboost-locale-dev gettext locales
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-qpa-plugins qt6-wayland shared-mime-info fontconfig fonts-dejavu-core adwaita-icon-theme
  ntfs-3g sleuthkit fuse3 util-linux xxd attr tzdata
  xvfb xdotool imagemagick x11-utils dbus-daemon fonts-noto-cjk weston
  dpkg-dev lintian librsvg2-bin appstream desktop-file-utils man-db
  gdu ncdu
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
