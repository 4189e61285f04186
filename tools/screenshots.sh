#!/usr/bin/env bash
# Remakes the README's screenshots by driving the real programs under Xvfb with openbox and
# xdotool: the main window with the example measures, the texture window with a marked region
# of docs/windscreen.bmp, and the viewer showing the file that Morvel then writes.
#   tools/screenshots.sh [BUILD_DIR]      (default: build)
# Needs: apt-get install xvfb xauth openbox imagemagick x11-utils xdotool
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)

if [ "${MORVEL_SCREENSHOTS_INSIDE:-}" != 1 ]; then
  MORVEL_SCREENSHOTS_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$0" "$build"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cp "$repo/docs/windscreen.bmp" "$work/"

openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# window NAME: the id of the visible window with exactly that title, once it is there.
window() { xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1; }

# shoot ID FILE: the window with its frame, cut from the whole screen.
shoot() {
  local id=$1 file=$2 x y w h left right top bottom
  sleep 0.5
  eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print "x=" $4}
    /Absolute upper-left Y/ {print "y=" $4} /Width:/ {print "w=" $2} /Height:/ {print "h=" $2}')"
  IFS=', ' read -r left right top bottom < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //')
  import -window root -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" \
    +repage -strip -define png:compression-level=9 "$file"
  echo "wrote $file"
}

# field TEXT: replaces the focused field's text, then moves on with Tab.
field() { xdotool key --clearmodifiers ctrl+a; xdotool type --delay 30 "$1"; xdotool key Tab; }

cd "$work"
"$build/src/ui/morvel" &
pids+=($!)
main=$(window Morvel)
xdotool windowactivate --sync "$main"

# The measures in the fields' tab order: width, length, height, ground height, the two bonnet
# heights, the two windscreen positions, the two rear-window positions, the two rear heights.
for text in 1,8 4,2 1,4 0,3 0,9 1 1,2 2 0,8 1,2 0,9 1; do field "$text"; done
# Past the nine panel buttons to the file name.
xdotool key --repeat 9 Tab
xdotool type --delay 30 car.b3d
shoot "$main" "$repo/docs/main-window.png"

# Back to "Szélvédő" (the windscreen) and open the texture window for it.
xdotool key --repeat 8 shift+Tab
xdotool key space
texture=$(window 'texturázás')
xdotool windowactivate --sync "$texture"
xdotool mousemove --window "$texture" 732 154 click 1   # picture name
xdotool type --delay 30 windscreen.bmp
xdotool mousemove --window "$texture" 861 140 click 1   # "Kép betöltése"
sleep 0.5
# The picture's top-left pixel is at 16, 16 in the window: mark the glass with its seal, from
# 10, 14 to 310, 184, with a few moves between the two clicks as a hand would make.
xdotool mousemove --window "$texture" 26 30 click 1
for step in 1 2 3 4 5 6 7 8 9; do
  xdotool mousemove --window "$texture" $((26 + 30 * step)) $((30 + 17 * step))
  sleep 0.05
done
xdotool mousemove --window "$texture" 326 200 click 1
shoot "$texture" "$repo/docs/texture-window.png"
xdotool mousemove --window "$texture" 757 420 click 1   # "Ok"

# From "Szélvédő" on to "Generate b3d file", then close the "Kész!" message.
xdotool windowactivate --sync "$main"
xdotool key --repeat 10 Tab
xdotool key space
sleep 1
xdotool key Return
sleep 0.5
echo "--- car.b3d: $(wc -l <car.b3d) lines, the first ones, then the windscreen and its texture:"
head -n 16 car.b3d | tr -d '\r'
echo "..."
grep -a -A 18 '^; szelvedo' car.b3d | tr -d '\r'

"$build/src/viewer/morvel-view" "$work/car.b3d" &
pids+=($!)
viewer=$(window 'car.b3d - Morvel Viewer')
sleep 1
shoot "$viewer" "$repo/docs/viewer.png"

# The example train: three example cars on turning wheel sets, with the clock and the train and
# route state beside them; the left doors are opened on the panel, so the door lamps show.
"$build/src/viewer/morvel-view" "$repo/docs/example-train" &
pids+=($!)
train=$(window 'example-train - Morvel Viewer')
xdotool windowactivate --sync "$train"
xdotool windowsize "$train" 1200 700
sleep 1
shoot "$train" "$repo/docs/viewer-train.png"
