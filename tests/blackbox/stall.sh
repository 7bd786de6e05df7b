#!/usr/bin/env bash
# The panel stopped (kill -STOP) for longer than the watchdog's bound while the person goes
# on pressing keys and clicking, then continued: the unit gets the guardian's K, then only
# the panel's own K and its polls; nothing made during the stall reaches it, and the log
# says once that it was dropped. The product's own bound, with no override.
#   stall.sh <travin3> <q7sim>
# Exits 77 (skipped) when the X tools are missing; ./test installs them.
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 <travin3> <q7sim>" >&2
    exit 2
fi
panel_bin=$1
sim_bin=$2
shot=
port=stallq7
name=stall
shown_files="transcript.txt panel.log sim.log xvfb.log journal.txt"
. "$(dirname "$0")/xsession.sh"

# No override of the guardian's bound: the product's own 1.5 s is what is tested.
unset TRAVIN3_GUARDIAN_WATCHDOG_MS

"$sim_bin" --name "$port" --transcript "$transcript" >"$work/sim.log" 2>&1 &
sim_pid=$!
pids+=("$sim_pid")
wait_until 10 "port link from q7sim" test -L "$XDG_RUNTIME_DIR/travin3/ports/$port"

"$panel_bin" --port "$port" >"$work/panel.log" 2>&1 &
panel_pid=$!
pids+=("$panel_pid")

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }
wait_until 30 "panel window" visible '^Travin 3$'
main_win=$(visible '^Travin 3$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$main_win")"
menu_height=$((HEIGHT - 548))
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
click_panel() { click "$main_win" "$1" $((menu_height + $2)); }
park_pointer() { xdotool mousemove 1000 740; }
received() { awk -v c="$1" '$2 == c { n++ } END { print n + 0 }' "$transcript"; }
received_at_least() { [ -f "$transcript" ] && [ "$(received "$1")" -ge "$2" ]; }
# What the unit received besides polls, as one line.
commands() { awk '$2 != "V" { print $2 }' "$transcript" | tr '\n' ' '; }
journal() { cat "$XDG_STATE_HOME"/travin3/*.log 2>/dev/null; }
stopped() { [ "$(cut -d' ' -f3 "/proc/$panel_pid/stat")" = T ]; }
state_is() { [ "$(cut -d' ' -f3 "/proc/$panel_pid/stat")" = "$1" ]; }

click_panel $((267 + 64)) $((476 + 10))
wait_until 10 "K at the unit after Connect" received_at_least K 1
wait_until 10 "status poll V at the unit" received_at_least V 1
# Channel A to 5 from the keyboard, as a person would.
click_panel $((36 + 7)) $((40 + 7))
park_pointer
timeout 10 xdotool windowfocus --sync "$main_win" || fail "could not give the panel the keyboard focus"
xdotool key Page_Up
wait_until 10 "A5 at the unit after Page Up" received_at_least A5 1

# stall <how long in ms>: the panel stopped, keys and clicks made meanwhile, then let go.
stall() {
    kill -STOP "$panel_pid"
    wait_until 5 "the panel stopped" stopped
    xdotool key Up Up Up
    click_panel $((36 + 150)) $((40 + 7))
    xdotool click --repeat 2 1
    park_pointer
    xdotool key Page_Up
    sleep "$1"
    kill -CONT "$panel_pid"
}

# --- The panel stopped with the person's hands still working: the guardian's K, then
# only OFF and polls from the panel, whatever was queued.
stall 3
wait_until 10 "the panel's own K after the stall" received_at_least K 3
sleep 2.5
got=$(commands)
[ "$got" = "K A5 K K " ] || fail "the unit received '$got' besides polls; expected 'K A5 K K ' (the guardian's K, the panel's)"
journal >"$work/journal.txt"
grep -q 'did not respond for [0-9]* s, so the Q7 was switched off' "$work/journal.txt" ||
    fail "the log does not say the Q7 was switched off for the stall"
[ "$(grep -c 'Dropped what was pressed while Travin 3 did not respond' "$work/journal.txt")" -eq 1 ] ||
    fail "the log does not say once that the input of the stall was dropped"
grep -q 'Refused' "$work/journal.txt" && fail "input of the stall reached the gate"

# --- After the stall the controls work again.
timeout 10 xdotool windowfocus --sync "$main_win" || true
xdotool key Escape   # closes the stall's box, and is OFF
wait_until 10 "K after Escape" received_at_least K 4
click_panel $((36 + 7)) $((40 + 7))
park_pointer
xdotool key Page_Up
wait_until 10 "A5 after the stall" received_at_least A5 2

echo "stall: OK on $display in $(($(now_ms) - started)) ms"
