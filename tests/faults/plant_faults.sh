#!/usr/bin/env bash
# Plants known faults, one at a time, in a copy of the code, builds the copy and runs the
# tests named for each fault there (or the whole suite): every fault must make at least one
# of them fail. Prints one line per fault and exits non-zero when a fault is missed, no
# longer applies or does not build. The working tree is never changed.
#
#   tests/faults/plant_faults.sh                  every fault, each against its own tests
#   tests/faults/plant_faults.sh --all            every fault against the whole suite
#   tests/faults/plant_faults.sh letgo-no-k ...   one or a few by name (--all works too)
#   tests/faults/plant_faults.sh --list           the faults, their files and their tests
#   FAULTS_DIR=...  where the copy and its build go (default: build-faults in the tree)
#   FAULTS_JOBS=N   compile and test jobs at once (default 4)
#
# The copy is made from the files git knows (tracked, and new ones not ignored) as they
# stand in the working tree. Only files whose text differs are copied, so a run after
# the first rebuilds only what changed; the faults themselves rebuild only what they touch.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
work=${FAULTS_DIR:-$root/build-faults}
src=$work/src
bld=$src/build
logs=$work/logs
jobs=${FAULTS_JOBS:-4}

names=() tests=() files=() anchors=() replacements=() owner=()
# fault NAME TESTS: a fault, caught when a test whose name matches the ctest regex TESTS
# fails. Its edits follow.
fault() { names+=("$1") tests+=("$2"); }
# edit FILE ANCHOR REPLACEMENT: ANCHOR must occur exactly once in FILE and becomes
# REPLACEMENT (\n in either is a line break). A fault may have several edits.
edit() {
  owner+=("$((${#names[@]} - 1))") files+=("$1") anchors+=("$2") replacements+=("$3")
}

## link: letting go, the reply time-out, the gate

# Disconnect, the time-out and a failure close the port without telling the unit K.
fault letgo-no-k '^link_(connection|linkcontroller)$'
edit link/LinkController.cpp \
  '        if (m_channel.write(kOffCommand.toLatin1(), cut) > 0 && m_channel.drain(kSendWaitMs)) {' \
  '        if (m_channel.drain(kSendWaitMs)) {'
# A command counts as sent once handed to the port object: the port closes right after
# the last K, with the K still in its buffer.
fault close-before-k-written '^link_(commandchannel|linkcontroller)$'
edit link/CommandChannel.cpp \
  '    while (isOpen() && m_port->bytesToWrite() > 0' \
  '    while (false && isOpen() && m_port->bytesToWrite() > 0'
edit link/CommandChannel.cpp \
  '    const Drained drained = m_port->bytesToWrite() > 0 ? Drained::Late' \
  '    const Drained drained = false ? Drained::Late'
edit link/CommandChannel.cpp \
  '                                                       : waitUntilSent(m_port->handle(), deadline, *m_lineQueue);' \
  '                                                       : Drained::Sent;'
# A silent unit is never given up on.
fault timeout-not-armed '^link_commandchannel$'
edit link/CommandChannel.cpp \
  '    if (!m_timeOut->isActive())\n        m_timeOut->start();' \
  '    if (false)\n        m_timeOut->start();'
# A reply does not stop the time-out: a unit that answers is given up on.
fault timeout-not-stopped '^link_commandchannel$'
edit link/CommandChannel.cpp \
  '        m_buffer.remove(0, last + 1);\n        m_timeOut->stop();' \
  '        m_buffer.remove(0, last + 1);'
# A command asked for before the latest OFF is let through.
fault gate-open '^link_linkcontroller$'
edit link/LinkController.cpp \
  'if (act.source != Act::Source::Program && act.epoch < m_epoch && !harmless) {' \
  'if (false && act.source != Act::Source::Program && act.epoch < m_epoch && !harmless) {'

## link: the line's pace, OFF first, the touch rule

# OFF waits behind the commands queued for the line: what waits is not dropped, and the
# K goes to the back.
fault off-behind-the-queue '^(link_linkcontroller|panel_pace)$'
edit link/LinkController.cpp \
  '    if (command == kOffCommand)\n        return sendOffFirst(QStringLiteral("K"));\n' \
  ''
edit link/LinkController.cpp \
  '    if (m_state == State::Open) {\n        sendOffFirst(QStringLiteral("OFF"));' \
  '    if (m_state == State::Open) {\n        send(kOffCommand, Act::program());'
# A reply moves the control the person is working: levels bounce, steps count from the past.
fault reply-moves-touched-control '^(panel_pace|core_controltouch)$'
edit core/ControlTouch.cpp \
  '    return !m_held.value(control) && !m_pending.value(control) && m_until.value(control, -1) <= now();' \
  '    return true;'
# The link hands the driver every command at once: nothing waits in the link.
fault line-not-paced '^(link_linkcontroller|panel_pace)$'
edit link/LinkController.cpp \
  '    if (!lineBusy())\n        return transmit(command);' \
  '    if (true)\n        return transmit(command);'

## link: which port, and only the panel on it

# A pick that cannot be told from an adapter alike is taken for the first of them.
fault pick-unsure-taken '^link_(portpick|ports)$'
edit link/PortPick.cpp \
  '    } else if (alike.size() == 1 && !(usb && away && m_twins)) {' \
  '    } else if (!alike.isEmpty()) {'
# A lock file is opened as any file: a named pipe there holds the window's thread.
fault lock-file-waits '^link_ports$'
edit link/PortFacility.cpp \
  '    if (!S_ISREG(st.st_mode))\n        return foreign(st);\n    // Swapped' \
  '    // Swapped'
edit link/PortFacility.cpp \
  'O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC' \
  'O_RDONLY | O_CLOEXEC'
# A program with the port open and no lock is let on the line with the panel.
fault others-let-on '^link_ports$'
edit link/PortLock.cpp \
  '    if (!otherHolders(m_device).isEmpty())\n        return fail(EBUSY, true);' \
  '    if (false)\n        return fail(EBUSY, true);'
# A program that opens the port while the panel is connected goes unnoticed.
fault shared-port-unnoticed '^link_ports$'
edit link/LinkController.cpp \
  '    connect(m_channel.pollTimer(), &QTimer::timeout, &m_others, &HolderWatch::look);\n' \
  ''

## guardian: the process that switches the unit off when the panel cannot

# The panel dies and the guardian leaves without writing K.
fault guardian-no-k-on-death '^link_guardian$'
edit guardian/main.cpp \
  '            const bool off = writeOff();' \
  '            const bool off = true;'
# Beats are not heard: the watchdog is never armed, a frozen panel is never noticed.
fault guardian-beat-ignored '^link_guardian$'
edit guardian/main.cpp \
  '            if (bytes[i] == kBeat)\n                heard = Heard::Beat;' \
  '            if (bytes[i] == kBeat)\n                continue;'

## device: reading the unit's reply

# Channel B's level read from the field of C.
fault reply-field-off-by-one '^(device|panel_replies)$'
edit device/StatusReply.cpp \
  'reply.levelB = halve(leadingNumber(fields[2]));' \
  'reply.levelB = halve(leadingNumber(fields[3]));'
# Channel A's level taken as the unit sends it, not halved.
fault level-not-halved '^(device|panel_replies)$'
edit device/StatusReply.cpp \
  'reply.levelA = halve(leadingNumber(fields[1]));' \
  'reply.levelA = leadingNumber(fields[1]);'

## log: what the Activity Log shows

# The unit separator (0x1F) reaches the log as it is, not spelled out.
fault hexshow-control-left '^(logstamp|activity)$'
edit log/HexShow.cpp \
  'if (code < 32 || (code >= 127 && code < 160)) {' \
  'if (code < 31 || (code >= 127 && code < 160)) {'

## session: the recorder, the session file, the replay

# Every line's wait counted from the recording's start, not from the line before.
fault recorder-time-wrong '^(sessionrecorder|roundtrip)$'
edit session/SessionRecorder.cpp \
  '    m_lastEntry = nextLastEntry(nowMicros);\n' \
  ''
# The second line of a recording never reaches the file.
fault recorder-line-dropped '^(sessionrecorder|roundtrip)$'
edit session/SessionRecorder.cpp \
  '    m_writer->append(m_recording, m_sessionFolderItem, m_lastEntry, nowMicros, command);' \
  '    if (m_linesHanded != 1)\n        m_writer->append(m_recording, m_sessionFolderItem, m_lastEntry, nowMicros, command);'
fault every-third-session-line-dropped '^(sessionreplay|stress)$'
edit session/SessionReplay.cpp \
  '        const bool reached = m_send(command, Act::sessionLine(m_playEpoch));' \
  '        static int due = 0;\n        const bool reached = ++due % 3 == 0 || m_send(command, Act::sessionLine(m_playEpoch));'
fault opening-k-sent-as-k '^stress$'
edit session/SessionFile.cpp \
  'return index == 0 && command == u"k" ? QStringLiteral("K") : command;' \
  'return command;'
fault play-without-link '^(sessionreplay|sessionplayer|stress)$'
edit session/SessionReplay.cpp \
  'return m_linkOpen && !loading()' \
  'return !loading()'
# The replay adds each tick's lateness to the rest: each line's wait counted from when the
# line before went out, so the last of a long session ends late by all the ticks' delays.
fault replay-lateness-adds-up '^sessionreplay$'
edit session/SessionReplay.cpp \
  '        arm(fileDueNs(m_due));' \
  '        arm(addSaturating(now, m_dueWaitMs * kNsPerMs));'

## shell: the controls as a person works them

# A held key's auto-repeat moves a level slider.
fault level-moves-on-repeat '^(panel_input|panel_bridge)$'
edit shell/LevelSlider.cpp \
  'const bool refused = level && (event->key() == Qt::Key_End || event->isAutoRepeat());' \
  'const bool refused = level && (event->key() == Qt::Key_End);'
# A press in the track pages on and on while the button is held, as Qt's own slider does.
fault track-press-repeats '^panel_motion$'
edit shell/LevelSlider.cpp \
  '    // stays down, until the thumb reaches the pointer.\n    setRepeatAction(SliderNoAction);' \
  '    // stays down, until the thumb reaches the pointer.'
fault wheel-reversed '^panel_motion$'
edit shell/LevelSlider.cpp \
  'int delta = angle.y() != 0 ? angle.y() : -angle.x();' \
  'int delta = angle.y() != 0 ? -angle.y() : angle.x();'
fault slider-keys-ignored '^panel_input$'
edit shell/LevelSlider.cpp \
  'if (movesSlider(event->key()) && (refused || m_held || ignoringPress())) {' \
  'if (movesSlider(event->key()) && (true || refused || m_held || ignoringPress())) {'
# A repeat held back by the accessibility bridge and copied after OFF moves the control
# (only the gate refuses its command).
fault bridge-repeat-past-off '^panel_bridge$'
edit shell/ActTracker.cpp \
  '        && (stale(original.act) || m_keyTargets.value(physicalKey(event)) != QApplication::focusWidget())) {' \
  '        && (m_keyTargets.value(physicalKey(event)) != QApplication::focusWidget())) {'
# A key held across OFF goes on repeating into the controls.
fault held-key-not-ended-by-off '^stress$'
edit shell/ActTracker.cpp \
  '    if (held == m_heldKeys.cend() || stale(*held) || m_keyTargets.value(physical) != QApplication::focusWidget())' \
  '    if (held == m_heldKeys.cend() || m_keyTargets.value(physical) != QApplication::focusWidget())'

## link: the drain, the link's letting go, start-up

# The drain takes a queue that still holds bytes for an empty one: the port closes with
# the K still in the driver (a pty always reports 0, so only a stand-in queue shows it).
fault drain-skipped-when-queued '^link_linkcontroller$'
edit link/LineDrain.cpp \
  '        if (queued == 0)' \
  '        if (queued >= 0)'
# OFF while letting go starts over: a second K and a new epoch behind the first.
fault off-while-letting-go '^link_linkcontroller$'
edit link/LinkController.cpp \
  '    if (m_state == State::LettingGo)\n        return; // its own K is on the way\n' \
  ''
# --port is read but not used: the remembered port is picked instead.
fault port-option-ignored '^commandline$'
edit shell/CommandLine.cpp \
  'QString pickStartPort(const CommandLineOptions &options, MainWindow &window)\n{\n    if (options.port.isEmpty()) {' \
  'QString pickStartPort(const CommandLineOptions &options, MainWindow &window)\n{\n    if (true) {'

## core: the rules between the link, the recorder and the replay

# A command that reached the unit is not recorded.
fault sent-not-recorded '^(core_sessioncore|sessionrecorder)$'
edit core/SessionCore.cpp \
  '    connect(&m_link, &LinkController::sent, this, &SessionCore::write);\n' \
  ''
# The Session Player closed while a replay runs: the replay ends without its K.
fault player-closed-without-k '^(core_sessioncore|sessionplayer)$'
edit session/SessionReplay.cpp \
  'void SessionReplay::eject(const QString &reason)\n{\n    QPointer<SessionReplay> self(this);\n    endRunning(reason);' \
  'void SessionReplay::eject(const QString &reason)\n{\n    QPointer<SessionReplay> self(this);'

## What the fuzz targets' saved inputs catch (tests/fuzz/README.md)

# The replay's timer armed 20 ms late.
fault replay-timer-late '^fuzz_session_corpus$'
edit session/SessionReplay.cpp \
  'qMin<qint64>(remainingMs, ' \
  'qMin<qint64>(remainingMs + 20, '
# A byte-order mark at the start of a line kept in the session reader.
fault byte-order-mark-kept '^(fuzz_session_corpus|session_io)$'
edit session/SessionFile.cpp \
  'decodeLine(withoutByteOrderMarks(QByteArrayView(data).sliced(start, end - start)))' \
  'decodeLine(QByteArrayView(data).sliced(start, end - start))'
# A line that grows past 4 KiB without an end is kept for ever.
fault receive-never-drops '^fuzz_receive_corpus$'
edit link/CommandChannel.cpp \
  'if (generation == m_generation && m_buffer.size() > kMaxPending) {' \
  'if (false) {'
# Channel B's display shows channel A's level.
fault b-shows-a '^fuzz_panel_corpus$'
edit shell/MainWindow.cpp \
  '{ChB_Display, ChB_Slider, reply->levelB, levelText(reply->levelB), 'B'},' \
  '{ChB_Display, ChB_Slider, reply->levelB, levelText(reply->levelA), 'B'},'
# A reply answered through the event loop with a command nobody asked for.
fault write-back-after-reply '^fuzz_panel_corpus$'
edit shell/MainWindow.cpp \
  '    log(QStringLiteral("Display Parsed"));' \
  '    log(QStringLiteral("Display Parsed")); QTimer::singleShot(0, this, [this] { Send(QStringLiteral("M%1").arg(mode->currentIndex())); });'

## Rules that hold by construction (CONTRIBUTING.md), and the port's and the program's locks

# Windows open where Qt or the window manager puts them: over OFF, or off the screen.
fault clear-of-off-never-moves '^placement(_x)?$'
edit shell/ClearOfOff.cpp \
  '    if (place == frame)\n        return;' \
  '    if (true)\n        return;'
# The window manager's frame is not counted: a title bar lands over OFF.
fault clear-of-off-frame-uncounted '^placement_x$'
edit shell/ClearOfOff.cpp \
  '    QMargins margins = frameMargins(window);\n    if (margins.isNull())\n        margins = frameMargins(m_keep->window());' \
  '    QMargins margins;'
# A change the program makes to its own controls leaves nosend set: the user's next move
# of a control is silently not sent.
fault nosend-left-set '^panel_controls$'
edit link/LinkController.cpp \
  '    change();\n    m_nosend = outer;' \
  '    change();'
# Ctrl+Z stops the panel without switching the unit off first.
fault ctrl-z-without-off '^panel_controls$'
edit link/LinkController.cpp \
  '    log(QStringLiteral("Stopped from the terminal - OFF sent first"));\n    off();' \
  '    log(QStringLiteral("Stopped from the terminal - OFF sent first"));'
# The guardian's give-up on a K the line will not take dies of SIGALRM instead of saying so.
fault guardian-give-up-killed '^link_guardian$'
edit guardian/main.cpp \
  '    ::sigaction(SIGALRM, &onAlarm, nullptr);' \
  '    ::signal(SIGALRM, SIG_DFL);'
# The port's lock is not taken: a second program opens the port the panel holds.
fault port-flock-not-taken '^link_portlock$'
edit link/PortLock.cpp \
  '    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)\n        return fail(errno, errno == EWOULDBLOCK);' \
  '    if (false)\n        return fail(errno, errno == EWOULDBLOCK);'
# A lock file of a program that is still running is taken as stale.
fault port-lock-file-ignored '^link_portlock$'
edit link/PortLock.cpp \
  '    if (alive(holder))\n        return fail(EBUSY, true);' \
  '    if (false)\n        return fail(EBUSY, true);'
# A port the user picked by hand is swapped for one plugged in later.
fault pick-firm-follows-newcomer '^link_portpick$'
edit link/PortPick.cpp \
  '    if (!m_firm) {' \
  '    if (true) {'
# A named pipe is read as a session file: the read waits for a writer that never comes.
fault reader-pipe-read '^sessionread$'
edit session/SessionFile.cpp \
  '    if (S_ISFIFO(mode))\n        return SessionRead::Refusal::Pipe;' \
  '    if (S_ISFIFO(mode))\n        return SessionRead::Refusal::None;'
# A session file past the bound is read whole.
fault reader-size-unbounded '^sessionread$'
edit session/SessionFile.cpp \
  '    if (data.size() > kMaxSessionBytes)\n        return refused(SessionRead::Refusal::Grew, data.size());' \
  '    if (false)\n        return refused(SessionRead::Refusal::Grew, data.size());'
# What waited unread on the line at Disconnect is read as the next connection's first
# reply (every flush of the port's input gone: at letting go, at closing, at opening).
fault port-input-not-flushed '^link_connection$'
edit link/CommandChannel.cpp \
  '    // line) is not an answer to this one.\n    m_port->clear(QSerialPort::Input);' \
  '    // line) is not an answer to this one.'
edit link/CommandChannel.cpp \
  '        // Replies that came too late are not for the next connection.\n        m_port->clear(QSerialPort::Input);' \
  '        // Replies that came too late are not for the next connection.'
edit link/PortLock.cpp \
  '    ::tcflush(m_fd, TCIFLUSH);' \
  '    ;'
# A reply field's saturation at the int's bounds wraps instead.
fault reply-number-wraps '^device$'
edit device/StatusReply.cpp \
  '            value = limit + (negative ? 1 : 0);' \
  '            value = limit;'
# The recorder's writer leaves on being asked to close, not once its queue is empty: the
# lines still queued at Quit are dropped and the close reports success.
fault writer-leaves-on-closing '^session_io$'
edit session/SessionWriter.cpp \
  '            if (shared->jobs.empty())\n                break;' \
  '            if (shared->closing)\n                break;'
# The session reader's pool cut to one thread: a read stuck on a hung share holds every
# later load.
fault reader-pool-of-one '^offwhilestuck$'
edit session/SessionLoader.cpp \
  '        p->setMaxThreadCount(4);' \
  '        p->setMaxThreadCount(1);'
# The player's Remaining label stays at the session's whole length while it plays.
fault remaining-frozen '^sessionplayer$'
edit shell/SessionPlayer.cpp \
  'RemainingLabel->setText(tr("Remaining %1").arg(showTime(remaining)));' \
  'RemainingLabel->setText(tr("Remaining %1").arg(showTime(total)));'
# Two panels run at once, each with its own link to the same unit.
fault single-instance-lock-not-taken '^singleinstance$'
edit shell/SingleInstance.cpp \
  '    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {' \
  '    if (false) {'

whole=0 list=0 want=()
for arg in "$@"; do
  case $arg in
  --all) whole=1 ;;
  --list) list=1 ;;
  -h | --help)
    sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  -*)
    echo "unknown option $arg" >&2
    exit 2
    ;;
  *) want+=("$arg") ;;
  esac
done

room_of() { # the first edit's top folder
  local i
  for i in "${!owner[@]}"; do
    if [[ ${owner[i]} -eq $1 ]]; then
      echo "${files[i]%%/*}"
      return
    fi
  done
}

if [[ $list -eq 1 ]]; then
  for f in "${!names[@]}"; do
    printf '%-34s %-8s %s\n' "${names[f]}" "$(room_of "$f")" "${tests[f]}"
  done
  exit 0
fi

selected=()
for f in "${!names[@]}"; do
  if [[ ${#want[@]} -eq 0 ]]; then
    selected+=("$f")
    continue
  fi
  for w in "${want[@]}"; do [[ $w == "${names[f]}" ]] && selected+=("$f"); done
done
for w in "${want[@]}"; do
  found=0
  for f in "${!names[@]}"; do [[ $w == "${names[f]}" ]] && found=1; done
  [[ $found -eq 1 ]] || { echo "no fault named $w (see --list)" >&2; exit 2; }
done

# Replaces the one occurrence of $2 in file $1 with $3 (\n in either is a line break).
# Exit status 10: the anchor is not there; 11: it is there more than once.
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

# Brings the copy to the working tree's text: files that differ are copied (stamped now, so
# that an object built from a planted fault is rebuilt), the rest keep their times.
sync_copy() {
  (cd "$root" && git ls-files -z --cached --others --exclude-standard) | python3 -c '
import filecmp, os, shutil, sys
root, dest = sys.argv[1], sys.argv[2]
for rel in sys.stdin.buffer.read().decode().split("\0"):
    a = os.path.join(root, rel)
    if not rel or not os.path.isfile(a):
        continue
    b = os.path.join(dest, rel)
    if os.path.isfile(b) and filecmp.cmp(a, b, shallow=False):
        continue
    os.makedirs(os.path.dirname(b), exist_ok=True)
    shutil.copyfile(a, b)
    shutil.copymode(a, b)
' "$root" "$src"
}

planted=()
restore() {
  local file
  for file in "${planted[@]}"; do cp "$root/$file" "$src/$file"; done
  planted=()
}
trap restore EXIT
trap 'restore; exit 130' INT TERM

started=$(date +%s)
mkdir -p "$src" "$logs"
sync_copy

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAVIN_BENCH=OFF "${launcher[@]}" \
  >"$logs/configure.log" 2>&1 || { echo "the copy does not configure, see $logs/configure.log" >&2; exit 2; }

export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false'
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

build() { cmake --build "$bld" --parallel "$jobs" >"$1" 2>&1; }

# The tests whose names match the regex $1, as one ctest regex (ctest's own takes only a
# few groups, so the faults' regexes are not simply joined).
matching() {
  local t found=()
  for t in "${all_tests[@]}"; do [[ $t =~ $1 ]] && found+=("$t"); done
  [[ ${#found[@]} -gt 0 ]] && (IFS='|'; echo "^(${found[*]})\$")
  return 0
}

# run_tests REGEX LOG: ctest on the copy; prints the names of the tests that failed.
run_tests() {
  local filter=()
  if [[ -n $1 ]]; then
    filter=(-R "$(matching "$1")")
    [[ ${filter[1]} == '' ]] && { echo '(no test matches)'; return 0; }
  fi
  ctest --test-dir "$bld" "${filter[@]}" --parallel "$jobs" --no-tests=error --output-on-failure >"$2" 2>&1 || true
  sed -n '/The following tests FAILED:/,$p' "$2" | sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+) .*/\1/p'
  grep -q 'No tests were found' "$2" && echo '(no test matches)'
  return 0
}

regex_for() { [[ $whole -eq 1 ]] && echo '' || echo "${tests[$1]}"; }

# A fault counts as caught only by tests that pass on the code without it.
baseline=()
if [[ $whole -eq 1 ]]; then
  baseline=('')
else
  for f in "${selected[@]}"; do baseline+=("${tests[f]}"); done
fi
union=$(IFS='|'; echo "${baseline[*]}")
build "$logs/baseline-build.log" || { echo "the copy does not build, see $logs/baseline-build.log" >&2; exit 2; }
mapfile -t all_tests < <(ctest --test-dir "$bld" -N | sed -nE 's/^ *Test +#[0-9]+: (.+)$/\1/p')
failing=$(run_tests "$union" "$logs/baseline.log")
if [[ -n $failing ]]; then
  echo "baseline: tests fail without any fault: $(echo $failing), see $logs/baseline.log" >&2
  exit 2
fi
echo "baseline: the tests pass without a fault ($(( $(date +%s) - started )) s)"

missed=0
for f in "${selected[@]}"; do
  name=${names[f]}
  room=$(room_of "$f")
  problem=
  for i in "${!owner[@]}"; do
    [[ ${owner[i]} -eq $f ]] || continue
    file=${files[i]}
    planted+=("$file")
    status=0
    plant "$src/$file" "${anchors[i]}" "${replacements[i]}" || status=$?
    if [[ $status -eq 10 ]]; then
      problem="its anchor is not in $file any more: point it at the code again"
    elif [[ $status -eq 11 ]]; then
      problem="its anchor is in $file more than once: make it longer"
    elif [[ $status -ne 0 ]]; then
      problem="the edit did not apply to $file"
    fi
    [[ -n $problem ]] && break
  done
  log=$logs/$name.log
  t0=$(date +%s)
  if [[ -z $problem ]] && ! build "$log"; then
    problem="does not build with the fault, see $log"
  fi
  if [[ -n $problem ]]; then
    echo "$name [$room]: BROKEN: $problem"
    missed=1
    restore
    continue
  fi
  failing=$(run_tests "$(regex_for "$f")" "$log")
  restore
  secs=$(( $(date +%s) - t0 ))
  if [[ -n $failing && $failing != *'(no test matches)'* ]]; then
    echo "$name [$room]: CAUGHT by $(echo $failing) (${secs} s)"
  else
    echo "$name [$room]: MISSED by $(regex_for "$f" | sed 's/^$/the whole suite/') (${secs} s), see $log"
    missed=1
  fi
done
# The copy is left built as it is in the working tree, so the next run rebuilds little.
build "$logs/final-build.log" || true
echo "$(( $(date +%s) - started )) s in all"
exit $missed
