#!/usr/bin/env bash
# The Windows installer tried under Wine in a fresh prefix: a silent install; morvel-view --check
# on one-quad objects textured with each seed picture (bmp, ico, emf, wmf) finds no problem;
# Morvel starts and is still running after 5 s; a silent uninstall leaves the folder empty.
#   .ci/windows-trial.sh build-windows/Morvel-<version>-setup.exe
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
setup=$(readlink -f "$1")

work=$(mktemp -d /tmp/morvel-trial-XXXXXX)
export WINEPREFIX=$work/prefix
trap 'WINEPREFIX=$work/prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
source "$root/scripts/wine-env.sh"
# A real user's machine has no compiler folders on its search path: the installed DLLs must do.
export WINEPATH=""
export WINEQT_QPA_PLATFORM=offscreen

install_dir=$WINEPREFIX/drive_c/Morvel
"$WINE" "$setup" /S '/D=C:\Morvel'
for program in morvel.exe morvel-view.exe morvel-picture-decoder.exe Uninstall.exe; do
  [ -f "$install_dir/$program" ] || { echo "the installer left no $program"; exit 1; }
done
echo "installed: $(du -sh "$install_dir" | cut -f1) in C:\\Morvel"

# One quad textured with each seed picture of the fuzzers.
objects=$work/objects
mkdir -p "$objects"
for kind in bmp ico emf wmf; do
  bash "$root/fuzz/seeds/fuzz_$kind.sh" "$work/seeds-$kind" >/dev/null
done
checked=()
for picture in "$work"/seeds-*/*; do
  name=$(basename "$picture")
  case "$name" in *.bmp|*.ico|*.emf|*.wmf) ;; *) continue ;; esac
  cp "$picture" "$objects/$name"
  printf '[MeshBuilder]\r\nVertex 0,0,0\r\nVertex 1,0,0\r\nVertex 1,1,0\r\nVertex 0,1,0\r\nFace 0,1,2,3\r\n[Texture]\r\nLoad %s\r\nCoordinates 0,0,1\r\nCoordinates 1,1,1\r\nCoordinates 2,1,0\r\nCoordinates 3,0,0\r\n' \
    "$name" >"$objects/quad-$name.b3d"
  checked+=("quad-$name.b3d")
done
# Windows ends lines with CR LF on the console; the checks below read plain lines.
(cd "$objects" && "$WINE" 'C:\Morvel\morvel-view.exe' --check "${checked[@]}") | tr -d '\r' | tee "$work/check.txt"
if grep -Eq ': (error|warning): ' "$work/check.txt"; then
  echo "morvel-view --check found problems in the seed pictures"
  exit 1
fi
clean=$(grep -Ec '^quad-[^:]*\.b3d: 1 mesh, 1 face, 0 errors, 0 warnings$' "$work/check.txt" || true)
[ "$clean" -eq "${#checked[@]}" ] || { echo "$clean of ${#checked[@]} objects checked clean"; exit 1; }

# Morvel itself starts and stays up.
"$WINE" 'C:\Morvel\morvel.exe' >/dev/null 2>&1 &
morvel=$!
sleep 5
if ! kill -0 "$morvel" 2>/dev/null; then
  wait "$morvel" || echo "morvel.exe ended with $? within 5 s"
  exit 1
fi
kill "$morvel"
wait "$morvel" 2>/dev/null || true
"$WINESERVER" -k 2>/dev/null || true

# The uninstaller copies itself away and returns at once: wait for it to finish its work.
"$WINE" 'C:\Morvel\Uninstall.exe' /S
for _ in $(seq 60); do
  [ -z "$(ls -A "$install_dir" 2>/dev/null)" ] && break
  sleep 0.5
done
if [ -n "$(ls -A "$install_dir" 2>/dev/null)" ]; then
  echo "the uninstaller left:"; find "$install_dir" -mindepth 1
  exit 1
fi
echo "installer trial passed: $(stat -c %s "$setup") bytes, ${#checked[@]} pictures checked"
