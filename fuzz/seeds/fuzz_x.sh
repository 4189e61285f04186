#!/usr/bin/env bash
# Seed objects for fuzz_x: a text file using every template the reader knows, the same mesh in
# binary with 32-bit floats, and a redirect.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/common.sh"
cat > "$out/templates.x" <<'X'
xof 0303txt 0032
# every template
template Mesh { <3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD nVertices; [...] }
Header { 1; 0; 1; }
Material Shared { 0.0;0.0;1.0;1.0;; 1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
Frame Root {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 1,2,3,1;; }
  Frame Inner {
    FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1;; }
    Mesh panel { // a quad and a triangle
      5; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;, 2.0;2.0;2.0;;
      2; 4;0,1,2,3;, 3;0,2,4;;
      MeshMaterialList { 2; 2; 0, 1;;
        Material { 1.0;0.5;0.0;1.0;; 10.0; 1.0;1.0;1.0;; 0.2;0.4;0.0;; TextureFilename { "tex\\panel.bmp"; } }
        { Shared }
      }
      MeshTextureCoords { 5; 0.0;0.0;, 1.0;0.0;, 1.0;1.0;, 0.0;1.0;, 0.5;0.5;; }
      MeshNormals { 1; 0.0;0.0;-1.0;; 2; 4;0,0,0,0;, 3;0,0,0;; }
      MeshVertexColors { 1; 0; 1.0;0.0;0.0;1.0;;; }
      MeshFaceWraps { 2; 0;0;, 0;0;; }
    }
  }
}
X
printf 'other.x' > "$out/redirect.x"
# "Mesh" { int_list 3 ; float_list 9 ; int_list 1,3,0,1,2 } in binary.
hex triangle.x "786f66203033303362696e2030303332
  0100 04000000 4d657368 0a00
  0600 01000000 03000000
  0700 09000000 00000000 00000000 00000000 0000803f 00000000 00000000 00000000 0000803f 00000000
  0600 05000000 01000000 03000000 00000000 01000000 02000000
  0b00"
