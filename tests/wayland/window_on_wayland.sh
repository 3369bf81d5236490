#!/usr/bin/env bash
# Starts the window on a Wayland compositor without input devices (weston's headless
# backend): the window suite's scans run through Qt's Wayland plugin, then the program itself
# scans a folder and shows it, and a screenshot of the compositor shows the window drawn.
# Exit 77 (skipped) when weston or Qt's Wayland plugin is not installed.
set -uo pipefail
bin=$1  # the build's bin folder (quarvel and the window suite beside it)
tests=$2
for tool in weston weston-screenshooter convert; do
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

# The program itself: it scans a folder, keeps running and draws its window.
mkdir -p "$work/tree/photos"
head -c 300000 /dev/zero >"$work/tree/photos/holiday.jpg"
head -c 100000 /dev/zero >"$work/tree/notes.txt"
cp "$bin/quarvel" "$work/"
cp -r "$bin/locale" "$work/" 2>/dev/null
QT_QPA_PLATFORM=wayland "$work/quarvel" "$work/tree" >"$work/quarvel.log" 2>&1 &
quarvel_pid=$!
sleep 5
if ! kill -0 "$quarvel_pid" 2>/dev/null; then
  wait "$quarvel_pid"
  echo "FAIL: the program ended (status $?) on Wayland:"
  cat "$work/quarvel.log"
  exit 1
fi
(cd "$work" && weston-screenshooter >/dev/null 2>&1)
shot=$(ls "$work"/wayland-screenshot-*.png 2>/dev/null | head -1)
if [ -z "$shot" ]; then
  echo "FAIL: no screenshot of the compositor"
  fail=1
else
  # An empty desktop has a handful of colours; the window's tree, bars and treemap many.
  colours=$(convert "$shot" -format %k info:)
  echo "screenshot: $colours colours"
  if [ "$colours" -lt 200 ]; then
    echo "FAIL: the window was not drawn"
    fail=1
  fi
fi
exit $fail
