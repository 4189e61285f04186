#!/usr/bin/env bash
# Fails when a file converts between a narrow string and a std::filesystem::path anywhere but in
# core/utf8path.h. On Windows a narrow string given to or taken from a path is in the system's
# ANSI code page, which loses every name it cannot hold ("C:\Programok ő" becomes "C:\Programok o").
#   utf8path_check.sh ROOT    (ROOT holds src/, tests/, bench/, fuzz/)
set -euo pipefail
root="${1:?usage: utf8path_check.sh ROOT}"
cd "$root"

# A path made from anything but a wide string or a plain literal, .string() and .u8string() with
# their generic forms, and the deprecated u8path().
pattern='(filesystem|fs)::path\s*\((?!\s*(std::wstring|L"|"|\)))|\.(generic_)?(u8)?string\s*\(\)|\bu8path\s*\('
hits=$(grep -rnP --include='*.h' --include='*.cpp' "$pattern" src tests bench fuzz 2>/dev/null \
       | grep -v '^src/core/utf8path.h:' || true)
if [ -n "$hits" ]; then
  echo "Names cross between strings and paths only through core/utf8path.h (pathFromUtf8, utf8FromPath):"
  echo "$hits"
  exit 1
fi
echo "utf8path: every name crosses between strings and paths through core/utf8path.h"
