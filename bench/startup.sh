#!/usr/bin/env bash
# Start-up time of Morvel against a bare Qt main window (bench/bare_window.cpp): each is started
# in turn, PAIRS times, under Xvfb without a window manager, and timed from its start to the
# mapping of its window (bench/mapped_window_probe.cpp). Prints both medians and the median of
# the pairs' ratios, of wall time and of the CPU time each had used by then (on a busy machine
# the CPU figures are the steadier). A figure to watch, not a pass/fail check.
#   bench/startup.sh [BUILD_DIR] [PAIRS]      (defaults: build, 20; needs the benchmarks built)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
pairs=${2:-20}

if [ "${MORVEL_STARTUP_INSIDE:-}" != 1 ]; then
  MORVEL_STARTUP_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$0" "$build" "$pairs"
fi

probe=$build/bench/mapped_window_probe
bare=$build/bench/bare_window
morvel=$build/src/ui/morvel
for p in "$probe" "$bare" "$morvel"; do
  [ -x "$p" ] || { echo "startup.sh: $p is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
cd "$work"

# One untimed start of each fills the file and font caches.
"$probe" "$bare" >/dev/null
"$probe" "$morvel" >/dev/null

: >"$work/times"
for ((i = 0; i < pairs; i++)); do
  # The order alternates, so neither program always runs right after the other.
  if ((i % 2 == 0)); then
    b=$("$probe" "$bare"); m=$("$probe" "$morvel")
  else
    m=$("$probe" "$morvel"); b=$("$probe" "$bare")
  fi
  echo "$m $b" >>"$work/times"  # morvel wall, morvel CPU, bare wall, bare CPU
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v c="$1" '{ print $c }' "$work/times" | median; }
ratio() { awk -v m="$1" -v b="$2" '{ print $m / $b }' "$work/times" | median; }
printf 'start-up to mapped window, median of %d interleaved pairs: morvel %.1f ms, bare Qt window %.1f ms, ratio %.2f\n' \
  "$pairs" "$(column 1)" "$(column 3)" "$(ratio 1 3)"
printf 'CPU time used by then, median: morvel %.1f ms, bare Qt window %.1f ms, ratio %.2f\n' \
  "$(column 2)" "$(column 4)" "$(ratio 2 4)"
