#!/usr/bin/env bash
# Seed project files for fuzz_project: the start-up state, a filled-in project, LF line ends,
# a short file, the number-line forms the reader takes or rejects, and a file from the earlier
# Windows build (texts in Windows-1250) beside one in UTF-8.
set -euo pipefail
out="$1"
mkdir -p "$out"

startup() {
  printf '0\r\n0\r\n0\r\n\r\n'
  for _ in 5 6 7 8 9 10 11 12 13; do printf '0\r\n'; done
  for _ in 0 1 2 3 4 5 6 7 8; do
    printf '\r\n'
    for _ in 1 2 3 4 5 6 7 8 9 10; do printf '0\r\n'; done
  done
}

filled() {
  printf '%s\r\n' '1,8' '1,4' '4,2' 'C:\autok\kocsi.b3d' '0,9' '1,2' '2' '0,8' '1,2' '1' '0,9' '1' '0,3'
  for s in 0 1 2 3 4 5 6 7 8; do
    printf 'oldal %s.bmp\r\n640\r\n480\r\n10\r\n10\r\n220\r\n10\r\n220\r\n150\r\n-10\r\n150\r\n' "$s"
  done
}

startup > "$out/startup"
filled > "$out/filled"
filled | tr -d '\r' > "$out/filled-lf"
filled | head -n 13 > "$out/short"
{ filled | head -n 14; printf '\r\n12 mm\r\n -7\r\n+7\r\n-2147483648\r\n2147483647\r\n'; } > "$out/numbers"
{ filled | head -n 14; printf '12mm\r\n'; } > "$out/bad-number"
# "Szélvédő" and "kép.bmp" in Windows-1250, then in UTF-8.
{ filled | head -n 5; printf 'Sz\xe9lv\xe9d\xf5\r\n'; filled | sed -n '7,13p'; printf 'k\xe9p.bmp\r\n'; filled | tail -n +15; } > "$out/windows-1250"
{ filled | head -n 5; printf 'Sz\xc3\xa9lv\xc3\xa9d\xc5\x91\r\n'; filled | sed -n '7,13p'; printf 'k\xc3\xa9p.bmp\r\n'; filled | tail -n +15; } > "$out/utf-8"
