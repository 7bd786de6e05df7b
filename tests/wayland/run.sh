#!/usr/bin/env bash
# The panel on a Wayland desktop: a headless sway, keys through the virtual keyboard
# (wtype) and the pointer through a virtual pointer (wlinput.c), the wire checked at a
# virtual Q7. Run as root by .ci/run: it installs what it needs, makes an ordinary user
# (a compositor will not run as root) and runs the compositor and the panel as that user.
#   tests/wayland/run.sh <build dir>
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: $0 <build dir>}" && pwd)"
user=travin-wayland

say() { echo "wayland: $*" >&2; }

if [ "$(id -u)" -ne 0 ]; then
    say "FAIL: run as root (it installs packages and makes the user the compositor runs as)"
    exit 1
fi

. "$here/../../scripts/common.sh"
packages=(sway wtype qt6-wayland jq grim libwayland-dev libwayland-bin wayland-protocols gcc libc6-dev)
travin_install "${packages[@]}"
for tool in sway swaymsg wtype jq wayland-scanner cc; do
    command -v "$tool" >/dev/null || { say "FAIL: $tool is missing after installing ${packages[*]}"; exit 1; }
done
[ -f /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] ||
    [ -n "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland*' -print -quit)" ] ||
    { say "FAIL: Qt's Wayland plugin (qt6-wayland) is not installed"; exit 1; }

id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"

# Everything the user needs, in a folder of its own: the build tree may sit where it may
# not look (root's home).
work=$(mktemp -d /tmp/travin-wayland.XXXXXX)
chmod 755 "$work"
# Kept when the test fails: the screen, the logs and the journal are there.
trap 'if [ "${status:-1}" -eq 0 ]; then rm -rf "$work"; else say "what it left is in $work"; fi' EXIT
mkdir -p "$work/bin"
for program in shell/travin3 shell/travin3-guardian sim/q7sim; do
    [ -x "$build/$program" ] || { say "FAIL: $build/$program is not built"; exit 1; }
    cp "$build/$program" "$work/bin/"
done
cp "$here/drive.sh" "$here/../player/data/example.tsf" "$work/"
protocols=/usr/share/wayland-protocols/staging/xdg-activation/xdg-activation-v1.xml
(
    cd "$work/bin"
    wayland-scanner client-header "$here/virtual-pointer.xml" virtual-pointer-client.h
    wayland-scanner private-code "$here/virtual-pointer.xml" virtual-pointer.c
    wayland-scanner client-header "$protocols" xdg-activation-v1-client.h
    wayland-scanner private-code "$protocols" xdg-activation-v1.c
    cc -O2 -Wall -Wextra -Werror -I. -o wlinput "$here/wlinput.c" virtual-pointer.c xdg-activation-v1.c -lwayland-client
)
chown -R "$user:" "$work"

status=1
runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$(getent passwd "$user" | cut -d: -f6)" \
    LANG=C.UTF-8 bash "$work/drive.sh" "$work" && status=0 || status=$?
exit "$status"
