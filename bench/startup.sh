#!/usr/bin/env bash
# Start-up time to the first shown window and peak resident memory of
# kestrove, beside a Qt Widgets window with one label (bench/bare_window.cpp
# built as text_window) and, for context, the same window without the label,
# built in the same tree, measured in the same run on one private Xvfb (via
# xvfb-run). The fonts are the machine's: run it once per font set up.
#
#   bash bench/startup.sh [-n RUNS] [-b BUILD_DIR] [--settle-ms MS] [--warmup N]
#                         [--display N] [--no-build]
#
# Runs alternate between the two programs (kestrove first on odd rounds, the bare
# window first on even ones). Each run is timed by bench/startup_probe: from just
# before the program is spawned until the X server reports the map of its first
# top-level window; after --settle-ms it reads VmHWM (peak resident set) from
# /proc, then ends the program with SIGTERM. Prints medians and the ratios
# kestrove / one-label window; the target is at most 1.1x on both (a window
# with text pays for the font stack, which kestrove cannot avoid). Exits 0
# whether or not the target is met, non-zero only when a measurement could not
# be made.
set -euo pipefail

runs=10
build_dir=build
settle_ms=1000
warmup=1
display=""
do_build=1
inner=0

usage() {
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
  exit "${1:-0}"
}

args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    -n|--runs) runs="$2"; shift 2 ;;
    -b|--build-dir) build_dir="$2"; shift 2 ;;
    --settle-ms) settle_ms="$2"; shift 2 ;;
    --warmup) warmup="$2"; shift 2 ;;
    --display) display="${2#:}"; shift 2 ;;
    --no-build) do_build=0; shift ;;
    --under-xvfb) inner=1; shift ;;
    -h|--help) usage 0 ;;
    *) echo "startup.sh: unknown option $1" >&2; usage 2 >&2 ;;
  esac
done
for v in "$runs" "$settle_ms" "$warmup"; do
  [[ "$v" =~ ^[0-9]+$ ]] || { echo "startup.sh: not a number: $v" >&2; exit 2; }
done
[ "$runs" -ge 1 ] || { echo "startup.sh: need at least one run" >&2; exit 2; }

cd "$(dirname "$0")/.."
build_dir="$(cd "$build_dir" 2>/dev/null && pwd)" || { echo "startup.sh: no build directory $build_dir" >&2; exit 2; }
kestrove="$build_dir/kestrove"
bare="$build_dir/bench/bare_window"
# For context only: the bare window with one line of text, i.e. what any
# window pays for the font stack (fontconfig, FreeType, HarfBuzz, a font file).
text="$build_dir/bench/text_window"
probe="$build_dir/bench/startup_probe"

if [ "$inner" -eq 0 ]; then
  if [ "$do_build" -eq 1 ]; then
    cmake --build "$build_dir" --target kestrove bare_window text_window startup_probe
  fi
  for f in "$kestrove" "$bare" "$text" "$probe"; do
    [ -x "$f" ] || { echo "startup.sh: $f is missing (build it, or drop --no-build; startup_probe needs libxcb1-dev)" >&2; exit 2; }
  done
  command -v xvfb-run >/dev/null || { echo "startup.sh: xvfb-run is missing (bash scripts/setup-deps tools)" >&2; exit 2; }
  if [ -z "$display" ]; then
    for d in $(seq 20 29); do
      if [ ! -e "/tmp/.X$d-lock" ] && [ ! -e "/tmp/.X11-unix/X$d" ]; then display=$d; break; fi
    done
    [ -n "$display" ] || { echo "startup.sh: displays :20-:29 are all taken; pass --display N" >&2; exit 2; }
  fi
  # xvfb-run starts Xvfb on :$display, waits until it is ready, and stops it when we return.
  # -noreset: by default Xvfb resets whenever its last client leaves, i.e. after every
  # run, and refuses connections while it does, which made the next run fail now and then.
  exec xvfb-run -n "$display" -s "-screen 0 1280x800x24 -nolisten tcp -noreset" \
    bash "$0" "${args[@]}" --under-xvfb
fi

# From here on we run inside xvfb-run with DISPLAY set to our private server.
# Both programs get the same environment; make sure Qt uses that X server.
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

log="$(mktemp "${TMPDIR:-/tmp}/kestrove-startup.XXXXXX")"
trap 'rm -f "$log"' EXIT

# measure <program> [--verbose]: sets ms and hwm (KiB) from one probe run
measure() {
  local out
  if ! out="$("$probe" --settle-ms "$settle_ms" ${2:+"$2"} -- "$1" 2>>"$log")"; then
    echo "startup.sh: measuring $1 failed; its output and the probe's:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
  read -r ms hwm _ <<<"$out"
}

echo "Display $DISPLAY (Xvfb 1280x800x24), $runs runs each, interleaved, settle ${settle_ms} ms, $warmup warm-up run(s) each"
for ((i = 0; i < warmup; i++)); do
  measure "$kestrove" --verbose
  measure "$bare" --verbose
  measure "$text" --verbose
done
grep '^startup_probe: .* mapped ' "$log" | sort -u | sed 's/^startup_probe: /  first window: /' || true

k_ms=(); k_kib=(); b_ms=(); b_kib=(); t_ms=(); t_kib=()
for ((i = 1; i <= runs; i++)); do
  if ((i % 2)); then order=(k b t); else order=(t b k); fi
  for who in "${order[@]}"; do
    case "$who" in
      k) measure "$kestrove"; k_ms+=("$ms"); k_kib+=("$hwm") ;;
      b) measure "$bare"; b_ms+=("$ms"); b_kib+=("$hwm") ;;
      t) measure "$text"; t_ms+=("$ms"); t_kib+=("$hwm") ;;
    esac
  done
  if [ -t 2 ]; then printf '\r  run %d/%d' "$i" "$runs" >&2; fi
done
if [ -t 2 ]; then printf '\r%20s\r' '' >&2; fi

# stats v1 v2 ...: prints "median min max"
stats() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    print m, v[1], v[NR] }'
}
read -r k_ms_med k_ms_min k_ms_max < <(stats "${k_ms[@]}")
read -r b_ms_med b_ms_min b_ms_max < <(stats "${b_ms[@]}")
read -r k_kib_med k_kib_min k_kib_max < <(stats "${k_kib[@]}")
read -r b_kib_med b_kib_min b_kib_max < <(stats "${b_kib[@]}")
read -r t_ms_med t_ms_min t_ms_max < <(stats "${t_ms[@]}")
read -r t_kib_med t_kib_min t_kib_max < <(stats "${t_kib[@]}")

awk -v runs="$runs" \
    -v kt="$k_ms_med" -v kt0="$k_ms_min" -v kt1="$k_ms_max" \
    -v bt="$b_ms_med" -v bt0="$b_ms_min" -v bt1="$b_ms_max" \
    -v km="$k_kib_med" -v km0="$k_kib_min" -v km1="$k_kib_max" \
    -v bm="$b_kib_med" -v bm0="$b_kib_min" -v bm1="$b_kib_max" \
    -v tt="$t_ms_med" -v tt0="$t_ms_min" -v tt1="$t_ms_max" \
    -v tm="$t_kib_med" -v tm0="$t_kib_min" -v tm1="$t_kib_max" '
function mib(k) { return k / 1024 }
BEGIN {
  target = 1.1
  rt = kt / tt; rm = km / tm
  printf "\n%-15s  %-30s  %-30s\n", "", "start-up to first window, ms", "peak resident memory, MiB"
  printf "%-15s  %-30s  %-30s\n", "", "median (min-max)", "median (min-max)"
  printf "%-15s  %-30s  %-30s\n", "kestrove", sprintf("%.1f (%.1f-%.1f)", kt, kt0, kt1), sprintf("%.1f (%.1f-%.1f)", mib(km), mib(km0), mib(km1))
  printf "%-15s  %-30s  %-30s\n", "one label", sprintf("%.1f (%.1f-%.1f)", tt, tt0, tt1), sprintf("%.1f (%.1f-%.1f)", mib(tm), mib(tm0), mib(tm1))
  printf "%-15s  %-30s  %-30s\n", "ratio", sprintf("%.2fx", rt), sprintf("%.2fx", rm)
  printf "%-15s  %-30s  %-30s\n", "target <=1.1x", (rt <= target ? "met" : "NOT met"), (rm <= target ? "met" : "NOT met")
  printf "\nFor context, the window without the label (no font stack at all):\n"
  printf "%-15s  %-30s  %-30s\n", "bare window", sprintf("%.1f (%.1f-%.1f)", bt, bt0, bt1), sprintf("%.1f (%.1f-%.1f)", mib(bm), mib(bm0), mib(bm1))
  printf "%-15s  %-30s  %-30s\n", "kestrove vs it", sprintf("%.2fx", kt / bt), sprintf("%.2fx", km / bm)
}'
exit 0
