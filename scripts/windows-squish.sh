#!/usr/bin/env bash
# libsquish's sources for the Windows build, which has no mingw package of it: Debian's own
# source package (the version the Linux build links), unpacked once into the CI cache. Prints the
# folder holding squish.h and its sources; src/pictures/CMakeLists.txt builds them.
set -euo pipefail
cache=${MORVEL_CI_CACHE:-/var/cache/morvel-ci}
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

version=$(apt-cache show --no-all-versions libsquish-dev 2>/dev/null | sed -n 's/^Version: //p' | head -n1)
[ -n "$version" ] || { echo "apt-cache knows no libsquish-dev" >&2; exit 1; }
folder=$cache/libsquish-$version
if [ -f "$folder/.complete" ]; then
  echo "$folder"
  exit 0
fi

# The source package needs a deb-src entry (scripts/windows-toolchain.sh adds the same one when
# it builds Qt; a cached Qt leaves it out).
if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources; then
  $SUDO tee /etc/apt/sources.list.d/morvel-deb-src.sources >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
fi

$SUDO mkdir -p "$cache"
$SUDO chown "$(id -u):$(id -g)" "$cache"
work=$(mktemp -d "$cache/libsquish-work.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source -qq "libsquish=$version" >/dev/null 2>apt-source.log) || {
  cat "$work/apt-source.log" >&2
  exit 1
}
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libsquish-*' | head -n1)
[ -n "$src" ] && [ -f "$src/squish.h" ] || { echo "apt-get source left no libsquish folder" >&2; exit 1; }
rm -rf "$folder"
mv "$src" "$folder"
touch "$folder/.complete"
echo "$folder"
