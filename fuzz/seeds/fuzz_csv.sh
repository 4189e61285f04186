#!/usr/bin/env bash
# Seed objects for fuzz_csv: objects using every command in the CSV syntax.
set -euo pipefail
out="$1"
mkdir -p "$out"
printf '%s\n' '; every command' 'CreateMeshBuilder' 'AddVertex,0,0,0,0,0,-1' 'AddVertex,1,0,0, 0,0,-1,' \
  'AddVertex,1,1,0' 'AddVertex,0,1,0' 'AddFace,0,1,2,3' 'AddFace2,0,2,1' 'AddFace,,1,2' 'SetColor,255,128,0,200' \
  'SetEmissiveColor,10,20,30' 'SetBlendMode,Additive,10,DivideExponent2' 'SetWrapMode,RepeatClamp' \
  'GenerateNormals' 'LoadTexture,..\tex\Day.png, night.PNG' 'SetDecalTransparentColor,0,0,255' \
  'SetTextureCoordinates,0,0,1' 'LoadLightMap,lm.png' 'SetText,Hi' 'SetTextColor,1,2,3' \
  'SetBackgroundColor,4,5,6' 'SetTextPadding,1,2' 'SetFont,Arial' 'EnableCrossFading,true' 'CreateMeshBuilder' \
  'Cube,1,2,3' 'Cylinder,6,1,-2,3' 'Translate,1,2,3' 'Scale,-1,2,3' 'Rotate,0,1,0,45' 'Shear,1,0,0,0,1,0,0.5' \
  'Mirror,1,0,0,0,1,0' 'SetColorAll,1,2,3,4' 'SetEmissiveColorAll,5,6,7' 'TranslateAll,-2.7.,1 000,3e2' \
  'ScaleAll,2' 'RotateAll,,,1,90' 'ShearAll,0,1,0,1,0,0,1' 'MirrorAll,0,0,1' 'Vertex,1,2,3' 'Bogus,1,2' \
  > "$out/commands.csv"
printf '\xff\xfeC\0r\0e\0a\0t\0e\0M\0e\0s\0h\0B\0u\0i\0l\0d\0e\0r\0\r\0\n\0C\0u\0b\0e\0,\0\x31\0' > "$out/utf16le.csv"
