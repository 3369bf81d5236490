#!/usr/bin/env bash
# Runs the real window under Xvfb, drives it with xdotool and saves PNGs of its pages and
# states into out/screenshots/: the tree page with the file types table and the treemap
# after a scan of an NTFS image and of a folder, the treemap's hover hint, a zoomed folder
# and the treemap's menus, the File View page with highlighted matches and duplicates, a scan
# in progress (at its start, and later with what it has read so far), an error, the filter panel, a first start at the default size and the least
# size, a filtered result with the panel hidden, the classic style with grid lines, the
# options menu and the tweaks, language (with its list), colours and image export dialogs,
# items removed by another program (struck out, framed on the treemap), the tree compared with
# an earlier snapshot (the change columns, the Changes treemap, the largest changes), the views' context
# menu, the properties dialog and the delete question, the select-multiple dialog, the
# warning panel and update bar of a window run as an ordinary user, the scan history dialog and
# a scan opened from it (read-only, its context menu), each in the light and the
# dark palette, the main window at device pixel ratio 2, and the main window, its File View,
# the options menu and the tweaks dialog in German (long words) and Japanese (CJK glyphs).
# Every run uses a settings file of its own, so nothing of the user's changes.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
build=${QUARVEL_SCREENSHOT_BUILD:-build/screenshots}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target quarvel

out="$PWD/out/screenshots"
work=$(mktemp -d)
trap 'kill ${xvfb_pid:-} ${site_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$out"
# The scans of these runs go to a scan history of their own, never the user's.
export XDG_DATA_HOME="$work/data"
# A copy of the program in its own folder keeps its settings file there (portable use).
cp "$build/bin/quarvel" "$work/"
cp -r "$build/bin/locale" "$work/" 2>/dev/null || true
image="$work/ntfs-ptrn.raw"
gzip -dc tests/fixtures/ntfs-windows/ntfs-ptrn.raw.gz >"$image"
garbage="$work/broken.mft"
head -c 4096 /dev/urandom >"$garbage"
sample="$work/sample"
mkdir -p "$sample"/{docs,photos/2024,music,src/lib,.cache}
for i in $(seq 1 12); do head -c $((i * 7919)) /dev/urandom >"$sample/photos/2024/img_$i.jpg"; done
for i in 1 2 3 4 5; do head -c $((i * 30011)) /dev/urandom >"$sample/music/track_$i.flac"; done
for i in 1 2 3; do head -c $((i * 2000)) /dev/urandom >"$sample/docs/report_$i.pdf"; done
for i in $(seq 1 8); do head -c $((i * 900)) /dev/urandom >"$sample/src/lib/mod_$i.cpp"; done
head -c 5000 /dev/urandom >"$sample/.cache/blob.bin"
# Two copies of a photo under the same name: a duplicate for the File View.
cp "$sample/photos/2024/img_9.jpg" "$sample/docs/img_9.jpg"
echo "notes" >"$sample/README"
# A folder only its owner (root) may read: the ordinary user's window marks it as not read.
mkdir -p "$sample/private"
head -c 40000 /dev/urandom >"$sample/private/keys.bin"
chmod 700 "$sample/private"

start_display() { # width height
  kill ${xvfb_pid:-} 2>/dev/null || true
  sleep 0.3
  # -ac: the window run as an ordinary user (the warning panel) may connect too.
  # QUARVEL_SCREENSHOT_DISPLAY lets several runs on one machine use displays of their own.
  local display=${QUARVEL_SCREENSHOT_DISPLAY:-:97}
  Xvfb "$display" -screen 0 "${1}x${2}x24" -nolisten tcp -ac >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "screenshots: Xvfb did not start" >&2
  exit 1
}

# Settings for one run: the palette, whether the filter panel shows and the language
# (English unless given).
write_settings() { # uitheme filterpanel [language]
  cat >"$work/Quarvel3.ini" <<INI
[frmQuarvelMain]
uitheme=$1
filterscanresults=$2
language=${3:-en}
FormWidth=1240
FormHeight=780
WindowLeft=0
WindowTop=0
INI
}

window_id() {
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "Quarvel" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "screenshots: the window did not appear" >&2
  exit 1
}

shoot() { # name window-id ("root": the window's area of the screen, with menus and dialogs)
  if [ "$2" = root ]; then
    import -window root -crop "$(xdotool getwindowgeometry --shell "$id" |
      awk -F= '/WIDTH/{w=$2}/HEIGHT/{h=$2}/^X/{x=$2}/^Y/{y=$2}END{print w"x"h"+"x"+"y}')" \
      "$out/$1.png"
  else
    import -window "$2" "$out/$1.png"
  fi
  echo "  $out/$1.png"
}

# Types keys into the window the way a user does; Xvfb has no window manager, so the
# window gets the keyboard focus explicitly first.
keys() { # window-id keys...
  local id=$1
  shift
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  xdotool key --delay 120 "$@"
}

# Keys for whatever has the focus now: an open menu or a dialog.
keys_here() {
  xdotool key --delay 120 "$@"
}

quit_window() {
  keys "$1" ctrl+q 2>/dev/null || true
  sleep 0.5
  pkill -f "$work/quarvel" 2>/dev/null || true
}

# A site answering the update check with a newer version, for the update bar.
mkdir -p "$work/site/files"
printf 'VERSION=9.9\r\nINFOURL=https://quarvel.org/download\r\n' >"$work/site/files/quarvelversion.php"
python3 -m http.server 8797 --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
site_pid=$!
# An ordinary user's copy of the program (the warning panel shows while not elevated).
chmod 755 "$work"
mkdir -p "$work/user/run"
cp "$build/bin/quarvel" "$work/user/"
cp -r "$build/bin/locale" "$work/user/" 2>/dev/null || true
chown -R 65534:65534 "$work/user"
chmod 700 "$work/user/run"

start_display 1280 800
for theme in light dark; do
  uitheme=1
  [ "$theme" = dark ] && uitheme=2
  echo "Pictures ($theme):"

  write_settings $uitheme 0
  "$work/quarvel" "$image" &
  id=$(window_id)
  sleep 2.5
  shoot "tree-ntfs-$theme" "$id"
  # Expand a few rows from the keyboard so the tree shows depth and file groups.
  keys "$id" ctrl+Home Down Right End Up Up Right
  sleep 0.5
  shoot "tree-ntfs-expanded-$theme" "$id"
  quit_window "$id"

  write_settings $uitheme 1
  "$work/quarvel" "$sample" &
  id=$(window_id)
  sleep 2
  shoot "tree-folder-filter-$theme" "$id"
  quit_window "$id"

  write_settings $uitheme 0
  "$work/quarvel" /usr &
  id=$(window_id)
  sleep 0.25
  shoot "scan-in-progress-$theme" "$id"
  quit_window "$id"

  # Later in a long scan: the views show what it has read so far, the folders still to be
  # read marked. The file system's caches are dropped first (as root), so that the scan is
  # still running when the picture is taken.
  write_settings $uitheme 0
  sync
  echo 3 2>/dev/null >/proc/sys/vm/drop_caches || true
  "$work/quarvel" / &
  id=$(window_id)
  sleep 3
  shoot "scan-preview-$theme" "$id"
  quit_window "$id"

  write_settings $uitheme 0
  "$work/quarvel" "$garbage" &
  id=$(window_id)
  sleep 2
  shoot "error-$theme" "$id"
  quit_window "$id"

  write_settings $uitheme 0
  "$work/quarvel" "$image" &
  id=$(window_id)
  sleep 1.5
  keys "$id" alt+o
  sleep 0.5
  shoot "options-menu-$theme" root
  # Counted from the end of the menu: "Reset configuration...", "Check for updates now",
  # "Check for updates automatically", "Always Run as Administrator", the desktop
  # integration, "Language...", "Tweaks...", "Colors...".
  up() { for _ in $(seq "$1"); do keys_here Up; done; }
  up 7
  keys_here Return
  sleep 2
  shoot "tweaks-dialog-$theme" root
  keys_here Escape
  sleep 1
  keys "$id" alt+o
  sleep 1
  up 8
  keys_here Return
  sleep 2
  shoot "colors-dialog-$theme" root
  keys_here Escape
  sleep 1
  keys "$id" alt+o
  sleep 1
  up 6
  keys_here Return
  sleep 2
  shoot "language-dialog-$theme" root
  # The list of languages, each under its own name.
  keys_here alt+Down
  sleep 0.8
  shoot "language-list-$theme" root
  keys_here Escape
  sleep 0.3
  keys_here Escape
  sleep 1
  keys "$id" ctrl+s
  sleep 2
  shoot "export-dialog-$theme" root
  keys_here Escape
  sleep 1
  keys "$id" alt+F3
  sleep 2
  shoot "select-multiple-dialog-$theme" root
  keys_here Escape
  quit_window "$id"

  # A first start: no settings file, the window at its default size.
  rm -f "$work/Quarvel3.ini"
  printf '[frmQuarvelMain]\nuitheme=%s\nWindowLeft=0\nWindowTop=0\n' $uitheme >"$work/Quarvel3.ini"
  "$work/quarvel" "$sample" &
  id=$(window_id)
  sleep 2.5
  shoot "first-start-$theme" "$id"
  # The least size the window takes: the minimum it asks of the window manager (Xvfb has
  # none to enforce it).
  least=$(xprop -id "$id" WM_NORMAL_HINTS | awk '/minimum size/{print $(NF-2), $NF}')
  # shellcheck disable=SC2086
  xdotool windowsize "$id" $least
  sleep 1
  shoot "least-size-$theme" "$id"
  quit_window "$id"

  # A filter applied, then the filter panel hidden: the title and the status bar say so.
  write_settings $uitheme 1
  printf 'edFilterInclude_Text=*.jpg\n' >>"$work/Quarvel3.ini"
  "$work/quarvel" "$sample" &
  id=$(window_id)
  sleep 2.5
  keys "$id" ctrl+shift+f
  sleep 1
  shoot "filtered-panel-hidden-$theme" "$id"
  quit_window "$id"

  # The tweaks for the lists on: grid lines, alternate rows, the classic style.
  write_settings $uitheme 0
  printf 'showhorizontallines=1\naltrowcolors=1\nUseQuarvelClassicTheme=1\n' >>"$work/Quarvel3.ini"
  "$work/quarvel" "$sample" &
  id=$(window_id)
  sleep 2.5
  keys "$id" ctrl+Home Down Right
  sleep 0.5
  shoot "classic-grid-$theme" "$id"
  keys "$id" ctrl+Tab
  sleep 2
  shoot "classic-grid-file-view-$theme" "$id"
  quit_window "$id"

  # The treemap of the folder: the hint of the tile under the mouse, then a zoomed folder.
  write_settings $uitheme 0
  "$work/quarvel" "$sample" &
  id=$(window_id)
  sleep 3
  xdotool mousemove --window "$id" 300 640
  sleep 0.8
  shoot "treemap-hint-$theme" root
  keys "$id" ctrl+Home Down KP_Add
  sleep 1.5
  shoot "treemap-zoomed-$theme" "$id"
  # The map's own menus: the items' menu on a tile, the options in the border around them.
  xdotool mousemove --window "$id" 300 640 click 3
  sleep 1
  shoot "treemap-context-menu-$theme" root
  keys_here Escape
  sleep 0.5
  xdotool mousemove --window "$id" 11 640 click 3
  sleep 1
  shoot "treemap-options-menu-$theme" root
  keys_here Escape
  sleep 0.5
  # The File View: largest files first, duplicates, and the matches of a search.
  keys "$id" ctrl+Tab
  sleep 2
  xdotool type --delay 80 "img"
  sleep 2
  shoot "file-view-$theme" "$id"
  quit_window "$id"

  # Items removed by another program after the scan: struck out in the tree, framed in red
  # on the treemap. Then the views' context menu and the properties dialog.
  rm -rf "$work/removals"
  cp -r "$sample" "$work/removals"
  write_settings $uitheme 0
  "$work/quarvel" "$work/removals" &
  id=$(window_id)
  sleep 3
  rm -rf "$work/removals/music" "$work/removals/docs/report_3.pdf"
  sleep 1.5
  keys "$id" ctrl+Home Down Down Right Down
  sleep 0.8
  shoot "removed-items-$theme" "$id"
  keys "$id" ctrl+Home Down Menu
  sleep 1
  shoot "context-menu-$theme" root
  # The last entry of the menu: "Properties".
  keys_here Up Return
  sleep 1.5
  shoot "properties-dialog-$theme" root
  keys_here Escape
  sleep 0.5
  # The question before a permanent delete (answered No).
  keys "$id" shift+Delete
  sleep 1.5
  shoot "delete-question-$theme" root
  keys_here Escape
  quit_window "$id"

  # The tree compared with an earlier snapshot of the folder: the change columns, sorted by
  # the size change (a click on its header), and the comparison in the status bar.
  rm -rf "$work/changes" "$work/changes-before.qvsnap"
  cp -r "$sample" "$work/changes"
  "$work/quarvel" --snapshot="$work/changes-before.qvsnap" "$work/changes" >/dev/null
  rm -rf "$work/changes/docs" "$work/changes/photos/2024/img_3.jpg"
  head -c 400000 /dev/urandom >>"$work/changes/music/track_2.flac"
  head -c 90000 /dev/urandom >"$work/changes/music/track_6.flac"
  head -c 20000 /dev/urandom >"$work/changes/src/lib/mod_1.cpp"
  write_settings $uitheme 0
  "$work/quarvel" "/compare=$work/changes-before.qvsnap" "$work/changes" &
  id=$(window_id)
  sleep 3
  keys "$id" ctrl+Home Down Right Down Down Right
  sleep 0.8
  shoot "compare-columns-$theme" "$id"
  # The Changes treemap (F7) with its legend, and the File View's largest changes (the check
  # box after the search row's other controls).
  keys "$id" F7
  sleep 2
  shoot "compare-changes-map-$theme" "$id"
  keys "$id" ctrl+Tab
  sleep 1.5
  for _ in $(seq 7); do keys_here Tab; done
  keys_here space
  sleep 2
  shoot "compare-largest-changes-$theme" "$id"
  quit_window "$id"

  # The scan history: the scans made above (the image, the sample folder and its copy), newest
  # first; then the newest opened from it, whose items are read-only (the context menu).
  write_settings $uitheme 0
  "$work/quarvel" &
  id=$(window_id)
  sleep 1.5
  keys "$id" ctrl+h
  sleep 2
  shoot "scan-history-dialog-$theme" root
  keys_here Return
  sleep 3
  keys "$id" ctrl+Home Down Down Menu
  sleep 1
  shoot "scan-history-read-only-$theme" root
  keys_here Escape
  quit_window "$id"

  # An ordinary user's window: the administrator warning panel, and the update bar after the
  # daily check found a newer version.
  cat >"$work/user/Quarvel3.ini" <<INI
[frmQuarvelMain]
uitheme=$uitheme
FormWidth=1240
FormHeight=780
WindowLeft=0
WindowTop=0
INI
  chown 65534:65534 "$work/user/Quarvel3.ini"
  QUARVEL_UPDATE_URL=http://127.0.0.1:8797 setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$work/user" XDG_RUNTIME_DIR="$work/user/run" "$work/user/quarvel" "$sample" &
  id=$(window_id)
  sleep 3
  shoot "notices-$theme" "$id"
  quit_window "$id"
  pkill -f "$work/user/quarvel" 2>/dev/null || true
done

# The main window in other languages: German has the longest words, Japanese needs CJK
# glyphs. A folder scan with the filter panel, the File View with a search, the options
# menu and the tweaks dialog.
for language in de ja; do
  echo "Pictures ($language):"
  write_settings 1 1 "$language"
  "$work/quarvel" "$sample" &
  id=$(window_id)
  sleep 3
  shoot "lang-$language-tree" "$id"
  keys "$id" ctrl+Tab
  sleep 2
  xdotool type --delay 80 "img"
  sleep 2
  shoot "lang-$language-file-view" "$id"
  keys "$id" alt+o
  sleep 0.5
  shoot "lang-$language-options-menu" root
  for _ in $(seq 7); do keys_here Up; done
  keys_here Return
  sleep 2
  shoot "lang-$language-tweaks-dialog" root
  keys_here Escape
  quit_window "$id"
done

echo "Pictures (device pixel ratio 2):"
start_display 2560 1600
write_settings 1 0
QT_SCALE_FACTOR=2 "$work/quarvel" "$image" &
id=$(window_id)
sleep 2.5
shoot "tree-ntfs-dpr2" "$id"
quit_window "$id"
