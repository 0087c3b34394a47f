#!/usr/bin/env bash
# under-openbox.sh WIDTHxHEIGHT COMMAND [ARG...]
# Runs COMMAND on a private X server (Xvfb, through xvfb-run) whose screen is
# WIDTHxHEIGHT, with openbox managing its windows as on a user's desktop:
# openbox's own default settings, and a home of its own that goes with the
# run. COMMAND starts once openbox has finished starting (openbox runs it,
# as it runs a session's autostart), so that no window of COMMAND's meets a
# window manager still setting up; COMMAND's status is the script's.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: under-openbox.sh WIDTHxHEIGHT COMMAND [ARG...]" >&2; exit 2; }
size=$1
shift
[[ "$size" =~ ^[0-9]+x[0-9]+$ ]] || { echo "under-openbox.sh: not a screen size: $size" >&2; exit 2; }
for tool in openbox xvfb-run; do
  command -v "$tool" >/dev/null || { echo "under-openbox.sh: $tool is missing (bash scripts/setup-deps test)" >&2; exit 2; }
done

run=$(mktemp -d "${TMPDIR:-/tmp}/kestrove-openbox.XXXXXX")
trap 'rm -rf "$run"' EXIT
mkdir "$run/home"

# What openbox runs once it is up: COMMAND, then its status into a file, then
# openbox is told to end, which ends xvfb-run.
{
  echo 'status=0'
  printf '%q ' "$@"
  echo '|| status=$?'
  printf 'echo "$status" > %q\n' "$run/status"
  echo 'openbox --exit'
} > "$run/command"

xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp" \
  env HOME="$run/home" XDG_CONFIG_HOME= XDG_CACHE_HOME= XDG_DATA_HOME= \
  openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml --startup "bash $run/command" || true

[ -s "$run/status" ] || { echo "under-openbox.sh: openbox ended before the command did" >&2; exit 1; }
exit "$(cat "$run/status")"
