#!/usr/bin/env bash
# Checks a built Debian package: the programs, the desktop entry and the icon are inside,
# and the run-time dependencies are declared.
set -euo pipefail
deb="${1:?usage: check-package.sh morvel_*.deb}"
contents=$(dpkg-deb -c "$deb")
depends=$(dpkg-deb -f "$deb" Depends)
fail=0
for path in ./usr/bin/morvel ./usr/share/applications/morvel.desktop \
            ./usr/share/icons/hicolor/scalable/apps/morvel.svg ./usr/share/icons/hicolor/256x256/apps/morvel.png; do
  if ! grep -q " $path\$" <<<"$contents"; then echo "missing in package: $path"; fail=1; fi
done
for dep in libqt6widgets6 libqt6svg6 libemf2svg1 libwmf-0.2-7 qt6-qpa-plugins; do
  if ! grep -q "$dep" <<<"$depends"; then echo "dependency not declared: $dep"; fail=1; fi
done
[ $fail -eq 0 ] && echo "package ok: $deb"
exit $fail
