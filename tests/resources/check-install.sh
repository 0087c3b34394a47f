#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that the program, its
# desktop files, the MIME type of the state files and the manual page land
# where a freedesktop system looks for them.
# Usage: check-install.sh <cmake> <build dir> <prefix> [<config>]
set -uo pipefail

cmake=$1 build=$2 prefix=$3 config=${4:-}
app_id=org.example.Kestrove
failures=0
# The state files' types, one per emulator (the compressed Mednafen state
# has one of its own).
mime_types=(application/x-zsnes-savestate application/x-snes9x-savestate application/x-retroarch-savestate
            application/x-mednafen-savestate application/x-mednafen-compressed-savestate
            application/x-bsnes-savestate application/x-bsnes-savestate-archive application/x-ares-savestate
            application/x-mesen-savestate)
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
  else
    # The PNG signature and the IHDR's width and height, read whole first
    # (no early-exiting reader in a pipe under pipefail).
    header=$(od -An -tx1 -N 24 "$icon" | tr -d ' \n')
    [[ $header =~ ^89504e470d0a1a0a.{16}$(printf '%08x%08x' "$size" "$size")$ ]] \
      || fail "hicolor ${size}x${size} icon is not a ${size}x${size} PNG"
  fi
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "scalable icon missing"

if [ -f "$desktop" ]; then
  # The entry names the installed program and icon by the names they got;
  # the program by its path, so that it starts without the prefix on PATH.
  grep -qxF "Exec=$prefix/bin/kestrove %f" "$desktop" \
    || fail "desktop entry does not start $prefix/bin/kestrove with the file: $(grep '^Exec=' "$desktop")"
  grep -qx "Icon=$app_id" "$desktop" || fail "desktop entry names another icon"
  grep -qx "MimeType=$(IFS=';'; echo "${mime_types[*]}");" "$desktop" \
    || fail "desktop entry lists other MIME types: $(grep '^MimeType=' "$desktop")"
  # A menu search for Mario finds the program, in English and in Greek.
  for key in Keywords 'Keywords\[el\]'; do
    keywords=";$(sed -n "s/^$key=//p" "$desktop")"
    for word in Mario 'Super Mario World' SNES ZSNES Snes9x RetroArch Mednafen; do
      [[ $keywords == *";$word;"* ]] || fail "$key lacks $word: $keywords"
    done
  done
  keywords=";$(sed -n 's/^Keywords\[el\]=//p' "$desktop")"
  for word in 'Μάριο' 'Σούπερ Μάριο Γουόρλντ'; do
    [[ $keywords == *";$word;"* ]] || fail "Keywords[el] lacks $word: $keywords"
  done
fi
if [ -f "$metainfo" ]; then
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
    || fail "metainfo launches another desktop entry"
  for type in "${mime_types[@]}"; do
    grep -q "<mediatype>$type</mediatype>" "$metainfo" || fail "metainfo does not provide $type"
  done
fi
# The types the desktop entry opens are the ones the MIME package defines.
if [ -f "$mime" ]; then
  defined=$(grep -o '<mime-type type="[^"]*"' "$mime" | cut -d'"' -f2 | sort | tr '\n' ' ')
  expected=$(printf '%s\n' "${mime_types[@]}" | sort | tr '\n' ' ')
  [ "$defined" = "$expected" ] || fail "the MIME package defines $defined"
fi

# AppStream's own check of an installed tree: metainfo, desktop entry and
# icon have to match up.
if ! appstreamcli validate-tree --no-net "$prefix"; then
  fail "appstreamcli validate-tree rejects the installed files"
fi

[ "$failures" -eq 0 ] || exit 1
echo "installed layout OK"
