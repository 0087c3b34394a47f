#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that the program, its
# desktop files, the MIME type of the state files and the manual page land
# where a freedesktop system looks for them.
# Usage: check-install.sh <cmake> <build dir> <prefix> [<config>]
set -uo pipefail

cmake=$1 build=$2 prefix=$3 config=${4:-}
app_id=org.example.Kestrove
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$prefix"
args=(--install "$build" --prefix "$prefix")
[ -n "$config" ] && args+=(--config "$config")
if ! "$cmake" "${args[@]}"; then
  echo "FAIL: cmake --install failed" >&2
  exit 1
fi

[ -x "$prefix/bin/kestrove" ] || fail "bin/kestrove missing or not executable"

desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
[ -f "$desktop" ] || fail "share/applications/$app_id.desktop missing"
[ -f "$metainfo" ] || fail "share/metainfo/$app_id.metainfo.xml missing"
mime=$prefix/share/mime/packages/$app_id.xml
[ -f "$mime" ] || fail "share/mime/packages/$app_id.xml missing"
[ -f "$prefix/share/man/man1/kestrove.1.gz" ] || fail "share/man/man1/kestrove.1.gz missing"

for size in 16 22 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  if [ ! -f "$icon" ]; then
    fail "hicolor ${size}x${size} icon missing"
  elif ! head -c 24 "$icon" | od -An -tx1 | tr -d ' \n' | grep -q "^89504e470d0a1a0a.\{16\}$(printf '%08x%08x' "$size" "$size")$"; then
    fail "hicolor ${size}x${size} icon is not a ${size}x${size} PNG"
  fi
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "scalable icon missing"

if [ -f "$desktop" ]; then
  # The entry names the installed program and icon by the names they got.
  grep -qx "Exec=kestrove %f" "$desktop" || fail "desktop entry does not start kestrove with the file"
  grep -qx "Icon=$app_id" "$desktop" || fail "desktop entry names another icon"
  grep -qx "MimeType=application/x-zsnes-savestate;" "$desktop" || fail "desktop entry lists another MIME type"
fi
if [ -f "$metainfo" ]; then
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
    || fail "metainfo launches another desktop entry"
  grep -q "<mediatype>application/x-zsnes-savestate</mediatype>" "$metainfo" \
    || fail "metainfo does not provide the MIME type"
fi

# AppStream's own check of an installed tree: metainfo, desktop entry and
# icon have to match up.
if ! appstreamcli validate-tree --no-net "$prefix"; then
  fail "appstreamcli validate-tree rejects the installed files"
fi

[ "$failures" -eq 0 ] || exit 1
echo "installed layout OK"
