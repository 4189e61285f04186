#!/usr/bin/env bash
# Runs a Windows test program under Wine's own display driver (Qt's windows platform, not the
# offscreen one) on an Xvfb screen of 1280 x 1000 pixels of its own, with Wine's screen set to
# DPI dots per inch (96 unscaled, 144 for 150 %) in the Wine prefix WINEPREFIX.
#   wine-display.sh DPI PROGRAM [ARGUMENT...]
set -euo pipefail
dpi=$1
shift
root=$(cd "$(dirname "$0")/../.." && pwd)
exec xvfb-run -a -s "-screen 0 1280x1000x24" bash -c '
  set -euo pipefail
  root=$1 dpi=$2
  shift 2
  source "$root/scripts/wine-env.sh"
  "$WINE" reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  export WINEQT_QPA_PLATFORM=windows
  wine_run "$@"' wine-display "$root" "$dpi" "$@"
