#!/usr/bin/env bash
# Seed objects for fuzz_b3d: the generator's worked example and a small textured mesh.
set -euo pipefail
out="$1"
mkdir -p "$out"
here="$(cd "$(dirname "$0")/../.." && pwd)"
cp "$here/tests/core/golden/worked_example.b3d" "$out/worked_example.b3d"
printf '%s\r\n' '[Meshbuilder]' '' 'Vertex 0.00, 0.00, 0.00' 'Vertex 0.00, 1.00, 0.00' 'Vertex 1.00, 1.00, 0.00' \
  'Vertex 1.00, 0.00, 0.00' '' 'Face 0,1,2,3' '' '[Texture]' '' 'Load car.bmp' 'Coordinates 1,0.01,0.02' \
  'Coordinates 2,0.34,0.02' 'Coordinates 3,0.34,0.31' 'Coordinates 0,0.01,0.31' 'Transparent 0,0,255' '' > "$out/textured.b3d"
