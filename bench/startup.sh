#!/usr/bin/env bash
# Start-up time of Morvel against a bare Qt main window (bench/bare_window.cpp): each is started
# in turn, ROUNDS times, under Xvfb without a window manager, and timed from its start to the
# mapping of its window, and to the first drawing in it (bench/mapped_window_probe.cpp). Prints
# the medians and the median of the rounds' ratios, of wall time to the map, of the CPU time each
# had used by then (on a busy machine the CPU figures are the steadier) and of wall time to the
# first drawing. A figure to watch, not a pass/fail check.
# Beside them runs the same bare window with one caption in Morvel's font
# (bench/caption_window.cpp): its ratio is what a window pays for showing any text at all.
# Where a session bus can be started (dbus-run-session), everything is timed again under one, as
# on a desktop: with no bus, Qt's accessibility bridge tries to start one when the first control
# gets its text, which the bare window does only after its map.
#   bench/startup.sh [BUILD_DIR] [ROUNDS]      (defaults: build, 20; needs the benchmarks built)
set -euo pipefail
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
rounds=${2:-20}

if [ "${MORVEL_STARTUP_INSIDE:-}" = "" ]; then
  export MORVEL_STARTUP_INSIDE=xvfb
  exec xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$self" "$build" "$rounds"
fi
if [ "$MORVEL_STARTUP_INSIDE" = xvfb ]; then
  unset DBUS_SESSION_BUS_ADDRESS
  echo "without a session bus:"
elif [ "$MORVEL_STARTUP_INSIDE" = bus ]; then
  echo "under a session bus:"
fi

probe=$build/bench/mapped_window_probe
bare=$build/bench/bare_window
caption=$build/bench/caption_window
morvel=$build/src/ui/morvel
for p in "$probe" "$bare" "$caption" "$morvel"; do
  [ -x "$p" ] || { echo "startup.sh: $p is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
cd "$work"

# One untimed start of each fills the file and font caches.
for p in "$bare" "$caption" "$morvel"; do "$probe" "$p" >/dev/null; done

: >"$work/times"
for ((i = 0; i < rounds; i++)); do
  # The order turns each round, so no program always runs right after the same other one.
  case $((i % 3)) in
    0) m=$("$probe" "$morvel"); b=$("$probe" "$bare"); c=$("$probe" "$caption") ;;
    1) b=$("$probe" "$bare"); c=$("$probe" "$caption"); m=$("$probe" "$morvel") ;;
    2) c=$("$probe" "$caption"); m=$("$probe" "$morvel"); b=$("$probe" "$bare") ;;
  esac
  echo "$m $b $c" >>"$work/times"  # map, CPU and drawing of: morvel, bare, caption
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v c="$1" '{ print $c }' "$work/times" | median; }
ratio() { awk -v m="$1" -v b="$2" '{ print $m / $b }' "$work/times" | median; }
printf 'start-up to mapped window, median of %d interleaved rounds: morvel %.1f ms, bare Qt window %.1f ms, ratio %.2f\n' \
  "$rounds" "$(column 1)" "$(column 4)" "$(ratio 1 4)"
printf 'CPU time used by then, median: morvel %.1f ms, bare Qt window %.1f ms, ratio %.2f\n' \
  "$(column 2)" "$(column 5)" "$(ratio 2 5)"
printf 'start-up to the first drawing in the window, median: morvel %.1f ms, bare Qt window %.1f ms, ratio %.2f\n' \
  "$(column 3)" "$(column 6)" "$(ratio 3 6)"
printf 'the bare window with one caption: mapped %.1f ms, ratio %.2f; CPU %.1f ms, ratio %.2f; drawn %.1f ms, ratio %.2f\n' \
  "$(column 7)" "$(ratio 7 4)" "$(column 8)" "$(ratio 8 5)" "$(column 9)" "$(ratio 9 6)"

if [ "$MORVEL_STARTUP_INSIDE" = xvfb ] && command -v dbus-run-session >/dev/null; then
  # Inside the same X server; the bus lives as long as the timing. (A bus daemon that may not
  # raise its file limit says so; that changes nothing here.)
  MORVEL_STARTUP_INSIDE=bus dbus-run-session -- "$self" "$build" "$rounds" 2> >(grep -v 'Failed to set fd limit' >&2) \
    || echo "startup.sh: no figures under a session bus, which could not be started"
fi
