#!/usr/bin/env bash
# make windows: the Windows x64 build made on Debian 12, in build-windows/:
#   Morvel-<version>-setup.exe   the installer (NSIS)
#   Morvel-<version>-win64.zip   the same folder to unpack anywhere
# The toolchain (mingw-w64, Wine, NSIS, Qt for Windows) comes from scripts/windows-toolchain.sh,
# built once and cached. MORVEL_WINDOWS_TESTS=OFF leaves the tests out of the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_WINDOWS:-$root/build-windows}
tests=${MORVEL_WINDOWS_TESTS:-ON}

# The toolchain's own output (a failing Qt build's errors too) shows on standard error, through a
# pipe: opening /dev/stderr anew would empty a log file it points to. Its last line is the prefix.
prefix=$(bash "$root/scripts/windows-toolchain.sh" | tee >(cat >&2) | tail -n1)
squish=$(bash "$root/scripts/windows-squish.sh")
version=$(sed -n 's/^project(morvel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DMORVEL_WINDOWS_PREFIX="$prefix" -DMORVEL_SQUISH_SOURCE="$squish" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" \
  -DMORVEL_BUILD_TESTS="$tests" -DMORVEL_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"

# The installed folder, as it will be on the user's machine.
stage=$build/stage
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" --strip >/dev/null
# --strip strips only what the build made: the DLLs copied in keep their debug sections (most of
# libstdc++-6.dll's 24 MB) until stripped here.
find "$stage" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

# The uninstaller removes exactly what was installed: each file, then each folder, deepest first.
filelist=$build/uninstall-files.nsh
(
  cd "$stage"
  find . -type f | sed 's|^\./||' | sort | while read -r f; do printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"; done
  find . -mindepth 1 -type d | sed 's|^\./||' | sort -r | while read -r d; do printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"; done
) >"$filelist"

setup=$build/Morvel-$version-setup.exe
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" -DFILELIST="$filelist" \
  "$root/packaging/windows/morvel.nsi"

zipfile=$build/Morvel-$version-win64.zip
rm -rf "$build/Morvel-$version-win64" "$zipfile"
cp -r "$stage" "$build/Morvel-$version-win64"
(cd "$build" && zip -q -r -9 "$zipfile" "Morvel-$version-win64")
rm -rf "$build/Morvel-$version-win64"

ls -l "$setup" "$zipfile"
