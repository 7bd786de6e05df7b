#!/usr/bin/env bash
# The Wayland test's own part, run as an ordinary user by run.sh: a headless sway, a
# virtual Q7, the panel on Qt's Wayland plugin, driven as a user would.
#   drive.sh <work folder holding bin/ and example.tsf>
set -euo pipefail

work=$1
bin=$work/bin
port=wlq7
app_id=io.github.travin.Travin3
transcript=$work/transcript.txt
# The output's size: the pointer's moves are given over it.
screen_w=1920
screen_h=1080
pids=()

now_ms() {
    local t=${EPOCHREALTIME/[.,]/}
    echo $((t / 1000))
}
started=$(now_ms)

cleanup() {
    local i
    exec 8>&- 2>/dev/null || true
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill -CONT "${pids[i]}" 2>/dev/null || true
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
}
trap cleanup EXIT

fail() {
    echo "wayland: FAIL: $*" >&2
    local f
    if [ -n "${WAYLAND_DISPLAY:-}" ] && command -v grim >/dev/null; then
        grim "$work/failure.png" 2>/dev/null && echo "wayland: the screen was in $work/failure.png" >&2
    fi
    if [ -n "${SWAYSOCK:-}" ]; then
        swaymsg -t get_tree 2>/dev/null | jq -c '.. | objects | select(.app_id? != null)
            | {name, app_id, shell, focused, rect, window_rect}' >"$work/tree.txt" 2>/dev/null || true
    fi
    for f in transcript.txt tree.txt panel.log second.log sim.log sway.log; do
        if [ -s "$work/$f" ]; then
            echo "--- $f" >&2
            tail -n 60 "$work/$f" >&2
        fi
    done
    if [ -d "$work/state/travin3" ]; then
        echo "--- journal" >&2
        cat "$work"/state/travin3/*.log >&2 || true
    fi
    exit 1
}

running() {
    [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat")" != Z ]
}

# wait_until <seconds> <what is awaited> <command...>: polls the command until it succeeds.
wait_until() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$(($(now_ms) + seconds * 1000))
    until "$@" >/dev/null 2>&1; do
        if [ -n "${sway_pid:-}" ] && ! running "$sway_pid"; then
            fail "sway exited while waiting for $what"
        fi
        if [ -n "${panel_pid:-}" ] && ! running "$panel_pid"; then
            fail "the panel exited while waiting for $what"
        fi
        [ "$(now_ms)" -lt "$deadline" ] || fail "no $what within ${seconds} s"
        sleep 0.05
    done
}

# --- The compositor: headless, no input devices but the virtual ones below.
export XDG_RUNTIME_DIR=$work/runtime
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME"
cat >"$work/sway.conf" <<EOF
output HEADLESS-1 resolution ${screen_w}x${screen_h} position 0 0
xwayland disable
default_border normal
focus_follows_mouse no
# A window asking to come forward with a valid token is given the focus.
focus_on_window_activation focus
EOF
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
sway_pid=$!
pids+=("$sway_pid")
sway_up() {
    SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -n 1)
    [ -n "$SWAYSOCK" ] && SWAYSOCK=$SWAYSOCK swaymsg -t get_version >/dev/null
}
wait_until 30 "sway's IPC socket" sway_up
export SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -n 1)
WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v '\.lock$' | head -n 1)
export WAYLAND_DISPLAY

# --- Keys: a keyboard is present all along, as on a desktop. A virtual keyboard that
# comes and goes with each key (wtype's way) takes the seat's only keyboard with it: the
# window loses the keyboard between keys, and a key typed as the next one arrives is
# reported as already held, which no program takes as a press.
mkfifo "$work/keyboard"
wtype - <"$work/keyboard" &
pids+=($!)
exec 8>"$work/keyboard"
key() { wtype "$@"; }

# --- The pointer: present all along too, driven line by line.
coproc POINTER { "$bin/wlinput"; }
pids+=("$POINTER_PID")
pointer() {
    local answer
    echo "$*" >&"${POINTER[1]}"
    read -r -t 10 answer <&"${POINTER[0]}" || fail "the pointer did not answer '$*'"
    case $answer in
    ok | token*) echo "$answer" ;;
    *) fail "the pointer answered '$answer' to '$*'" ;;
    esac
}
read -r -t 10 ready <&"${POINTER[0]}" && [ "$ready" = ready ] || fail "the virtual pointer did not start"

# --- The virtual unit, then the panel as a Wayland session starts it.
"$bin/q7sim" --name "$port" --transcript "$transcript" >"$work/sim.log" 2>&1 &
sim_pid=$!
pids+=("$sim_pid")
wait_until 10 "port link from q7sim" test -L "$XDG_RUNTIME_DIR/travin3/ports/$port"

unset DISPLAY QT_QPA_PLATFORM
export XDG_SESSION_TYPE=wayland NO_AT_BRIDGE=1
export TRAVIN3_GUARDIAN=$bin/travin3-guardian
"$bin/travin3" --port "$port" >"$work/panel.log" 2>&1 &
panel_pid=$!
pids+=("$panel_pid")

# Every window of the panel's on the screen: name, x, y, width, height of its content.
windows() {
    swaymsg -t get_tree | jq -r --arg id "$app_id" '.. | objects | select(.app_id? == $id)
        | "\(.name)\t\(.rect.x + .window_rect.x)\t\(.rect.y + .window_rect.y)\t\(.window_rect.width)\t\(.window_rect.height)"'
}
main_shown() { windows | grep -q '^Travin 3	'; }
wait_until 30 "the panel's window" main_shown

shell=$(swaymsg -t get_tree | jq -r --arg id "$app_id" '.. | objects | select(.app_id? == $id) | .shell' | head -n 1)
[ "$shell" = xdg_shell ] || fail "the panel runs as '$shell', not natively (xdg_shell)"

IFS=$'\t' read -r _ main_x main_y main_w main_h < <(windows | grep '^Travin 3	')
[ "$main_w" -eq 426 ] || fail "the panel is $main_w wide; expected 426"
menu=$((main_h - 548))
[ "$menu" -gt 0 ] || fail "the panel is $main_h high; expected 548 and a menu bar"
# OFF, in screen coordinates.
off_x=$((main_x + 20)) off_y=$((main_y + menu + 150)) off_w=205 off_h=62

# No window of the panel's own but the main one overlaps OFF.
off_uncovered() {
    local name x y w h
    while IFS=$'\t' read -r name x y w h; do
        [ "$name" = "Travin 3" ] && continue
        if [ $((x)) -lt $((off_x + off_w)) ] && [ $((x + w)) -gt "$off_x" ] &&
            [ $((y)) -lt $((off_y + off_h)) ] && [ $((y + h)) -gt "$off_y" ]; then
            echo "'$name' at ${x},${y} ${w}x${h} covers OFF at ${off_x},${off_y}" >&2
            return 1
        fi
    done < <(windows)
}
main_width() { windows | awk -F'\t' '$1 == "Travin 3" { print $4 }'; }
column_open() { [ "$(main_width)" -gt 426 ]; }
column_closed() { [ "$(main_width)" -eq 426 ]; }

# click <x> <y> in the panel's content area, as its controls are laid out.
click() {
    pointer move $((main_x + $1)) $((main_y + menu + $2)) "$screen_w" "$screen_h" >/dev/null
    pointer press >/dev/null
    pointer release >/dev/null
}
park() { pointer move $((screen_w - 10)) $((screen_h - 10)) "$screen_w" "$screen_h" >/dev/null; }

received() { awk -v c="$1" '$2 == c { n++ } END { print n + 0 }' "$transcript"; }
received_at_least() { [ -f "$transcript" ] && [ "$(received "$1")" -ge "$2" ]; }
commands() { awk '$2 != "V" { printf "%s ", $2 }' "$transcript"; }
k_count() { received K; }

# Escape in a window opened by keys, that its content shows beside the controls and over
# nothing of OFF, that Escape there is OFF at the unit, and that it closes.
escape_in() {
    local what=$1
    shift
    "$@"
    wait_until 10 "$what in the main window's column" column_open
    off_uncovered || fail "$what covers OFF"
    [ "$(windows | wc -l)" -eq 1 ] || fail "$what opened as a window of its own"
    local before
    before=$(k_count)
    key -k Escape
    wait_until 10 "K at the unit after Escape in $what" received_at_least K $((before + 1))
}

# --- Connect from the keyboard: the focus starts on the port list; Tab, then Space.
key -k Tab
key -k space
wait_until 10 "K at the unit after Tab and Space on Connect" received_at_least K 1
wait_until 10 "a status poll V" received_at_least V 1

# --- A level step: a click on Channel A's handle gives it the focus, Page Up steps it.
click $((36 + 7)) $((40 + 11))
key -k Prior
wait_until 10 "A5 after Page Up on Channel A" received_at_least A5 1
# One notch of the wheel over the slider: one step.
pointer wheel -1 >/dev/null
wait_until 10 "A6 after a wheel notch up over Channel A" received_at_least A6 1
# A drag of Channel B's handle: one command, when it is let go.
pointer move $((main_x + 36 + 7)) $((main_y + menu + 105 + 11)) "$screen_w" "$screen_h" >/dev/null
pointer press >/dev/null
for dx in 20 40 60 80; do
    pointer move $((main_x + 36 + 7 + dx)) $((main_y + menu + 105 + 11)) "$screen_w" "$screen_h" >/dev/null
done
pointer release >/dev/null
park
dragged() { awk '$2 ~ /^B[1-9][0-9]*$/ { n++ } END { exit !(n == 1) }' "$transcript"; }
wait_until 10 "one B command after dragging Channel B's handle" dragged

# --- OFF with a dialog open: Record's file dialog opens in the column, clear of OFF.
click $((237 + 40)) $((156 + 10))
wait_until 10 "Record's file dialog" column_open
off_uncovered || fail "Record's file dialog covers OFF"
[ "$(windows | wc -l)" -eq 1 ] || fail "Record's file dialog opened as a window of its own"
before=$(k_count)
click $((20 + 102)) $((150 + 31))
wait_until 10 "K at the unit after OFF with the file dialog open" received_at_least K $((before + 1))
# Escape in the dialog: OFF too, and the dialog closes (as Cancel).
escape_in "the file dialog" true
wait_until 10 "the file dialog to close after Escape" column_closed

# --- Escape in every window.
before=$(k_count)
key -k Escape
wait_until 10 "K at the unit after Escape in the main window" received_at_least K $((before + 1))
escape_in "the Activity Log" key -M ctrl -k a -m ctrl
key -M ctrl -k w -m ctrl
wait_until 10 "the Activity Log to close after Ctrl+W" column_closed
escape_in "the Session Player" key -M ctrl -k s -m ctrl
key -M ctrl -k w -m ctrl
wait_until 10 "the Session Player to close after Ctrl+W" column_closed
escape_in "About" key -M ctrl -k h -m ctrl
wait_until 10 "About to close after Escape" column_closed

# --- The watchdog: a stopped panel, the unit switched off by the guardian.
before=$(k_count)
kill -STOP "$panel_pid"
stopped_k() { received_at_least K $((before + 1)); }
deadline=$(($(now_ms) + 10000))
until stopped_k; do
    [ "$(now_ms)" -lt "$deadline" ] || { kill -CONT "$panel_pid"; fail "no K from the guardian within 10 s of kill -STOP"; }
    sleep 0.05
done
kill -CONT "$panel_pid"
# Running again, the panel says so in a box: in the column too.
wait_until 10 "the panel's box after the stall" column_open
off_uncovered || fail "the stall's box covers OFF"
[ "$(windows | wc -l)" -eq 1 ] || fail "the stall's box opened as a window of its own"
key -k Return
wait_until 10 "the stall's box to close after Return" column_closed

# --- A second start: the panel comes forward (from another workspace) with the file.
swaymsg workspace 2 >/dev/null
main_focused() {
    swaymsg -t get_tree | jq -e --arg id "$app_id" \
        '[.. | objects | select(.app_id? == $id and .name == "Travin 3" and .focused == true)] | length == 1'
}
main_unfocused() { ! main_focused; }
wait_until 10 "the panel to lose the focus to workspace 2" main_unfocused
token=$(pointer token)
token=${token#token }
XDG_ACTIVATION_TOKEN=$token "$bin/travin3" "$work/example.tsf" >"$work/second.log" 2>&1 &
second=$!
pids+=("$second")
ended() { ! running "$1"; }
wait_until 10 "the second start to end" ended "$second"
wait "$second" || fail "the second start exited with status $?"
wait_until 10 "the panel to come forward after a second start" main_focused
session_loaded() { grep -q 'Session Loaded' "$work"/state/travin3/*.log; }
wait_until 10 "the handed file loaded in the running panel's player" session_loaded
wait_until 10 "the Session Player in the column" column_open
off_uncovered || fail "the Session Player covers OFF"

# --- Quit: K, then the panel ends.
before=$(k_count)
key -M ctrl -k q -m ctrl
wait_until 10 "K at the unit after Ctrl+Q" received_at_least K $((before + 1))
wait_until_ended=$panel_pid
panel_pid=
wait_until 10 "the panel to end after Ctrl+Q" ended "$wait_until_ended"

echo "wayland: the unit received: $(commands)" >&2
echo "wayland: OK in $(($(now_ms) - started)) ms"
