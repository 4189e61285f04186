# Sourced by the scripts that run Windows programs under Wine: a 64-bit Wine prefix (made on first
# use), Wine's own messages off, the compiler's run-time DLLs on Wine's search path, Qt's
# variables handed on, and a wineserver that stays up for a minute between programs, so that
# each program does not pay for starting Wine afresh.
#   WINEPREFIX   the prefix to use (default: ~/.wine-morvel)
#   $WINE        the wine64 loader, for the caller to run programs with
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-morvel}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

# Without these a program exits with 53 before it starts (and WINEDEBUG=-all hides why).
morvel_mingw_dirs=""
for dll in libstdc++-6.dll libwinpthread-1.dll; do
  dir=$(dirname "$(readlink -f "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)")")
  morvel_mingw_dirs+="Z:${dir//\//\\};"
done
export WINEPATH="${morvel_mingw_dirs%;}"

# Wine hands the program WINE<name> as <name>; QT_* set for the Linux side would not arrive.
while IFS='=' read -r name value; do
  export "WINE$name=$value"
done < <(env | grep -E '^QT_[A-Z_]*=' || true)

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$WINE" wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
      "$WINESERVER" -w
      # Without a window manager (Xvfb), Wine's own window management saves seconds a window.
      "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
"$WINESERVER" -p60 </dev/null >/dev/null 2>&1 || true

# Runs a Windows program with its output going where the caller's goes. Wine's server keeps the
# files a program was started with for as long as the server lives (a minute), so a caller
# reading through a pipe would wait that long for its end: the program writes into files here,
# which are then copied out.
wine_run() {
  local out err status=0
  out=$(mktemp) err=$(mktemp)
  "$WINE" "$@" >"$out" 2>"$err" || status=$?
  cat "$out"
  cat "$err" >&2
  rm -f "$out" "$err"
  return "$status"
}
