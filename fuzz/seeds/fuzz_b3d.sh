#!/usr/bin/env bash
# Seed objects for fuzz_b3d: the generator's worked example, a small textured mesh, and objects
# using every command, comments, blank arguments, loose numbers and each encoding.
set -euo pipefail
out="$1"
mkdir -p "$out"
here="$(cd "$(dirname "$0")/../.." && pwd)"
cp "$here/tests/core/golden/worked_example.b3d" "$out/worked_example.b3d"
printf '%s\r\n' '[Meshbuilder]' '' 'Vertex 0.00, 0.00, 0.00' 'Vertex 0.00, 1.00, 0.00' 'Vertex 1.00, 1.00, 0.00' \
  'Vertex 1.00, 0.00, 0.00' '' 'Face 0,1,2,3' '' '[Texture]' '' 'Load car.bmp' 'Coordinates 1,0.01,0.02' \
  'Coordinates 2,0.34,0.02' 'Coordinates 3,0.34,0.31' 'Coordinates 0,0.01,0.31' 'Transparent 0,0,255' '' > "$out/textured.b3d"
printf '%s\n' '; every command' '[MeshBuilder]' 'Vertex 0,0,0,0,0,-1' 'Vertex 1,0,0, 0,0,-1,' 'Vertex 1,1,0' \
  'Vertex 0,1,0' 'Face 0,1,2,3' 'Face2 0,2,1' 'Face ,1,2' 'Color 255,128,0,200' 'EmissiveColor 10,20,30' \
  'BlendMode Additive,10,DivideExponent2' 'WrapMode RepeatClamp' 'Load ..\tex\Day.png, night.PNG ?? other.png' \
  'Transparent' 'Coordinates 0,0,1' 'LightMap lm.png' 'Text Hi' 'TextColor 1,2,3' 'BackgroundColor 4,5,6' \
  'TextPadding 1,2' 'Font Arial' 'CrossFading true' 'DisableShadowCasting false' '[MeshBuilder] /* a' 'b */' \
  'Cube 1,2,3' 'Cylinder 6,1,-2,3' 'Translate 1,2,3 // moved' 'Scale -1,2,3' 'Rotate 0,1,0,45' \
  'Shear 1,0,0,0,1,0,0.5' 'Mirror 1,0,0,0,1,0' 'ColorAll 1,2,3,4' 'EmissiveColorAll 5,6,7' 'TranslateAll -2.7.,1 000,3e2' \
  'ScaleAll 2' 'RotateAll ,,1,90' 'ShearAll 0,1,0,1,0,0,1' 'MirrorAll 0,0,1' 'Vertex,1,2,3' 'AddVertex 1,2' \
  'Bogus 1,2' > "$out/commands.b3d"
# The same start in UTF-16 LE and BE with a byte-order mark, and in an 8-bit code page.
printf '\xff\xfe[\0M\0e\0s\0h\0B\0u\0i\0l\0d\0e\0r\0]\0\r\0\n\0C\0u\0b\0e\0 \0\x31\0' > "$out/utf16le.b3d"
printf '\xfe\xff\0[\0M\0e\0s\0h\0B\0u\0i\0l\0d\0e\0r\0]\0\r\0\n\0C\0u\0b\0e\0 \0\x31' > "$out/utf16be.b3d"
printf '\xef\xbb\xbf[MeshBuilder]\nCube 1\nLoad k\xc5\x91.bmp\n' > "$out/utf8bom.b3d"
printf '[MeshBuilder]\rCube 1\rLoad k\xf5.bmp\r' > "$out/cp1250.b3d"
