#!/usr/bin/env bash
# Builds the Debian package from an already built tree (CPack, no recompilation), checks its
# file list and control fields, installs it into a temporary root with dpkg -x, runs the
# program from there (version, a headless CSV export, every catalogue in ../share/quarvel) and
# validates the desktop files (and that they carry every language), the manual page and the
# package with lintian.
#
#   package_test.sh BUILD_DIR VERSION
# Exit status 77 (skipped) when a packaging tool is missing.
set -euo pipefail
build=$1
version=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# The language codes of the catalogues in resources/po, in the order the program sorts them.
codes=$(for po in "$source_dir"/resources/po/*.po; do basename "$po" .po; done | LC_ALL=C sort)

tools=(cpack dpkg-deb dpkg-shlibdeps dpkg-architecture lintian appstreamcli desktop-file-validate man)
missing=()
for tool in "${tools[@]}"; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "skipped: ${missing[*]} not installed (dpkg-dev, lintian, appstream, desktop-file-utils, man-db)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# CPack stages and writes into its own folder, so the build's own package target is untouched.
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb="$work/out/quarvel_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb"
[ -f "$deb" ] || { echo "no $(basename "$deb") in:"; ls "$work/out"; exit 1; }
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# The file list: every expected path, nothing outside /usr, the program executable.
dpkg-deb -c "$deb" >"$work/contents"
expected=(
  ./usr/bin/quarvel
  ./usr/share/applications/quarvel.desktop
  ./usr/share/mime/packages/quarvel-mft.xml
  ./usr/share/metainfo/org.quarvel.quarvel.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/quarvel.svg
  ./usr/share/man/man1/quarvel.1.gz
  ./usr/share/doc/quarvel/copyright
  ./usr/share/doc/quarvel/changelog.gz
)
for code in $codes; do
  expected+=("./usr/share/quarvel/locale/$code/LC_MESSAGES/default.mo")
done
for size in 16 22 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/quarvel.png")
done
for path in "${expected[@]}"; do
  grep -q " $path\$" "$work/contents" || fail "missing from the package: $path"
done
outside=$(awk '{print $6}' "$work/contents" | grep -v -e '^\./$' -e '^\./usr/' || true)
[ -z "$outside" ] || fail "outside /usr: $outside"
grep -q '^-rwxr-xr-x root/root .* \./usr/bin/quarvel$' "$work/contents" ||
  fail "usr/bin/quarvel is not an executable owned by root: $(grep usr/bin/quarvel "$work/contents")"

# Computed dependencies: dpkg-shlibdeps found the C library and Qt.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6core6 libstdc++6; do
  [[ "$depends" == *"$library "* ]] || fail "Depends lacks $library: $depends"
done

# Installed into a root of its own and run from there, with a home of its own.
dpkg -x "$deb" "$work/root"
quarvel="$work/root/usr/bin/quarvel"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_STATE_HOME="$work/home/state" XDG_RUNTIME_DIR="$work/home/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

out=$("$quarvel" --version) || fail "--version exit status $?"
[ "$out" = "Quarvel ${version%.*}" ] || fail "--version printed '$out', not 'Quarvel ${version%.*}'"

mkdir -p "$work/scan/sub"
printf 'hello\n' >"$work/scan/a.txt"
head -c 5000 /dev/zero >"$work/scan/sub/b.bin"
status=0
"$quarvel" --export="$work/list.csv" "$work/scan" 2>"$work/export.err" || status=$?
[ "$status" -eq 0 ] || fail "headless export exit status $status: $(cat "$work/export.err")"
for row in "\"$work/scan/\",5006," "\"$work/scan/a.txt\",6," "\"$work/scan/sub/\",5000," \
  "\"$work/scan/sub/b.bin\",5000,"; do
  grep -qF "$row" "$work/list.csv" || fail "the CSV has no row beginning $row"
done
head -1 "$work/list.csv" | grep -q 'File Name,Size,Allocated,Modified' ||
  fail "the CSV header is $(head -1 "$work/list.csv")"
[ "$(wc -l <"$work/list.csv")" -eq 5 ] || fail "the CSV has $(wc -l <"$work/list.csv") lines, not 5"

# The catalogues are read from ../share/quarvel: every packaged one is available, and a
# language becomes available once its catalogue is put there.
catalogues="$work/root/usr/share/quarvel/locale"
if "$quarvel" -setlanguage xx 2>"$work/lang.err"; then
  fail "-setlanguage xx succeeded without a catalogue"
fi
available=$(echo $codes | sed 's/ /, /g')
grep -qF "available: $available" "$work/lang.err" ||
  fail "the catalogue list is not '$available': $(cat "$work/lang.err")"
# A packaged language in use: the CSV header of a headless export in German.
"$quarvel" -setlanguage de 2>"$work/lang.err" || fail "-setlanguage de: $(cat "$work/lang.err")"
"$quarvel" --export="$work/list-de.csv" "$work/scan" 2>"$work/export.err" ||
  fail "headless export in German: $(cat "$work/export.err")"
head -1 "$work/list-de.csv" | grep -q 'Dateiname,Größe,Belegt,Geändert' ||
  fail "the German CSV header is $(head -1 "$work/list-de.csv")"
mkdir -p "$catalogues/xx/LC_MESSAGES"
cp "$catalogues/en/LC_MESSAGES/default.mo" "$catalogues/xx/LC_MESSAGES/"
"$quarvel" -setlanguage xx 2>"$work/lang.err" ||
  fail "-setlanguage xx failed with a catalogue in usr/share/quarvel: $(cat "$work/lang.err")"

# The desktop files, the manual page and the package as a whole.
share="$work/root/usr/share"
desktop-file-validate "$share/applications/quarvel.desktop" || fail "desktop-file-validate"
# The entry, the MIME types and the AppStream description speak every packaged language.
entry="$share/applications/quarvel.desktop"
for code in $codes; do
  [ "$code" = en ] && continue
  for key in Name GenericName Comment Keywords; do
    grep -q "^$key\[$code\]=." "$entry" || fail "the desktop entry has no $key[$code]"
  done
  [ "$(grep -c "<comment xml:lang=\"$code\">" "$share/mime/packages/quarvel-mft.xml")" -eq 3 ] ||
    fail "the MIME package lacks a comment in $code"
  grep -q "<summary xml:lang=\"$code\">" "$share/metainfo/org.quarvel.quarvel.metainfo.xml" ||
    fail "the AppStream description has no summary in $code"
done
grep -qx 'GenericName\[de\]=Speicherplatzanalyse' "$entry" ||
  fail "the German generic name is $(grep '^GenericName\[de\]' "$entry")"
appstreamcli validate --no-net "$share/metainfo/org.quarvel.quarvel.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "appstreamcli validate"; }
man_warnings=$(MANWIDTH=80 man --warnings -l "$share/man/man1/quarvel.1.gz" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "the manual page: $man_warnings"
lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || true
if grep -q '^E: ' "$work/lintian.log"; then
  fail "lintian errors:"
  grep '^E: ' "$work/lintian.log"
fi
grep -E '^[WI]: ' "$work/lintian.log" | sed 's/^/lintian: /' || true

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "package checks passed"
