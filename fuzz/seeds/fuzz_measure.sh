#!/usr/bin/env bash
# Seed texts for fuzz_measure: measures, corner fields and their edge cases.
set -euo pipefail
out="$1"
mkdir -p "$out"
i=0
for text in '1,75' '-0,5' '1E3' ',5' ' 2 ' ',' '1E500' '1E5000' '1,234568E7' '0,00001' '12345678' \
            '$FFFFFFFF' '0x10' 'x1A' ' -7' '-2147483648' '2147483648' '0,99999999' '-0,004'; do
  printf '%s' "$text" > "$out/seed-$i"
  i=$((i + 1))
done
