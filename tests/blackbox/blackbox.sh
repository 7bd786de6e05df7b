#!/usr/bin/env bash
# Drives the built panel in an X server of its own, as a user would, against a virtual Q7:
# chooses the unit's port in the list, connects, raises Channel A from the keyboard, presses
# OFF and copies the Activity Log. Then checks what the unit received and what the log holds.
#   blackbox.sh <travin3> <q7sim> [screenshot.png]
# Exits 77 (skipped) when the X tools are missing; ./test installs them.
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 <travin3> <q7sim> [screenshot.png]" >&2
    exit 2
fi
panel_bin=$1
sim_bin=$2
shot=${3:-}
port=bbq7
name=blackbox
shown_files="transcript.txt clipboard.txt panel.log sim.log xvfb.log"
. "$(dirname "$0")/xsession.sh"

# --- The virtual unit first: the panel lists the ports once, when it starts.
"$sim_bin" --name "$port" --transcript "$transcript" >"$work/sim.log" 2>&1 &
sim_pid=$!
pids+=("$sim_pid")
wait_until 10 "port link from q7sim" test -L "$XDG_RUNTIME_DIR/travin3/ports/$port"

"$panel_bin" >"$work/panel.log" 2>&1 &
panel_pid=$!
pids+=("$panel_pid")

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }
# Every shown window of the panel's, pop-ups included (those carry no plain WM_NAME).
panel_windows() { xdotool search --onlyvisible --classname '^travin3$' 2>/dev/null | wc -l; }
popup_open() { [ "$(panel_windows)" -ge 2 ]; }
popup_closed() { [ "$(panel_windows)" -le 1 ]; }

wait_until 30 "panel window" visible '^Travin 3$'
main_win=$(visible '^Travin 3$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$main_win")"
# Without a window manager the window is exactly the menu bar above the 426x548 content area.
if [ "$WIDTH" -ne 426 ] || [ "$HEIGHT" -le 548 ]; then
    fail "the panel window is ${WIDTH}x${HEIGHT}; expected 426 wide, 548 plus a menu bar high"
fi
menu_height=$((HEIGHT - 548))

# click <window> <x> <y>, in the window's own coordinates.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# Content-area coordinates of the panel, as its controls are laid out.
click_panel() { click "$main_win" "$1" $((menu_height + $2)); }
# Moves the pointer off the panel, so no hover or tooltip shows.
park_pointer() { xdotool mousemove 1000 740; }

received() { awk -v c="$1" '$2 == c { n++ } END { print n + 0 }' "$transcript"; }
received_at_least() { [ -f "$transcript" ] && [ "$(received "$1")" -ge "$2" ]; }

# --- Choose the unit's port as a user would: open the list, type its name, press Return.
# The machine's own ports come first, so its row is not known in advance.
click_panel $((28 + 113)) $((475 + 10))
wait_until 10 "port list pop-up" popup_open
xdotool type --delay 30 "$port"
xdotool key Return
wait_until 10 "port list pop-up to close" popup_closed

click_panel $((267 + 64)) $((476 + 10))
wait_until 10 "K at the unit after Connect (was $port chosen and opened?)" received_at_least K 1
# Right after a poll the link is quiet for two seconds; the level commands go in that gap.
wait_until 10 "status poll V at the unit" received_at_least V 1

# A click on the handle (at the left end, level 0) gives the slider the focus without moving it.
click_panel $((36 + 7)) $((40 + 7))
park_pointer
timeout 10 xdotool windowfocus --sync "$main_win" || fail "could not give the panel the keyboard focus"
xdotool key Page_Up
wait_until 10 "A5 at the unit after Page Up on the Channel A slider" received_at_least A5 1
xdotool key Page_Up
wait_until 10 "A10 at the unit after the second Page Up" received_at_least A10 1
xdotool key Right
wait_until 10 "A11 at the unit after Right" received_at_least A11 1

if [ -n "$shot" ] && command -v import >/dev/null; then
    mkdir -p "$(dirname "$shot")"
    import -window "$main_win" -strip "$shot" || echo "blackbox: no screenshot taken" >&2
fi

click_panel $((20 + 102)) $((150 + 31))
wait_until 10 "second K at the unit after OFF" received_at_least K 2

# --- The Activity Log, copied to the clipboard.
xdotool key ctrl+a
wait_until 10 "Activity Log window after Ctrl+A" visible '^Activity Log$'
log_win=$(visible '^Activity Log$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$log_win")"
click "$log_win" $((119 + 75)) $((HEIGHT - 42 + 10))
park_pointer

clipboard_holds_log() {
    timeout 5 xclip -o -selection clipboard >"$work/clipboard.raw" 2>/dev/null || return 1
    grep -q 'Tx:' "$work/clipboard.raw"
}
wait_until 10 "log text on the clipboard after Copy to Clipboard" clipboard_holds_log
tr '\r' '\n' <"$work/clipboard.raw" >"$work/clipboard.txt"

# --- What the unit received: K, the three levels, K, with only polls in between.
commands=$(awk '$2 != "V" { print $2 }' "$transcript" | tr '\n' ' ')
[ "$commands" = "K A5 A10 A11 K " ] ||
    fail "the unit received '$commands' besides polls; expected 'K A5 A10 A11 K '"
bad=$(grep -cvE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} [A-Z][0-9]*$' \
    "$transcript" || true)
[ "$bad" -eq 0 ] || fail "$bad transcript line(s) are not '<date>T<time>.<ms> <command>'"

# --- What the log shows: the same commands sent, the replies, carriage returns as line ends.
grep -q $'\r' "$work/clipboard.raw" || fail "the copied log has no carriage returns"
[ "$(tr -cd '\n' <"$work/clipboard.raw" | wc -c)" -eq 0 ] ||
    fail "the copied log holds line feeds; expected carriage returns alone"
grep -q "Serial Port Opened ($port:" "$work/clipboard.txt" ||
    fail "the log does not show $port opened"
sent=$(sed -n 's/.* Tx:\(.*\)$/\1/p' "$work/clipboard.txt" | awk '$0 != "V"' | tr '\n' ' ')
[ "$sent" = "K A5 A10 A11 K " ] || fail "the log shows '$sent' sent besides polls; expected 'K A5 A10 A11 K '"
grep -q ' Tx:V$' "$work/clipboard.txt" || fail "the log shows no poll (Tx:V)"
grep -q ' sRx:\[' "$work/clipboard.txt" || fail "the log shows no reply (sRx:[...])"

echo "blackbox: OK on $display in $(($(now_ms) - started)) ms"
