#!/usr/bin/env bash
# Runs a test program in an X server of its own (Xvfb) under a real window manager
# (openbox), so that windows get the frames, placement and focus a desktop gives them.
#   under_openbox.sh <program> [arguments...]
# Exits 77 (skipped) when Xvfb or openbox is missing; ./test installs them.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 <program> [arguments...]" >&2; exit 2; }

for tool in Xvfb openbox xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "under_openbox: skipped, $tool is not installed (packages: xvfb openbox x11-utils)" >&2
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/travin-openbox.XXXXXX")
pids=()
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "under_openbox: $*" >&2
    local f
    for f in xvfb.log openbox.log; do
        [ -s "$work/$f" ] && { echo "--- $f" >&2; cat "$work/$f" >&2; }
    done
    exit 1
}

running() {
    [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat")" != Z ]
}

# wait_for <tenths of a second> <pid that must stay alive> <command...>
wait_for() {
    local tenths=$1 pid=$2
    shift 2
    local i
    for ((i = 0; i < tenths; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        running "$pid" || return 1
        sleep 0.1
    done
    return 1
}

# A private X server: the first free display from :190 on (the black-box test starts at :90).
display=
for ((n = 190; n < 290; n++)); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    : >"$work/ready"
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset -displayfd 3 \
        3>"$work/ready" >"$work/xvfb.log" 2>&1 &
    pid=$!
    if wait_for 200 "$pid" test -s "$work/ready"; then
        pids+=("$pid")
        display=":$n"
        break
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done
[ -n "$display" ] || fail "could not start Xvfb on any display from :190 to :289"
export DISPLAY=$display

# The window manager, with its own settings folder: never the caller's.
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
pids+=("$wm")
# Managing once it has named itself on the root window.
wait_for 200 "$wm" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "openbox did not start"

export QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR \
    QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI
status=0
"$@" || status=$?
[ "$status" -eq 0 ] || fail "$1 failed (status $status)"
