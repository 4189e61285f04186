#!/usr/bin/env bash
# morvel-view --check of a route's folder under Wine, on 1, 2, 8 and 15 cores (taskset): the
# Windows build must be at least as fast on all of them as on one. The folder holds 2583 objects
# as routes have them: half B3D, half CSV, 5 to 24 quads in 1 to 4 meshes, four in five textured
# with one of 100 pictures (64 x 64 BMP beside them) and a transparent colour. Prints the
# wall time of each run and its check summary. A figure to watch, not a pass/fail check.
#   bench/check_wine.sh [BUILD_WINDOWS_DIR]     (default: build-windows; needs make windows)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build-windows}" && pwd)
program=$build/bin/morvel-view.exe
[ -f "$program" ] || { echo "no $program: run make windows first"; exit 1; }
source "$repo/scripts/wine-env.sh"

work=$(mktemp -d /tmp/morvel-check-wine-XXXXXX)
trap 'rm -rf "$work"' EXIT
objects=$work/Objects
mkdir -p "$objects"

# The pictures: 64 x 64, 24 bits, one colour each.
bmp() {  # bmp FILE SEED
  # One pixel's three bytes as printf escapes, the format repeated for each of the 4096 pixels.
  local pixel="\\x$(printf %02x $(($2 % 256)))\\x80\\x$(printf %02x $((255 - $2 % 256)))%.0s"
  {
    printf 'BM'; printf '\x36\x30\x00\x00'; printf '\x00\x00\x00\x00'; printf '\x36\x00\x00\x00'
    printf '\x28\x00\x00\x00\x40\x00\x00\x00\x40\x00\x00\x00\x01\x00\x18\x00'
    printf '\x00\x00\x00\x00\x00\x30\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
    # shellcheck disable=SC2059
    printf "$pixel" $(seq 4096)
  } >"$1"
}
for t in $(seq 0 99); do
  bmp "$objects/tex$t.bmp" "$t"
done

for i in $(seq 0 2582); do
  meshes=$((1 + i % 4)) quads=$((5 + i % 20))
  if ((i % 2 == 0)); then
    file=$objects/o$i.csv mesh=CreateMeshBuilder vertex=AddVertex, face=AddFace, load=LoadTexture,
    key=SetDecalTransparentColor, coord=SetTextureCoordinates,
  else
    file=$objects/o$i.b3d mesh='[MeshBuilder]' vertex='Vertex ' face='Face ' load='Load ' key='Transparent '
    coord='Coordinates '
  fi
  {
    for m in $(seq 0 $((meshes - 1))); do
      echo "$mesh"
      for q in $(seq 0 "$quads"); do
        echo "$vertex$q,0,$m"
        echo "$vertex$q,2,$m"
      done
      for q in $(seq 0 $((quads - 1))); do
        echo "$face$((2 * q)),$((2 * q + 1)),$((2 * q + 3)),$((2 * q + 2))"
      done
      if ((i % 5 != 0)); then
        echo "${load}tex$((i % 100)).bmp"
        echo "${key}0,0,255"
        for v in $(seq 0 $((2 * quads + 1))); do
          echo "$coord$v,$(((v / 2) % 2)),$((v % 2))"
        done
      fi
    done
  } >"$file"
done

echo "morvel-view --check of 2583 objects under Wine ($(nproc) cores here):"
for cores in 0 0-1 0-7 0-14; do
  start=$(date +%s.%N)
  (cd "$work" && taskset -c "$cores" "$WINE" "$program" --check Objects) >"$work/out.txt" 2>/dev/null || true
  end=$(date +%s.%N)
  count=$(awk -F- '{print ($2 == "" ? 1 : $2 - $1 + 1)}' <<<"$cores")
  printf '%2d cores: %6.2f s   %s\n' "$count" "$(awk "BEGIN {print $end - $start}")" "$(tail -n1 "$work/out.txt" | tr -d '\r')"
done
