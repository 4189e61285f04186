#!/usr/bin/env bash
# Runs one Windows program under Wine (scripts/wine-env.sh); the Windows build's CMake uses it to
# run its tests, so that ctest in build-windows runs them all under Wine.
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"
wine_run "$@"
