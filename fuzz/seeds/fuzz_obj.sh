#!/usr/bin/env bash
# Seed objects for fuzz_obj: an exporter's file with its material library after "~~", every
# corner form, negative indices, the exporter and unit comments, and the lines the simulator
# gives up on.
set -euo pipefail
out="$1"
mkdir -p "$out"
printf '%s\n' '# Blender 3.6.0' 'mtllib cube.mtl' 'o Cube' 'v 1 1 -1' 'v 1 -1 -1' 'v 1 1 1' 'v -1 1 -1' \
  'vt 0.625 0.5' 'vt 0.875 0.5' 'vt 0.875 0.75' 'vn -0 1 -0' 's 0' 'usemtl Material' 'f 1/1/1 3/2/1 4/3/1' \
  'f -1/-1/-1 -2/-2/-1 -3/-3/-1' '~~' '# Blender MTL File' 'newmtl Material' 'Ns 250' 'Ka 1 1 1' \
  'Kd 0.8 0.7 0.6' 'Ks 0.5 0.5 0.5' 'Ke 0 0 0' 'd 0.5' 'illum 2' 'map_Kd C:\tex\wood.png' > "$out/blender.obj"
printf '%s\r\n' '# Alias OBJ Model File exported by SketchUp' '# File units = millimeters' 'g Group1' \
  'v 1000 0 0' 'v 0 1000 0' 'v 0 0 1000' 'vt 1 2' 'f 1/1 2/1 3/1' 'f 1//1 2 3/9' 'usemtl none' 'l 1 2' > "$out/sketchup.obj"
printf '%s\n' 'v 1 2' 'vt 1' 'f 0 1' 'vp 1 2' 'mtllib' 'usemtl' '5 1 2 3' 'V,F 1' 'v 1,000.5 1e400 NaN' \
  'mtllib a.mtl' '~~' 'Kd 1 1 1' 'newmtl' 'd x' 'map_Ka' > "$out/quirks.obj"
printf '\xef\xbb\xbfv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' > "$out/utf8bom.obj"
