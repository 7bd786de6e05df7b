# Shared by the tests that drive the real panel in an X server of their own: the X tools
# checked (exit 77 when missing), a work folder removed at the end with every process
# started, fail (the screen and the logs shown), wait_until, a private Xvfb, and the
# environment the panel runs in. Sourced after setting:
#   name         the test's name in its messages
#   port         the virtual unit's port name
#   shown_files  the work folder's files fail shows
#   shot         where fail puts a picture of the screen (may be empty)

for tool in Xvfb xdotool xclip; do
    if ! command -v "$tool" >/dev/null; then
        echo "$name: skipped, $tool is not installed (packages: xvfb xdotool xclip)" >&2
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/travin-$name.XXXXXX")
transcript=$work/transcript.txt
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
    echo "$name: FAIL: $*" >&2
    local f
    # The whole screen as it was, beside the screenshot, to see what went wrong.
    if [ -n "$shot" ] && [ -n "${display:-}" ] && command -v import >/dev/null; then
        mkdir -p "$(dirname "$shot")"
        DISPLAY=$display import -window root "${shot%.png}-failure.png" 2>/dev/null &&
            echo "$name: the screen is in ${shot%.png}-failure.png" >&2
    fi
    for f in $shown_files; do
        if [ -s "$work/$f" ]; then
            echo "--- $f" >&2
            cat "$work/$f" >&2
        fi
    done
    exit 1
}

now_ms() {
    local t=${EPOCHREALTIME/[.,]/}
    echo $((t / 1000))
}
started=$(now_ms)

# A child that has died stays a zombie until waited for, so kill -0 cannot tell.
running() {
    [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat")" != Z ]
}

# wait_until <seconds> <what is awaited> <command...>: polls the command until it succeeds.
wait_until() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$(($(now_ms) + seconds * 1000))
    until "$@" >/dev/null; do
        if [ -n "${panel_pid:-}" ] && ! running "$panel_pid"; then
            fail "the panel exited while waiting for $what"
        fi
        if [ -n "${sim_pid:-}" ] && ! running "$sim_pid"; then
            fail "q7sim exited while waiting for $what"
        fi
        [ "$(now_ms)" -lt "$deadline" ] || fail "no $what within ${seconds} s"
        sleep 0.05
    done
}

# --- A private X server: the first free display from :90 on.
start_x() {
    local n deadline
    for ((n = 90; n < 190; n++)); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        : >"$work/ready"
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset -displayfd 3 \
            3>"$work/ready" >"$work/xvfb.log" 2>&1 &
        local pid=$!
        # Ready once it writes its display number; gone if another server took the number first.
        deadline=$(($(now_ms) + 20000))
        while running "$pid" && [ ! -s "$work/ready" ] && [ "$(now_ms)" -lt "$deadline" ]; do
            sleep 0.05
        done
        if [ -s "$work/ready" ]; then
            pids+=("$pid")
            display=":$n"
            return 0
        fi
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    fail "could not start Xvfb on any display from :90 to :189"
}
start_x

export DISPLAY=$display
export XDG_RUNTIME_DIR=$work/runtime
# Settings and the journal stay in the test's own folder, never the caller's home.
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
export QT_QPA_PLATFORM=xcb
export NO_AT_BRIDGE=1
# The clicks below go to fixed positions: no scaling, style or theme from the caller's desktop.
unset WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR \
    QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI
mkdir -m 700 "$XDG_RUNTIME_DIR"
