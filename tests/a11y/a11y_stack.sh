#!/usr/bin/env bash
# Runs a11y_stack.py on a private session bus of its own, with the system's Python (where
# the AT-SPI bindings are), bounded in time.
#   a11y_stack.sh <travin3> <q7sim>
# Exits 77 (skipped) when the tools are missing; ./test installs them.
set -uo pipefail
for tool in dbus-run-session /usr/bin/python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "a11y_stack: skipped, $tool is not installed (packages: dbus-daemon python3)" >&2
        exit 77
    fi
done
exec timeout --kill-after=10 150 dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/a11y_stack.py" "$@"
