#!/usr/bin/env bash
# The Windows installer tried under Wine in a fresh prefix, as a Hungarian user installs it: a
# silent install into a folder with "ő" in its name; morvel-view --check, run from there, on
# one-quad objects textured with each seed picture (bmp, ico, emf, wmf: every metafile drawn by
# the helper beside it) finds no problem; the console twins morvel.com --generate and
# morvel-view.com --check print and return their exit codes under cmd; the Start-menu entries
# start in the user's Documents; the uninstall entry gives the size; Morvel starts and is still
# running after 5 s; a silent uninstall leaves the folder empty.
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
# Wine reads its arguments (the accented folder's name) in the locale's character set.
export LC_ALL=C.UTF-8

install_win='C:\Programok ő'
install_dir=$WINEPREFIX/drive_c/'Programok ő'
# NSIS takes /D= only unquoted, as the last word, and Wine quotes an argument holding a space:
# cmd hands the line on as written.
"$WINE" cmd /c "$("$WINE" winepath -w "$setup" 2>/dev/null | tr -d '\r') /S /D=$install_win"
for program in morvel.exe morvel-view.exe morvel.com morvel-view.com morvel-picture-decoder.exe Uninstall.exe \
               README.txt examples/example-car.mrv; do
  [ -f "$install_dir/$program" ] || { echo "the installer left no $program"; exit 1; }
done
echo "installed: $(du -sh "$install_dir" | cut -f1) in $install_win"
if [ "$(grep -c $'\r$' "$install_dir/README.txt")" -ne "$(wc -l <"$install_dir/README.txt")" ]; then
  echo "README.txt does not end every line with CR LF"
  exit 1
fi
grep -q 'morvel.com' "$install_dir/README.txt" || { echo "README.txt is not the Windows one"; exit 1; }

# The Start-menu entries' working folder (UTF-16 in the shortcut) and the uninstall entry's size.
links=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/'Start Menu'/Programs/Morvel
for link in Morvel.lnk 'Morvel Viewer.lnk'; do
  if ! tr -d '\0' <"$links/$link" | grep -qF '%USERPROFILE%\Documents'; then
    echo "$link does not start in the user's Documents folder"
    exit 1
  fi
done
size=$("$WINE" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Morvel' /v EstimatedSize 2>/dev/null \
       | tr -d '\r' | awk '/EstimatedSize/ {print $3}')
[ -n "$size" ] && [ $((size)) -gt 1000 ] || { echo "no EstimatedSize in the uninstall entry (${size:-none})"; exit 1; }
echo "uninstall entry: EstimatedSize $((size)) KiB"

# One quad textured with each seed picture of the fuzzers.
objects=$work/objects
mkdir -p "$objects"
for kind in bmp ico emf wmf; do
  bash "$root/fuzz/seeds/fuzz_$kind.sh" "$work/seeds-$kind" >/dev/null
done
checked=()
metafiles=0
for picture in "$work"/seeds-*/*; do
  name=$(basename "$picture")
  case "$name" in *.bmp|*.ico) ;; *.emf|*.wmf) metafiles=$((metafiles + 1)) ;; *) continue ;; esac
  cp "$picture" "$objects/$name"
  printf '[MeshBuilder]\r\nVertex 0,0,0\r\nVertex 1,0,0\r\nVertex 1,1,0\r\nVertex 0,1,0\r\nFace 0,1,2,3\r\n[Texture]\r\nLoad %s\r\nCoordinates 0,0,1\r\nCoordinates 1,1,1\r\nCoordinates 2,1,0\r\nCoordinates 3,0,0\r\n' \
    "$name" >"$objects/quad-$name.b3d"
  checked+=("quad-$name.b3d")
done
# Windows ends lines with CR LF on the console; the checks below read plain lines.
(cd "$objects" && "$WINE" "$install_win\\morvel-view.exe" --check --verbose "${checked[@]}") | tr -d '\r' | tee "$work/check.txt"
if grep -Eq ': (error|warning): ' "$work/check.txt"; then
  echo "morvel-view --check found problems in the seed pictures"
  exit 1
fi
clean=$(grep -Ec '^quad-[^:]*\.b3d: 1 mesh, 1 face, 0 errors, 0 warnings$' "$work/check.txt" || true)
[ "$clean" -eq "${#checked[@]}" ] || { echo "$clean of ${#checked[@]} objects checked clean"; exit 1; }

# The console twins under cmd: what they print, and the exit code cmd hands on.
# twin NAME EXPECTED-EXIT ARGUMENTS...: runs "C:\Programok ő\NAME" through cmd in $objects.
twin() {
  local name=$1 expected=$2 status=0
  shift 2
  (cd "$objects" && "$WINE" cmd /c "$install_win\\$name" "$@" >"$work/twin.out" 2>"$work/twin.err") || status=$?
  tr -d '\r' <"$work/twin.out" >"$work/twin.txt"
  tr -d '\r' <"$work/twin.err" >>"$work/twin.txt"
  if [ "$status" -ne "$expected" ]; then
    echo "$name $*: exit code $status, not $expected:"; cat "$work/twin.txt"
    exit 1
  fi
}
cp "$install_dir/examples/example-car.mrv" "$objects/car.mrv"
twin morvel.com 0 --generate car.mrv
[ -s "$objects/car.b3d" ] || { echo "morvel.com --generate car.mrv wrote no car.b3d"; exit 1; }
twin morvel.com 1 --generate missing.mrv
grep -qx 'File not found.' "$work/twin.txt" || { echo "morvel.com --generate missing.mrv printed:"; cat "$work/twin.txt"; exit 1; }
twin morvel.com 0 --version
grep -qx 'Morvel [0-9.]*' "$work/twin.txt" || { echo "morvel.com --version printed:"; cat "$work/twin.txt"; exit 1; }
twin morvel-view.com 0 --check --verbose .  # the quads and car.b3d
grep -q "^$((${#checked[@]} + 1)) files checked, 0 files with errors" "$work/twin.txt" \
  || { echo "morvel-view.com --check . printed:"; cat "$work/twin.txt"; exit 1; }
# Files found in a folder are named with Windows' separators.
grep -q '^.\\quad-' "$work/twin.txt" || { echo "morvel-view.com --check . named the files:"; head -3 "$work/twin.txt"; exit 1; }
printf '[MeshBuilder]\r\nFace 0,1,2\r\n' >"$objects/broken.b3d"
twin morvel-view.com 1 --check broken.b3d
grep -q '^broken.b3d:2: error: ' "$work/twin.txt" || { echo "morvel-view.com --check broken.b3d printed:"; cat "$work/twin.txt"; exit 1; }
echo "console twins: print and return their exit codes under cmd"

# Morvel itself starts and stays up.
"$WINE" "$install_win\\morvel.exe" >/dev/null 2>&1 &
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
"$WINE" "$install_win\\Uninstall.exe" /S
for _ in $(seq 60); do
  [ -z "$(ls -A "$install_dir" 2>/dev/null)" ] && break
  sleep 0.5
done
if [ -n "$(ls -A "$install_dir" 2>/dev/null)" ]; then
  echo "the uninstaller left:"; find "$install_dir" -mindepth 1
  exit 1
fi
echo "installer trial passed: $(stat -c %s "$setup") bytes, ${#checked[@]} pictures checked ($metafiles metafiles)"
