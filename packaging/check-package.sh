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
            ./usr/share/icons/hicolor/256x256/apps/morvel.png ./usr/share/mime/packages/morvel.xml \
            ./usr/share/doc/morvel/examples/example-car.mrv ./usr/share/doc/morvel/examples/windscreen.bmp; do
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
entry morvel-view.desktop "Exec=morvel-view %F"
entry morvel-view.desktop "MimeType=.*model/x-openbve-b3d;.*"
entry morvel-view.desktop "MimeType=.*model/x-openbve-csv;.*"
entry morvel.desktop "MimeType=application/x-morvel-project;"
entry morvel-view.desktop "Icon=morvel"
if command -v desktop-file-validate >/dev/null; then
  for desktop in "$unpacked"/usr/share/applications/*.desktop; do
    desktop-file-validate "$desktop" || problem "invalid desktop entry: ${desktop##*/}"
  done
fi
# The types the entries name are the ones the package's database defines (or the shared one has),
# and each example file is found as what it is, while a spreadsheet's CSV stays text/csv.
for type in $(sed -n 's/^MimeType=//p' "$unpacked"/usr/share/applications/*.desktop | tr ';' ' '); do
  grep -q "type=\"$type\"" "$unpacked/usr/share/mime/packages/morvel.xml" /usr/share/mime/packages/freedesktop.org.xml \
    || problem "desktop entry names an unknown type: $type"
done
if command -v update-mime-database >/dev/null && command -v gio >/dev/null; then
  mime=$(mktemp -d)
  mkdir -p "$mime/mime/packages"
  cp /usr/share/mime/packages/freedesktop.org.xml "$unpacked/usr/share/mime/packages/morvel.xml" "$mime/mime/packages/"
  update-mime-database "$mime/mime" >/dev/null 2>&1
  printf '[MeshBuilder]\r\nVertex 0,0,0\r\n' >"$mime/car.b3d"
  printf 'CreateMeshBuilder\r\nAddVertex,0,0,0\r\n' >"$mime/car.csv"
  printf 'name,price\r\nbread,1\r\n' >"$mime/prices.csv"
  printf 'xof 0302txt 0032\r\n' >"$mime/car.x"
  printf 'int main;\n' >"$mime/other.x"
  cp "$unpacked/usr/share/doc/morvel/examples/example-car.mrv" "$mime/"
  for expected in car.b3d=model/x-openbve-b3d car.csv=model/x-openbve-csv prices.csv=text/csv car.x=model/x-directx other.x=text/plain \
                  example-car.mrv=application/x-morvel-project; do
    found=$(XDG_DATA_DIRS=$mime XDG_DATA_HOME=$mime gio info -a standard::content-type "$mime/${expected%%=*}" 2>/dev/null \
            | sed -n 's/^ *standard::content-type: //p')
    [ "$found" = "${expected#*=}" ] || problem "${expected%%=*} is ${found:-of no type}, not ${expected#*=}"
  done
  rm -rf "$mime"
fi
size=$(file -b "$unpacked/usr/share/icons/hicolor/256x256/apps/morvel.png")
grep -q "256 x 256" <<<"$size" || problem "icon is not 256 x 256: $size"

[ $fail -eq 0 ] && echo "package ok: $deb"
exit $fail
