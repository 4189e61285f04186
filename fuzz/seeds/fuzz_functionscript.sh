#!/usr/bin/env bash
# Seed scripts for fuzz_functionscript: the documentation's examples in both notations and the
# forms the simulator refuses.
set -euo pipefail
out="$1"
mkdir -p "$out"
i=0
for text in 'value + delta * speedometer / 0.45' 'mod[value + 1, 3]' 'section / 2' \
            'if[trackDistance>100 | section==0, 0, min[value + 0.5*delta/3, 1]]' 'pluginState[271] == 3' \
            'time > 12:30:00' '!leftDoors & rightDoors ^ 1' 'a*-b' 'power[2,3,2]' '((1)' 'speed 2 * ~ <> fma' \
            '1 pluginstate 2 speedindex + ?' 'randomInt[1, 6]' '-1e3/0'; do
  printf '%s' "$text" > "$out/seed-$i"
  i=$((i + 1))
done
