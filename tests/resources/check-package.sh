#!/usr/bin/env bash
# Builds the Debian package from a build tree with CPack and checks it: its
# name, the control fields, the files it puts in /usr, the copyright file,
# and lintian's verdict (no error, no warning).
# Usage: check-package.sh <cpack> <build dir> <output dir> [<config>]
set -uo pipefail

cpack=$1 build=$2 out=$3 config=${4:-}
app_id=org.example.Kestrove
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$out"
args=(-G DEB --config "$build/CPackConfig.cmake" -B "$out")
[ -n "$config" ] && args+=(-C "$config")
if ! "$cpack" "${args[@]}"; then
  echo "FAIL: cpack failed" >&2
  exit 1
fi

arch=$(dpkg --print-architecture)
deb=$out/kestrove_1.0.0.0_${arch}.deb
if [ ! -f "$deb" ]; then
  echo "FAIL: no $deb; cpack made: $(ls "$out")" >&2
  exit 1
fi

dpkg-deb --info "$deb"

# Control fields.
field() { dpkg-deb --field "$deb" "$1"; }
expect_field() {
  local value
  value=$(field "$1")
  [ "$value" = "$2" ] || fail "$1 is '$value', not '$2'"
}
expect_field Package kestrove
expect_field Version 1.0.0.0
expect_field Architecture "$arch"
expect_field Section utils
expect_field Priority optional
expect_field Homepage https://example.org/kestrove/
# Every check reads a whole text into a variable first: under pipefail, an
# early-exiting reader (grep -q, head) can kill the writer of a pipe with
# SIGPIPE and turn a match into a failure.
maintainer=$(field Maintainer)
grep -qx 'the Kestrove team <[^@>]*@example\.org>' <<<"$maintainer" \
  || fail "Maintainer is '$maintainer'"
# Computed by dpkg-shlibdeps from the program (with version bounds), beside
# the window-system plugins Qt loads at run time.
depends=$(field Depends)
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 zlib1g; do
  grep -Eq "(^|, )${package//+/\\+} \(>= [^)]+\)(,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
for package in qt6-qpa-plugins fonts-dejavu-extra; do
  grep -Eq "(^|, )$package(,|\$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
# A synopsis and a description of a few lines.
description=$(field Description)
synopsis=${description%%$'\n'*}
[ "$synopsis" = "Super Mario World save-state editor" ] || fail "synopsis is '$synopsis'"
[ "$(wc -l <<<"$description")" -ge 4 ] || fail "description has fewer than three lines"

# Files: everything under /usr, the program executable.
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
has() { grep -Eq "^$1 +root/root +[0-9]+ [0-9-]+ [0-9:]+ \./$2\$" <<<"$contents" || fail "no $2 ($1)"; }
file_mode='-rw-r--r--'
has -rwxr-xr-x usr/bin/kestrove
has "$file_mode" "usr/share/applications/$app_id.desktop"
has "$file_mode" "usr/share/metainfo/$app_id.metainfo.xml"
has "$file_mode" "usr/share/mime/packages/$app_id.xml"
for size in 16 22 24 32 48 64 128 256; do
  has "$file_mode" "usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
done
has "$file_mode" "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
has "$file_mode" usr/share/man/man1/kestrove.1.gz
has "$file_mode" usr/share/doc/kestrove/copyright
has "$file_mode" usr/share/doc/kestrove/changelog.gz
outside=$(awk '{print $6}' <<<"$contents" | grep -v '^\./usr/' | grep -vx '\./' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

# The machine-readable copyright file and the licence in the metainfo.
extract() { dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./$1"; }
copyright=$(extract usr/share/doc/kestrove/copyright)
[ "${copyright%%$'\n'*}" = 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ] \
  || fail "copyright is not machine-readable"
grep -qx 'License: GPL-3.0-or-later' <<<"$copyright" || fail "copyright names another licence"
grep -q '/usr/share/common-licenses/GPL-3' <<<"$copyright" || fail "copyright does not point at the licence text"
metainfo=$(extract "usr/share/metainfo/$app_id.metainfo.xml")
grep -q '<project_license>GPL-3.0-or-later</project_license>' <<<"$metainfo" \
  || fail "metainfo names another licence"

# lintian: the package as Debian's own checks see it.
if ! lintian --fail-on error,warning --display-info "$deb"; then
  fail "lintian reports errors or warnings"
fi

[ "$failures" -eq 0 ] || exit 1
echo "package OK: $deb"
