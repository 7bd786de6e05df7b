#!/usr/bin/env bash
# Plants known faults, one at a time, in a copy of the code, builds the random-sequence
# test there and runs it: each fault must make it fail. Prints one line per fault and
# exits non-zero when one is not caught.
#
#   tests/stress/plant_faults.sh              every fault
#   tests/stress/plant_faults.sh wheel-reversed gate-open
#   FAULTS_DIR=... where the copy and its build go (default: build-faults beside the tree)
#
# The copy is made from the files git tracks, as they stand in the working tree.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
work=${FAULTS_DIR:-$root/build-faults}
src=$work/src
bld=$src/build

names=() files=() anchors=() replacements=() envs=() needs=()
# fault NAME FILE ANCHOR REPLACEMENT [ENV [NEEDS]]: ANCHOR must occur exactly once in
# FILE and becomes REPLACEMENT (\n in either is a line break); ENV is set for the run.
# NEEDS is a text that must occur in the tree for the fault to be observable at all;
# without it a miss is reported but not counted.
fault() {
  names+=("$1") files+=("$2") anchors+=("$3") replacements+=("$4") envs+=("${5:-}") needs+=("${6:-}")
}

fault wheel-reversed shell/LevelSlider.cpp \
  'int delta = angle.y() != 0 ? angle.y() : -angle.x();' \
  'int delta = angle.y() != 0 ? -angle.y() : angle.x();'
fault slider-keys-ignored shell/LevelSlider.cpp \
  'if (movesSlider(event->key()) && (m_held || m_ignoring || levelToTop)) {' \
  'if (movesSlider(event->key()) && (true || m_held || m_ignoring || levelToTop)) {'
fault every-third-session-line-dropped session/SessionPlayer.cpp \
  '    m_main.Send(NextCommand, Act::sessionLine(m_playEpoch));' \
  '    static int due = 0;\n    if (++due % 3 == 0)\n        return;\n    m_main.Send(NextCommand, Act::sessionLine(m_playEpoch));'
fault player-closed-without-K session/SessionPlayer.cpp \
  '        m_state = State::Stopped;\n        m_main.Send(kOffCommand);' \
  '        m_state = State::Stopped;'
# Only an act that began before the latest OFF can show the gate open: a held key, once
# the panel tells the gate which act a command belongs to.
fault gate-open shell/MainWindow.cpp \
  'if (act.source != Act::Source::Program && act.epoch < m_epoch && !harmless) {' \
  'if (false && act.source != Act::Source::Program && act.epoch < m_epoch && !harmless) {' \
  '' 'setActSource('
# Needs the panel's handling of held keys; until that code is in, the anchor is not found
# and the fault is skipped. Point the anchor at the line that ends a held key at OFF.
fault held-key-not-ended-by-OFF shell/LevelSlider.cpp \
  '    m_keyHeldSinceOff = false;' \
  '    // (fault) the held key survives OFF' \
  'TRAVIN_STRESS_HELD_KEYS=1'

want=("$@")
selected() {
  [[ ${#want[@]} -eq 0 ]] && return 0
  local w
  for w in "${want[@]}"; do [[ $w == "$1" ]] && return 0; done
  return 1
}

# Replaces the one occurrence of $2 in file $1 with $3 (\n in either is a line break).
plant() {
  python3 - "$1" "$2" "$3" <<'EOF'
import sys
path, anchor, replacement = sys.argv[1], sys.argv[2].replace('\\n', '\n'), sys.argv[3].replace('\\n', '\n')
text = open(path).read()
count = text.count(anchor)
if count != 1:
    sys.exit(10 if count == 0 else 11)
open(path, 'w').write(text.replace(anchor, replacement))
EOF
}

mkdir -p "$src"
git -C "$root" ls-files -z | (cd "$root" && tar --null -T - -cf -) | tar -xf - -C "$src"

export CCACHE_BASEDIR=/work CCACHE_DIR=/work/.ccache CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAVIN_BENCH=OFF "${launcher[@]}" >/dev/null

run_test() { # ENV LOG
  env QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false' $1 "$bld/tests/stress/tst_stress" >"$2" 2>&1
}

# A fault counts as caught only if the same test passes on the code without it.
if [[ ${FAULTS_NO_BASELINE:-0} != 1 ]]; then
  cmake --build "$bld" --target tst_stress >"$work/baseline.log" 2>&1
  if ! run_test "" "$work/baseline.log"; then
    echo "baseline: the test fails without any fault, see $work/baseline.log" >&2
    exit 2
  fi
  echo "baseline: passes without a fault"
fi

missed=0
for i in "${!names[@]}"; do
  name=${names[i]} file=${files[i]} anchor=${anchors[i]} replacement=${replacements[i]} env=${envs[i]} need=${needs[i]}
  selected "$name" || continue
  cp "$root/$file" "$src/$file"
  status=0
  plant "$src/$file" "$anchor" "$replacement" || status=$?
  if [[ $status -eq 10 ]]; then
    echo "$name: skipped, its anchor is not in $file (the code it breaks is not here yet)"
    continue
  elif [[ $status -ne 0 ]]; then
    echo "$name: the edit did not apply to $file" >&2
    missed=1
    continue
  fi
  if cmp -s "$root/$file" "$src/$file"; then
    echo "$name: the edit changed nothing in $file" >&2
    missed=1
    continue
  fi
  log=$work/$name.log
  if ! cmake --build "$bld" --target tst_stress >"$log" 2>&1; then
    echo "$name: does not build with the fault, see $log" >&2
    missed=1
    cp "$root/$file" "$src/$file"
    continue
  fi
  result=0
  run_test "$env" "$log" || result=$?
  cp "$root/$file" "$src/$file"
  where=$(grep -m1 -oE '^seed [0-9]+, step [0-9]+, act: .*' "$log" || true)
  if [[ $result -ne 0 && -n $where ]]; then
    echo "$name: caught at ${where/, act: / (act: })"
  elif [[ $result -ne 0 ]]; then
    echo "$name: the test failed for another reason, see $log"
    missed=1
  elif [[ -n $need ]] && ! grep -rqF --include='*.cpp' -- "$need" "$root"/shell "$root"/session "$root"/link; then
    echo "$name: NOT CAUGHT, as expected while no code calls $need): nothing asked for before OFF reaches the gate yet"
  else
    echo "$name: NOT CAUGHT"
    missed=1
  fi
done
# The copy is left built, so the next run only rebuilds what a fault touches.
exit $missed
