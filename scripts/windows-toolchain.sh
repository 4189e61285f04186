#!/usr/bin/env bash
# The Windows toolchain on Debian 12: the mingw-w64 compilers, Wine to run what they build, NSIS
# and zip to package it, and Qt's qtbase cross-built for x86_64-w64-mingw32 from Debian's own
# source package (the same Qt version as the host's, whose moc, rcc and uic the cross build uses),
# with GoogleTest from Debian's googletest sources beside it. Nothing is fetched but Debian packages.
# Printing and XML, which Morvel does not use, are left out. (The Direct2D platform plugin cannot
# be: without it Qt's Windows platform plugin does not link.)
#
# The built prefix is cached under /var/cache/morvel-ci/, keyed by the Qt version and the hash of
# this script and of cmake/mingw-w64.cmake, so a change to either builds a fresh prefix.
#
#   scripts/windows-toolchain.sh           installs and builds what is missing; prints the prefix last
#   scripts/windows-toolchain.sh --prefix  prints the prefix only (nothing installed or built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${MORVEL_CI_CACHE:-/var/cache/morvel-ci}
jobs=${JOBS:-$(nproc)}
toolchain_file=$root/cmake/mingw-w64.cmake

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

host_qt_version() {
  # 6.4.2+dfsg-10 -> 6.4.2
  dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | sed 's/[+~-].*//'
}

prefix_for() {
  local key
  key=$(cat "$0" "$toolchain_file" | sha256sum | cut -c1-12)
  echo "$cache/qt-$1-mingw64-$key"
}

if [ "${1:-}" = "--prefix" ]; then
  version=$(host_qt_version)
  [ -n "$version" ] || { echo "qt6-base-dev is not installed" >&2; exit 1; }
  prefix_for "$version"
  exit 0
fi

step() { echo "windows-toolchain: $*" >&2; }

apt_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  step "installing ${missing[*]}"
  # Other builds on the machine may hold the package lock for a while.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${missing[@]}"
}

packages=(
  # The host's Qt: the cross build runs its moc, rcc and uic. GoogleTest's sources come with googletest.
  cmake ninja-build qt6-base-dev qt6-base-dev-tools googletest
  # posix-thread variants: std::thread, std::mutex and std::condition_variable need them.
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine64 fonts-wine
  nsis zip
  dpkg-dev perl
)
if ! apt_install "${packages[@]}"; then
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  apt_install "${packages[@]}"
fi

version=$(host_qt_version)
prefix=$(prefix_for "$version")
if [ -f "$prefix/.complete" ]; then
  step "cached: $prefix"
  echo "$prefix"
  exit 0
fi

# Debian's source packages, for the qtbase the host's Qt was built from.
deb_src=/etc/apt/sources.list.d/morvel-deb-src.sources
if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources; then
  step "adding a deb-src entry ($deb_src)"
  $SUDO tee "$deb_src" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
fi

work=$cache/work-$(basename "$prefix")
rm -rf "$work"
$SUDO mkdir -p "$work"
$SUDO chown "$(id -u):$(id -g)" "$work" "$cache"
cd "$work"

started=$(date +%s)
source_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
step "fetching the qt6-base $source_version source package"
apt-get source -qq "qt6-base=$source_version" >/dev/null 2>apt-source.log || {
  cat apt-source.log >&2
  exit 1
}
src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
[ -n "$src" ] || { echo "apt-get source left no qt6-base folder" >&2; exit 1; }

# A private copy of the toolchain file: Qt's installed packages remember its path.
mkdir -p "$prefix"
cp "$toolchain_file" "$prefix/mingw-w64.cmake"

step "configuring qtbase $version for x86_64-w64-mingw32 into $prefix"
cmake -S "$src" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_SHARED_LIBS=ON \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
  -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DINPUT_opengl=no \
  -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF \
  -DFEATURE_testlib=ON \
  -DFEATURE_tabletevent=OFF >"$work/configure.log" 2>&1 || {
  tail -n 60 "$work/configure.log" >&2
  exit 1
}
configured=$(date +%s)
step "configured in $((configured - started)) s; building with $jobs jobs"
cmake --build "$work/build" -j "$jobs"
cmake --install "$work/build" >/dev/null
built=$(date +%s)
step "qtbase built and installed in $((built - configured)) s"

# GoogleTest from Debian's googletest package (its sources are in /usr/src/googletest).
cmake -S /usr/src/googletest -B "$work/gtest" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Release \
  -Dgtest_disable_pthreads=OFF >"$work/gtest.log" 2>&1 || { tail -n 40 "$work/gtest.log" >&2; exit 1; }
cmake --build "$work/gtest" -j "$jobs" >>"$work/gtest.log"
cmake --install "$work/gtest" >/dev/null

for f in bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/Qt6Test.dll \
         plugins/platforms/qwindows.dll plugins/platforms/qoffscreen.dll \
         plugins/imageformats/qico.dll lib/cmake/Qt6/Qt6Config.cmake lib/cmake/GTest/GTestConfig.cmake; do
  [ -e "$prefix/$f" ] || { echo "the toolchain build left no $prefix/$f" >&2; exit 1; }
done

printf 'qt %s\nbuilt %s\nseconds %s\n' "$version" "$(date -u +%FT%TZ)" "$(($(date +%s) - started))" \
  >"$prefix/.complete"
cd /
rm -rf "$work"
# Older prefixes of this cache (another Qt version or script) are no longer used.
find "$cache" -mindepth 1 -maxdepth 1 -name 'qt-*-mingw64-*' ! -path "$prefix" -exec rm -rf {} +
step "done in $(($(date +%s) - started)) s"
echo "$prefix"
