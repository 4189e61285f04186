#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Kept in one place so that `make run`, `make test` and CI agree.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
  # The viewer reads route objects' TGA, TIFF and WebP pictures through Qt's extra image readers.
  qt6-image-formats-plugins
  # lrelease makes the windows' English texts (src/ui/translations) at build time, for both builds.
  qt6-l10n-tools
  # The fonts' configuration is read early at start-up, beside the application object.
  libfontconfig-dev
  libemf2svg-dev libwmf-dev
  # The viewer decodes DDS textures' DXT blocks with libsquish.
  libsquish-dev
  # libwmf's pkg-config links -lexpat and -ljpeg, but libwmf-dev does not pull their headers in.
  libexpat1-dev libjpeg-dev
  # libwmf draws text with the URW base 35 fonts; they are only a Recommends of libwmf.
  fonts-urw-base35
  libgtest-dev googletest libbenchmark-dev
  zlib1g-dev  # compressed (MSZIP) X objects are inflated with zlib
  # bench/startup.sh times windows with an Xlib probe (to the map and to the first drawing), with
  # no session bus and under one.
  libx11-dev libxdamage-dev dbus-daemon
  clang libclang-rt-14-dev
  fonts-liberation2 xvfb xauth x11-utils
  dpkg-dev file locales desktop-file-utils
  # The package check finds the example files' types through the shared MIME database, with gio.
  shared-mime-info libglib2.0-bin
  # The save tests make a FAT image and mount it (the kernel's vfat, or fusefat where it has none).
  dosfstools fusefat
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
