#!/usr/bin/env bash
# Clean room: what a newcomer does on a fresh Debian 12 that has nothing but make and git (clone,
# then the README's `make test`), and what a user does with the package (install it with apt on
# another fresh system, then use the programs, here without a display). Catches a package missing
# from scripts/install-deps.sh or from the package's dependencies, which the CI machine, where
# everything is installed already, never notices.
#   usage: .ci/cleanroom.sh [morvel_*.deb]     (default: the one in build/)
# Runs as root: debootstrap, mount and chroot. Needs the network to reach the Debian mirror.
#   MORVEL_CI_CACHE   folder of the cached minimal system (default /var/cache/morvel-ci); it is
#                     made again by debootstrap when missing or older than MORVEL_CI_CACHE_DAYS (30)
#   MORVEL_CI_WORK    where the systems are unpacked, some 2 GB (default: a tmpfs on /var/tmp when
#                     12 GB of memory are free, else /var/tmp itself)
#   MORVEL_CI_MIRROR  the Debian mirror (default: the one this machine's apt sources name)
#   MORVEL_CI_LOGS    the steps' logs (default build-cleanroom/ in this clone)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

suite=bookworm
cache_dir="${MORVEL_CI_CACHE:-/var/cache/morvel-ci}"
cache_days="${MORVEL_CI_CACHE_DAYS:-30}"
work_root="${MORVEL_CI_WORK:-/var/tmp}"
logs="${MORVEL_CI_LOGS:-$repo/build-cleanroom}"
started=$SECONDS

say() { echo "cleanroom: $*"; }
die() { echo "cleanroom: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "must run as root (debootstrap, mount, chroot)"
if [ $# -gt 0 ]; then
  deb="$1"
else
  debs=(build/morvel_*.deb)
  [ ${#debs[@]} -eq 1 ] || die "expected one build/morvel_*.deb (make package), found: ${debs[*]}"
  deb="${debs[0]}"
fi
[ -f "$deb" ] || die "no package: $deb (make package builds it)"
deb=$(realpath "$deb")
mkdir -p "$logs"
rm -f "$logs"/*.log

# step NAME LIMIT COMMAND...: runs the command with its output in a log of its own and prints one
# line; a failing or overrunning step prints the end of its log and ends the run. LIMIT in
# seconds. The subshell keeps `set -e` working inside shell functions (an `if` would switch it off).
step_number=0
step() {
  local name="$1" limit="$2" begun=$SECONDS status=0
  shift 2
  step_number=$((step_number + 1))
  local log
  log="$logs/$(printf '%02d' "$step_number")-$(tr -cs 'a-zA-Z0-9' '-' <<<"$name" | sed 's/-*$//').log"
  set +e
  (
    set -e
    # shellcheck disable=SC2030
    export STEP_LIMIT="$limit"
    "$@"
  ) >"$log" 2>&1 </dev/null
  status=$?
  set -e
  if [ $status -ne 0 ]; then
    [ $status -eq 124 ] && name="$name (stopped after $limit s)"
    echo "cleanroom: $name: FAILED in $((SECONDS - begun)) s; the end of $log:"
    tail -n 60 "$log" | sed 's/^/    /'
    exit 1
  fi
  say "$name: ok in $((SECONDS - begun)) s"
}

# --- The mirror -----------------------------------------------------------------------------

# apt_uri SUITE: the first URI this machine's apt sources give for the suite, from one-line
# .list files and deb822 .sources files alike, in the order apt reads them.
apt_uri() {
  local want="$1" f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*; do
    [ -f "$f" ] || continue
    case "$f" in
      *.list)
        # deb [options] URI SUITE COMPONENT...
        sed -E 's/#.*//; s/\[[^]]*\]//' "$f" | awk -v want="$want" '$1 == "deb" && $3 == want { print $2 }'
        ;;
      *.sources)
        awk -v want="$want" '
          function reset() { types = ""; uris = ""; suites = ""; enabled = "yes"; key = "" }
          function flush(   n, i, s, u) {
            if (enabled != "no" && (" " types " ") ~ / deb /) {
              n = split(suites, s, " ")
              split(uris, u, " ")
              for (i = 1; i <= n; i++) if (s[i] == want && u[1] != "") print u[1]
            }
            reset()
          }
          function add(k, v) {
            gsub(/[ \t]+/, " ", v); sub(/^ /, "", v); sub(/ $/, "", v)
            if (k == "types") types = types " " v
            else if (k == "uris") uris = uris " " v
            else if (k == "suites") suites = suites " " v
            else if (k == "enabled") enabled = tolower(v)
          }
          BEGIN { reset() }
          /^#/ { next }
          /^[ \t]*$/ { flush(); next }
          /^[ \t]/ { add(key, $0); next }
          { key = tolower($0); sub(/:.*/, "", key); v = $0; sub(/^[^:]*:/, "", v); add(key, v) }
          END { flush() }' "$f"
        ;;
    esac
  done | grep -E '^(https?|ftp|file):' | head -n 1 || true
}

mirror="${MORVEL_CI_MIRROR:-$(apt_uri "$suite")}"
[ -n "$mirror" ] || die "no apt source of this machine names $suite; set MORVEL_CI_MIRROR"
updates="$(apt_uri "$suite-updates")"
security="$(apt_uri "$suite-security")"

# The apt sources of a fresh Debian 12: the release, its updates and its security fixes.
sources_list() {
  echo "deb $mirror $suite main"
  echo "deb ${updates:-$mirror} $suite-updates main"
  [ -z "$security" ] || echo "deb $security $suite-security main"
}

# --- A room: one unpacked copy of the minimal system ----------------------------------------

work=$(mktemp -d "$work_root/morvel-cleanroom.XXXXXX")

# The rooms live in memory when there is plenty of it (the first one grows to some 2 GB, while
# the compiler needs more besides): removing that many small files from a disk takes minutes.
if [ -z "${MORVEL_CI_WORK:-}" ] &&
   [ "$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo)" -ge 12 ]; then
  mount -t tmpfs -o size=8g,mode=700 tmpfs "$work"
fi

# Mount points at or below a folder, the deepest first.
mounts_below() {
  awk -v top="$1" '$5 == top || index($5, top "/") == 1 { print $5 }' /proc/self/mountinfo | sort -ru
}

# Ends what still runs inside the room (ours: nothing else has its root there), unmounts what
# was mounted there, and removes it; a room that cannot be unmounted is left in place, since
# removing it could reach through a mount.
leave_room() {
  local room="$1" pid left
  [ -d "$room" ] || return 0
  for pid in /proc/[0-9]*; do
    pid=${pid#/proc/}
    if [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$room" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  done
  for _ in 1 2 3; do
    left=$(mounts_below "$room")
    [ -n "$left" ] || break
    for point in $left; do umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true; done
  done
  if [ -n "$(mounts_below "$room")" ]; then
    echo "cleanroom: could not unmount, left in place: $(mounts_below "$room" | tr '\n' ' ')" >&2
    return 1
  fi
  rm -rf --one-file-system "$room"
}

cleanup() {
  local status=$?
  local room
  for room in "$work"/*/; do
    [ -d "$room" ] && { leave_room "${room%/}" || status=1; }
  done
  [ "$(mounts_below "$work")" != "$work" ] || umount "$work" || umount -l "$work" || true
  if [ -z "$(mounts_below "$work")" ]; then
    rm -rf --one-file-system "$work"
  else
    echo "cleanroom: could not unmount, left in place: $work" >&2
    status=1
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

unpack_room() {
  local room="$1"
  mkdir "$room"
  tar -C "$room" --numeric-owner -xzf "$cache"
  sources_list >"$room/etc/apt/sources.list"
  cp -L /etc/resolv.conf "$room/etc/resolv.conf"
  # No service starts inside the room: it has no init. And dpkg need not sync every file it
  # unpacks to a disk that is thrown away (Debian's container images do the same).
  printf '#!/bin/sh\nexit 101\n' >"$room/usr/sbin/policy-rc.d"
  chmod 755 "$room/usr/sbin/policy-rc.d"
  echo force-unsafe-io >"$room/etc/dpkg/dpkg.cfg.d/unsafe-io"
}

# /proc, /sys (read-only) and a /dev of its own with only the usual devices, so that nothing of
# the machine's /dev is reachable from inside.
mount_room() {
  local room="$1"
  mount -t proc proc "$room/proc"
  mount -t sysfs -o ro sysfs "$room/sys"
  mount -t tmpfs -o mode=755,nosuid tmpfs "$room/dev"
  mknod -m 666 "$room/dev/null" c 1 3
  mknod -m 666 "$room/dev/zero" c 1 5
  mknod -m 666 "$room/dev/full" c 1 7
  mknod -m 666 "$room/dev/random" c 1 8
  mknod -m 666 "$room/dev/urandom" c 1 9
  mknod -m 666 "$room/dev/tty" c 5 0
  mkdir "$room/dev/pts" "$room/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$room/dev/pts"
  ln -s pts/ptmx "$room/dev/ptmx"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$room/dev/shm"
  ln -s /proc/self/fd "$room/dev/fd"
  ln -s /proc/self/fd/0 "$room/dev/stdin"
  ln -s /proc/self/fd/1 "$room/dev/stdout"
  ln -s /proc/self/fd/2 "$room/dev/stderr"
}

# in_room ROOM SCRIPT: runs a bash script inside as root with a login's plain environment (no
# locale, no display), within the step's time limit.
in_room() {
  local room="$1" script="$2"
  local env=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb)
  local v
  for v in http_proxy https_proxy no_proxy; do [ -z "${!v:-}" ] || env+=("$v=${!v}"); done
  # shellcheck disable=SC2031
  timeout -k 30 "${STEP_LIMIT:-600}" chroot "$room" /usr/bin/env -i "${env[@]}" \
    /bin/bash -euo pipefail -c "cd /root; $script"
}

# --- The cached minimal system --------------------------------------------------------------

arch=$(dpkg --print-architecture)
cache="$cache_dir/$suite-minbase-make-git-$arch.tar.gz"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

install_debootstrap() {
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap debian-archive-keyring gpgv
}

# Built in a room of its own, so that an interrupted debootstrap is cleaned up like the others.
make_cache() {
  local dir="$work/debootstrap"
  mkdir -p "$cache_dir" "$dir"
  debootstrap --variant=minbase --include=make,git --keyring="$keyring" "$suite" "$dir" "$mirror"
  rm -rf "$dir"/var/cache/apt/archives/*.deb "$dir"/var/lib/apt/lists/*
  tar -C "$dir" --numeric-owner -czf "$cache.part" .
  mv "$cache.part" "$cache"
  du -h "$cache"
}

# --- Stage 1: a newcomer's `make test` ------------------------------------------------------

commit=$(git rev-parse HEAD)
say "Debian $suite from $mirror; commit ${commit:0:12}; package ${deb##*/}"
if [ ! -f "$cache" ] || [ -n "$(find "$cache" -mtime "+$cache_days" 2>/dev/null)" ]; then
  if ! command -v debootstrap >/dev/null || [ ! -f "$keyring" ]; then
    step "install debootstrap" 600 install_debootstrap
  fi
  step "debootstrap $suite minbase with make and git from $mirror" 1200 make_cache
  step "remove the debootstrap folder" 300 leave_room "$work/debootstrap"
else
  say "minimal system: $cache (from $(date -r "$cache" +%F))"
fi

# The clone holds what is committed only, like a newcomer's.
clone() {
  git clone --quiet --no-hardlinks "$repo" "$room/root/morvel"
  git -C "$room/root/morvel" checkout --quiet --detach "$commit"
}

room="$work/build"
step "unpack a minimal system" 300 unpack_room "$room"
step "clone ${commit:0:12} into it" 300 clone
step "mount /proc, /sys and /dev there" 60 mount_room "$room"
step "make test in the clean room" 3000 in_room "$room" "cd morvel && make test"
skipped=$(grep -E '\(Skipped\)$' "$logs"/*make-test*.log | sed -E 's/^[^-]*- //; s/ \(Skipped\)$//' | tr -d '\t' | paste -sd ' ' || true)
[ -z "$skipped" ] || say "  skipped there: $skipped"
# A package name that dpkg never reports as installed (a virtual one, say) would make every
# `make` run apt-get again.
step "install-deps.sh finds nothing missing afterwards" 120 in_room "$room" \
  "cd morvel && out=\$(bash scripts/install-deps.sh) && echo \"\$out\" && [ -z \"\$out\" ]"
step "remove the first system" 600 leave_room "$room"

# --- Stage 2: the package on a fresh system -------------------------------------------------

room="$work/package"
step "unpack a second minimal system" 300 unpack_room "$room"

# Objects to check: one quad textured with each of the seed pictures, the bytes of which the fuzz
# seed scripts write, and broken ones that must be reported. CR LF ends every line, as Morvel
# writes them. libwmf needs the URW fonts for every WMF, not only for text.wmf: without
# fonts-urw-base35 each WMF texture fails to load.
write_object() {
  local file="$1" picture="$2"
  printf '%s\r\n' "; textured quad" "[Meshbuilder]" \
    "Vertex 0.00, 0.00, 0.00" "Vertex 1.00, 0.00, 0.00" "Vertex 1.00, 1.00, 0.00" "Vertex 0.00, 1.00, 0.00" \
    "Face 0,1,2,3" "[Texture]" "Load $picture" \
    "Coordinates 0,0.00,1.00" "Coordinates 1,1.00,1.00" "Coordinates 2,1.00,0.00" "Coordinates 3,0.00,0.00" \
    "Transparent 0,0,255" >"$file"
}
make_objects() {
  local check="$room/root/check" kind picture
  for kind in bmp ico emf wmf; do
    bash "fuzz/seeds/fuzz_$kind.sh" "$check/$kind"
    for picture in "$check/$kind"/*."$kind"; do
      write_object "${picture%.*}.b3d" "${picture##*/}"
    done
  done
  mkdir -p "$check/broken"
  write_object "$check/broken/missing.b3d" absent.bmp
  head -c 30 "$check/bmp/rgb24.bmp" >"$check/broken/cut.bmp"
  write_object "$check/broken/cut-bmp.b3d" cut.bmp
  head -c 60 "$check/wmf/text.wmf" >"$check/broken/cut.wmf"
  write_object "$check/broken/cut-wmf.b3d" cut.wmf
  ls -R "$check"
}
step "write textured objects (bmp, ico, emf, wmf)" 60 make_objects
cp "$deb" "$room/tmp/"
step "mount /proc, /sys and /dev there" 60 mount_room "$room"
step "apt-get install ${deb##*/}" 900 in_room "$room" \
  "export DEBIAN_FRONTEND=noninteractive; apt-get update -qq; apt-get install -y --no-install-recommends /tmp/${deb##*/}"
step "installed programs find their libraries" 60 in_room "$room" \
  "ldd /usr/bin/morvel /usr/bin/morvel-view /usr/libexec/morvel/morvel-picture-decoder | tee /dev/stderr | { ! grep 'not found'; }"
step "morvel-view --help (offscreen)" 60 in_room "$room" "QT_QPA_PLATFORM=offscreen morvel-view --help"
# Morvel has no command line: started, it shows its window and waits, so still running after a
# few seconds is what is expected.
step "morvel starts (offscreen)" 60 in_room "$room" \
  "status=0; QT_QPA_PLATFORM=offscreen timeout 5 morvel || status=\$?; echo \"exit status \$status\"; [ \$status -eq 124 ]"

# morvel-view --check loads each object and its textures as the viewer does, without a display
# (no QT_QPA_PLATFORM here): every good object passes with no problem, every broken one is
# reported on its Load line.
# check OUT FILE...: runs it from / on objects in the room (their paths there), keeps its output
# in OUT and returns its exit status.
check() {
  local out="$1" status=0
  shift
  in_room "$room" "cd / && morvel-view --check --verbose $*" | tee /dev/stderr >"$out" || status=$?
  echo "exit status $status"
  return $status
}
check_good() {
  local files=() f status=0
  for f in "$room"/root/check/{bmp,ico,emf,wmf}/*.b3d; do files+=("${f#"$room"}"); done
  check "$work/good.out" "${files[@]}" || status=$?
  [ $status -eq 0 ]
  for f in "${files[@]}"; do
    grep -Eq "^$f: 1 mesh, 1 face, 0 errors, 0 warnings\$" "$work/good.out" || { echo "no clean summary for $f"; return 1; }
  done
}
check_broken() {
  local files=() f status=0
  for f in "$room"/root/check/broken/*.b3d; do files+=("${f#"$room"}"); done
  check "$work/broken.out" "${files[@]}" || status=$?
  [ $status -eq 1 ]
  # The Load line is line 9.
  for f in "${files[@]}"; do
    grep -q "^$f:9: " "$work/broken.out" || { echo "no problem reported on line 9 of $f"; return 1; }
  done
}
step "morvel-view --check passes objects textured with bmp, ico, emf and wmf" 300 check_good
step "morvel-view --check reports missing and broken textures" 300 check_broken
step "apt-get remove morvel" 300 in_room "$room" \
  "DEBIAN_FRONTEND=noninteractive apt-get remove -y morvel; [ ! -e /usr/bin/morvel ] && [ ! -e /usr/bin/morvel-view ]"
step "remove the second system" 600 leave_room "$room"

say "passed in $((SECONDS - started)) s (logs in $logs)"
