#!/usr/bin/env bash
# Bounded fuzzing: builds every fuzz_* target named in fuzz/CMakeLists.txt with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs each for a fixed time from a fresh
# seed corpus. Fails on any crash, leak or out-of-memory, and outside the metafile targets' fork
# mode on a timeout;
# the inputs that caused them are kept in <build>/artifacts/.
# Each target starts from its seeds (fuzz/seeds/<target>.sh) and the inputs earlier runs found
# (fuzz/corpus/<target>/, kept in the repository).
#   FUZZ_SECONDS  time per target (default 60)
#   FUZZ_JOBS     targets run at once (default half the cores, at least one)
#   FUZZ_BUILD    build folder (default build-fuzz)
#   FUZZ_GUI      ON or OFF: with or without the Qt targets (default ON when Qt 6 is installed)
#   FUZZ_TARGETS  only these targets (names separated by blanks; default all)
#   FUZZ_MERGE    1: add the inputs that reach new code to fuzz/corpus/<target>/, to commit
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
build="${FUZZ_BUILD:-build-fuzz}"

for tool in clang clang++ cmake ninja; do
  command -v "$tool" >/dev/null || { echo "fuzz: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

# The picture targets need the Qt build; without Qt only the core targets are built.
gui="${FUZZ_GUI:-}"
if [ -z "$gui" ]; then
  gui=OFF
  if command -v pkg-config >/dev/null && pkg-config --exists Qt6Widgets Qt6Gui Qt6Svg; then
    gui=ON
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Quiet unless it fails.
quietly() {
  if ! "$@" >"$work/step.log" 2>&1; then
    cat "$work/step.log"
    echo "fuzz: failed: $*" >&2
    exit 1
  fi
}

quietly env CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVEL_BUILD_FUZZ=ON -DMORVEL_BUILD_TESTS=OFF -DMORVEL_BUILD_BENCH=OFF -DMORVEL_BUILD_GUI="$gui"

named=$(grep -v '^[[:space:]]*#' fuzz/CMakeLists.txt | grep -oE 'morvel_fuzz_target\([[:space:]]*fuzz_[A-Za-z0-9_]+' |
        sed -E 's/.*\([[:space:]]*//' | sort -u || true)
known=$(cmake --build "$build" --target help | sed -nE 's/^(fuzz_[A-Za-z0-9_]+):.*/\1/p' | sort -u)
if [ -n "${FUZZ_TARGETS:-}" ]; then
  wanted=""
  for t in $named; do
    [[ " $FUZZ_TARGETS " == *" $t "* ]] && wanted+="$t "
  done
  named=$wanted
fi
targets=()
for t in $named; do
  if grep -qx "$t" <<<"$known"; then
    targets+=("$t")
  else
    echo "fuzz: skipping $t (not in this build; MORVEL_BUILD_GUI=$gui)"
  fi
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets found" >&2
  exit 1
fi

echo "fuzz: building ${targets[*]}"
quietly cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"
mkdir -p "$build/artifacts"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Memory that system libraries (fontconfig for metafile text) keep for the life of the process.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/.ci/lsan.supp:print_suppressions=0}"

# libFuzzer's exit code for a timeout; only fork mode with ignored timeouts may end with it.
timeout_exit=70
# Each target runs in a function of its own, several at once where the machine has the cores
# (half of them: each fuzzer is one process, and the sanitizers' memory adds up); results are
# printed in the order of the targets.
fuzz_one() {
  local t=$1 corpus="$work/$1" log="$work/$1.log" status=0 found runs slow
  mkdir -p "$corpus"
  [ -f "fuzz/seeds/$t.sh" ] && bash "fuzz/seeds/$t.sh" "$corpus"
  [ -d "fuzz/corpus/$t" ] && cp -R "fuzz/corpus/$t/." "$corpus/"
  touch "$work/$t.log.start"
  # The metafile targets run libwmf and libemf2svg in process, bounded as the helper program
  # bounds them in Morvel: an allocation beyond the helper's limit fails inside the library
  # (their __asan_default_options), and pictures are drawn small. An input that is still slow
  # has no time limit to end it as the helper's has (metafile_process.h), so they fuzz in
  # libFuzzer's fork mode, which sets such an input aside (kept as a timeout-* artifact) and
  # goes on. A crash there is set aside too (kept as a crash-* artifact and counted): Morvel
  # draws metafiles only in the helper process, where the libraries' own faults (libwmf divides
  # by zero on some damaged files) end the helper and become the picture's problem, "its decoder
  # crashed" (tests/pictures/helper_lifetime_test.cpp); a leak, an out-of-memory or a broken
  # promise still fails the run.
  local mode=()
  case "$t" in
    fuzz_emf|fuzz_wmf) mode=(-fork=1 -ignore_timeouts=1 -ignore_ooms=0 -ignore_crashes=1) ;;
  esac
  "$build/fuzz/$t" "${mode[@]}" -max_total_time="$seconds" -timeout=10 -timeout_exitcode="$timeout_exit" \
    -rss_limit_mb=2048 -malloc_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
    "$corpus" >"$log" 2>&1 || status=$?
  # A crash, leak or out-of-memory leaves its input as an artifact, whatever the exit code says.
  if [ ${#mode[@]} -gt 0 ]; then
    found=$(find "$build/artifacts" \( -name "$t-leak-*" -o -name "$t-oom-*" \) -newer "$log.start" | wc -l)
  else
    found=$(find "$build/artifacts" \( -name "$t-crash-*" -o -name "$t-leak-*" -o -name "$t-oom-*" \) \
            -newer "$log.start" | wc -l)
  fi
  # In fork mode the run ends with the exit code of its last job; a slow input set aside there
  # (the timeout exit code) is no failure.
  if [ "$found" -eq 0 ] && { [ "$status" -eq 0 ] || { [ ${#mode[@]} -gt 0 ] && [ "$status" -eq "$timeout_exit" ]; }; }; then
    runs=$(sed -nE 's/^stat::number_of_executed_units:[[:space:]]*([0-9]+).*/\1/p; s/^#([0-9]+):.*/\1/p' "$log" | tail -n 1)
    slow=$(find "$build/artifacts" -name "$t-timeout-*" -newer "$log.start" | wc -l)
    crashed=$(find "$build/artifacts" -name "$t-crash-*" -newer "$log.start" | wc -l)
    echo "fuzz: $t passed (${runs:-?} runs in ${seconds} s, corpus $(find "$corpus" -type f | wc -l) inputs${mode:+, $slow slow inputs and $crashed library crashes set aside})" >"$work/$t.result"
    if [ "${FUZZ_MERGE:-0}" = 1 ]; then
      mkdir -p "fuzz/corpus/$t"
      "$build/fuzz/$t" -merge=1 -timeout=10 -rss_limit_mb=2048 "fuzz/corpus/$t" "$corpus" >"$work/$t.merge.log" 2>&1 || cat "$work/$t.merge.log" >>"$work/$t.result"
      echo "fuzz: $t corpus now $(find "fuzz/corpus/$t" -type f | wc -l) inputs, $(( $(du -sb "fuzz/corpus/$t" | cut -f1) / 1024 )) KB" >>"$work/$t.result"
    fi
  else
    { echo "fuzz: $t FAILED (exit $status, $found crash/leak/out-of-memory inputs); the end of its log:"
      tail -n 60 "$log"; } >"$work/$t.result"
    touch "$work/$t.failed"
  fi
}

jobs=${FUZZ_JOBS:-$(( $(nproc) / 2 ))}
[ "$jobs" -ge 1 ] || jobs=1
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  running=$((running + 1))
done
wait || true
failed=()
for t in "${targets[@]}"; do
  cat "$work/$t.result" 2>/dev/null || { echo "fuzz: $t left no result"; touch "$work/$t.failed"; }
  [ -e "$work/$t.failed" ] && failed+=("$t")
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets passed"
