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

names=() files=() anchors=() replacements=() envs=() unseen=()
# fault NAME FILE ANCHOR REPLACEMENT [ENV [UNSEEN]]: ANCHOR must occur exactly once in
# FILE and becomes REPLACEMENT (\n in either is a line break); ENV is set for the run.
# UNSEEN says why no sequence of user events can show the fault; its miss is reported
# with that reason and not counted. A NAME given again adds a further edit to that fault.
fault() {
  names+=("$1") files+=("$2") anchors+=("$3") replacements+=("$4") envs+=("${5:-}") unseen+=("${6:-}")
}

fault wheel-reversed shell/LevelSlider.cpp \
  'int delta = angle.y() != 0 ? angle.y() : -angle.x();' \
  'int delta = angle.y() != 0 ? -angle.y() : angle.x();'
fault slider-keys-ignored shell/LevelSlider.cpp \
  'if (movesSlider(event->key()) && (refused || m_held || ignoringPress())) {' \
  'if (movesSlider(event->key()) && (true || refused || m_held || ignoringPress())) {'
fault level-moves-on-repeat shell/LevelSlider.cpp \
  'const bool refused = level && (event->key() == Qt::Key_End || event->isAutoRepeat());' \
  'const bool refused = level && (event->key() == Qt::Key_End);'
fault every-third-session-line-dropped session/SessionReplay.cpp \
  '        const bool reached = m_send(command, Act::sessionLine(m_playEpoch));' \
  '        static int due = 0;\n        const bool reached = ++due % 3 == 0 || m_send(command, Act::sessionLine(m_playEpoch));'
fault opening-k-sent-as-k session/SessionFile.cpp \
  'return index == 0 && command == u"k" ? QStringLiteral("K") : command;' \
  'return command;'
fault play-without-link session/SessionReplay.cpp \
  'return m_linkOpen && (m_state == State::Ready' \
  'return (m_state == State::Ready'
fault player-closed-without-K shell/SessionPlayer.cpp \
  '    if (state() == State::Running || state() == State::Paused)\n        m_replay->stop();' \
  '    if (state() == State::Running || state() == State::Paused)\n        m_replay->halt();'
# The gate in the link lets an act from before the latest OFF through. The input side
# ends every act at OFF before it can ask, so the gate is a second guard: the fault opens
# it together with the first guard that a held key meets (its repeats go on after OFF),
# and the held key's commands then reach the unit. tests/link/tst_linkcontroller.cpp
# checks the gate's refusal on its own.
fault gate-open link/LinkController.cpp \
  'if (act.source != Act::Source::Program && act.epoch < m_epoch && !harmless) {' \
  'if (false && act.source != Act::Source::Program && act.epoch < m_epoch && !harmless) {'
fault gate-open shell/ActTracker.cpp \
  '    if (held == m_heldKeys.cend() || stale(*held) || m_keyTargets.value(key) != QApplication::focusWidget())' \
  '    if (held == m_heldKeys.cend() || m_keyTargets.value(key) != QApplication::focusWidget())'
# A key held across OFF goes on repeating into the controls.
fault held-key-not-ended-by-OFF shell/ActTracker.cpp \
  '    if (held == m_heldKeys.cend() || stale(*held) || m_keyTargets.value(key) != QApplication::focusWidget())' \
  '    if (held == m_heldKeys.cend() || m_keyTargets.value(key) != QApplication::focusWidget())'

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
# Stamped now, not with the tree's times: a file put back after a fault of an earlier run
# would otherwise look older than its faulty object, and that object would stay built.
git -C "$root" ls-files -z | (cd "$root" && tar --null -T - -cf -) | tar --touch -xf - -C "$src"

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
declare -A done_names=()
for first in "${!names[@]}"; do
  name=${names[first]}
  [[ -n ${done_names[$name]:-} ]] && continue
  done_names[$name]=1
  selected "$name" || continue
  edits=()
  for i in "${!names[@]}"; do [[ ${names[i]} == "$name" ]] && edits+=("$i"); done
  env=${envs[first]} why=${unseen[first]}
  restore() { for i in "${edits[@]}"; do cp "$root/${files[i]}" "$src/${files[i]}"; done; }
  restore
  problem=
  for i in "${edits[@]}"; do
    file=${files[i]}
    status=0
    plant "$src/$file" "${anchors[i]}" "${replacements[i]}" || status=$?
    if [[ $status -eq 10 ]]; then
      problem="its anchor is not in $file any more: point it at the code again"
    elif [[ $status -ne 0 ]]; then
      problem="the edit did not apply to $file"
    elif cmp -s "$root/$file" "$src/$file"; then
      problem="the edit changed nothing in $file"
    fi
    [[ -n $problem ]] && break
  done
  if [[ -n $problem ]]; then
    echo "$name: $problem" >&2
    missed=1
    restore
    continue
  fi
  log=$work/$name.log
  if ! cmake --build "$bld" --target tst_stress >"$log" 2>&1; then
    echo "$name: does not build with the fault, see $log" >&2
    missed=1
    restore
    continue
  fi
  result=0
  run_test "$env" "$log" || result=$?
  restore
  where=$(grep -m1 -oE '^seed [0-9]+, step [0-9]+, act: .*' "$log" || true)
  if [[ $result -ne 0 && -n $where ]]; then
    echo "$name: caught at ${where/, act: / (act: })"
  elif [[ $result -ne 0 ]]; then
    echo "$name: the test failed for another reason, see $log"
    missed=1
  elif [[ -n $why ]]; then
    echo "$name: NOT CAUGHT, as no test from outside can: $why"
  else
    echo "$name: NOT CAUGHT"
    missed=1
  fi
done
# The copy is left built, so the next run only rebuilds what a fault touches.
exit $missed
