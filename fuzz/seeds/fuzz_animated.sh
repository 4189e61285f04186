#!/usr/bin/env bash
# Seed files for fuzz_animated: each section with its keys, an include of itself, broken lines.
set -euo pipefail
out="$1"
mkdir -p "$out"
printf '[Object]\nStates = a.b3d, , null\nStateFunction = section / 2\nRotateXFunction = value + delta\nPosition = 1,2,3\nRotateXDamping = 4, 0.5\n' > "$out/object"
printf '[Include]\nPosition = 0, 1, 0\nbody.b3d\nself.animated\n' > "$out/include"
printf '[Object]\nStates = a.csv\nTranslateXFunctionRPN = speed 2 *\n[StateChangeSound]\nFileNames = a.wav, b.wav\nPlayOnShow = 1\n' > "$out/sound"
printf '[Sound]\nFileName = x.wav\nVolumeFunction = speed\n[Light]\nType = spot\n[Bogus]\nkey=1\n[Object\n=\n' > "$out/broken"
