#!/usr/bin/env bash
# Starts the window on a Wayland compositor without input devices (weston's headless
# backend): the window suite's scans run through Qt's Wayland plugin, then the program itself
# scans a folder and shows it, and a screenshot of the compositor shows the window drawn over
# the empty desktop.
# Exit 77 (skipped) when weston or Qt's Wayland plugin is not installed.
set -uo pipefail
bin=$1  # the build's bin folder (quarvel and the window suite beside it)
tests=$2
for tool in weston weston-screenshooter compare; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
  { echo "Qt's Wayland plugin (qt6-wayland) is not installed"; exit 77; }

work=$(mktemp -d /tmp/quarvel-wayland-XXXXXX)
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
for var in XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME; do
  mkdir -p "$work/$var"
  export "$var=$work/$var"
done
unset DISPLAY
export WAYLAND_DISPLAY=wl-quarvel-test
weston --debug --backend=headless-backend.so --use-pixman --socket="$WAYLAND_DISPLAY" \
  --width=1280 --height=800 --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
quarvel_pid=
cleanup() {
  [ -n "$quarvel_pid" ] && kill "$quarvel_pid" 2>/dev/null
  kill "$weston_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || { echo "weston did not start:"; cat "$work/weston.log"; exit 1; }

fail=0
# The window suite's scans through the window, on Wayland.
if ! QUARVEL_TEST_PLATFORM=wayland "$tests" \
    --gtest_filter='MainWindowTest.ScansAnNtfsImageIntoTheTree:MainWindowTest.CancelKeepsWhatWasBuilt'; then
  echo "FAIL: the window's scans on Wayland"
  fail=1
fi

# A screenshot of the compositor's output; prints its path.
screenshot() {
  rm -f "$work"/wayland-screenshot-*.png
  (cd "$work" && weston-screenshooter >/dev/null 2>&1)
  ls "$work"/wayland-screenshot-*.png 2>/dev/null | head -1
}
# pixels_changed A B: how many pixels differ between two pictures (compare prints the count
# in exponent notation when it is large).
pixels_changed() {
  compare -metric AE "$1" "$2" null: 2>&1 | awk '{ printf "%d", $1 }'
}
# The empty desktop, once the shell has drawn it: two screenshots a second apart that differ
# in no more than the clock.
empty=$work/empty.png
previous=
for _ in $(seq 15); do
  shot=$(screenshot)
  [ -n "$shot" ] || { echo "FAIL: no screenshot of the compositor"; exit 1; }
  mv "$shot" "$work/desktop.png"
  if [ -n "$previous" ] && [ "$(pixels_changed "$previous" "$work/desktop.png")" -lt 5000 ]; then
    break
  fi
  mv "$work/desktop.png" "$empty"
  previous=$empty
  sleep 1
done
mv "$work/desktop.png" "$empty"

# The program itself: it scans a folder, keeps running and draws its window.
mkdir -p "$work/tree/photos"
head -c 300000 /dev/zero >"$work/tree/photos/holiday.jpg"
head -c 100000 /dev/zero >"$work/tree/notes.txt"
cp "$bin/quarvel" "$work/"
cp -r "$bin/locale" "$work/" 2>/dev/null
QT_QPA_PLATFORM=wayland "$work/quarvel" "$work/tree" >"$work/quarvel.log" 2>&1 &
quarvel_pid=$!
sleep 3
if ! kill -0 "$quarvel_pid" 2>/dev/null; then
  wait "$quarvel_pid"
  echo "FAIL: the program ended (status $?) on Wayland:"
  cat "$work/quarvel.log"
  exit 1
fi
# The window covers much of the desktop it was started on: count the pixels that differ from
# the empty desktop's screenshot. A loaded machine may take a while to draw it: look a few
# times.
changed=0
for _ in $(seq 8); do
  shot=$(screenshot)
  [ -n "$shot" ] && changed=$(pixels_changed "$empty" "$shot")
  [ "$changed" -ge 200000 ] && break
  sleep 2
done
echo "screenshot: $changed pixels differ from the empty desktop"
if [ "$changed" -lt 200000 ]; then
  echo "FAIL: no screenshot shows the window drawn"
  fail=1
fi
if ! kill -0 "$quarvel_pid" 2>/dev/null; then
  echo "FAIL: the program ended while it was shown:"
  cat "$work/quarvel.log"
  fail=1
fi
exit $fail
