#!/usr/bin/env bash
# Checks a built Debian package: the programs, the picture helper, the desktop entries and the
# icons are inside, the entries put Morvel in the Graphics menu with our icon, and the run-time
# dependencies are declared.
set -euo pipefail
deb="${1:?usage: check-package.sh morvel_*.deb}"
contents=$(dpkg-deb -c "$deb")
depends=$(dpkg-deb -f "$deb" Depends)
fail=0
problem() { echo "$*"; fail=1; }

for path in ./usr/bin/morvel ./usr/bin/morvel-view ./usr/libexec/morvel/morvel-picture-decoder \
            ./usr/share/applications/morvel.desktop ./usr/share/applications/morvel-view.desktop \
            ./usr/share/icons/hicolor/scalable/apps/morvel.svg \
            ./usr/share/icons/hicolor/256x256/apps/morvel.png; do
  grep -q " $path\$" <<<"$contents" || problem "missing in package: $path"
done
for program in ./usr/bin/morvel ./usr/bin/morvel-view ./usr/libexec/morvel/morvel-picture-decoder; do
  grep -q "^-rwxr-xr-x .* $program\$" <<<"$contents" || problem "not executable in package: $program"
done

# Each package name as a whole item of the comma-separated list, with or without a version.
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 qt6-qpa-plugins qt6-image-formats-plugins \
           libemf2svg1 libwmf-0.2-7 fonts-liberation2 fonts-urw-base35; do
  grep -Eq "(^|, )$dep( \(|,|\$)" <<<"$depends" || problem "dependency not declared: $dep"
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
entry() { grep -qs "^$2\$" "$unpacked/usr/share/applications/$1" || problem "$1 lacks the line $2"; }
entry morvel.desktop "Name=Morvel"
entry morvel.desktop "Exec=morvel %f"
entry morvel.desktop "Icon=morvel"
entry morvel.desktop "Categories=Graphics;.*"
entry morvel-view.desktop "Exec=morvel-view %f"
entry morvel-view.desktop "Icon=morvel"
if command -v desktop-file-validate >/dev/null; then
  for desktop in "$unpacked"/usr/share/applications/*.desktop; do
    desktop-file-validate "$desktop" || problem "invalid desktop entry: ${desktop##*/}"
  done
fi
size=$(file -b "$unpacked/usr/share/icons/hicolor/256x256/apps/morvel.png")
grep -q "256 x 256" <<<"$size" || problem "icon is not 256 x 256: $size"

[ $fail -eq 0 ] && echo "package ok: $deb"
exit $fail
