#!/bin/bash
# The guest's first process once the host's root is up: the system a panel finds on a
# desktop (udev, /run/lock, the adapter as /dev/ttyUSB0), then the scenario driver.
# Its output goes to the console; the results go to the host over the control line.
set -u
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
arg() { sed -n "s/.*travin\.$1=\([^ ]*\).*/\1/p" /proc/cmdline; }
build=$(arg build)
udev=$(arg udev)

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Fresh /run and /tmp, unless the build or this script live there (a clone in /tmp).
under() { case "$build/" in "$1"/*) return 0 ;; esac; case "$here/" in "$1"/*) return 0 ;; esac; return 1; }

mkdir -p /dev/pts
mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts /dev/pts
under /run || mount -t tmpfs -o mode=0755 tmpfs /run
under /tmp || mount -t tmpfs -o mode=1777 tmpfs /tmp
mkdir -p /run/lock /run/user/0 /tmp/home
chmod 1777 /run/lock
chmod 0700 /run/user/0

# udev as Debian ships it, matching the host's libudev (which QSerialPortInfo asks).
tar -C "$udev" -cf - . | tar -C / -xf - --keep-directory-symlink
/lib/systemd/systemd-udevd --daemon
udevadm trigger --action=add
udevadm settle --timeout=60
echo "guest: up after $(cut -d' ' -f1 /proc/uptime) s"
ls -l /dev/ttyUSB* /dev/serial/by-id/ 2>&1

export HOME=/tmp/home XDG_RUNTIME_DIR=/run/user/0 LANG=C.UTF-8 LC_ALL=C.UTF-8
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false'
# The guardian sits next to the panel in the build, not next to the driver.
export TRAVIN3_GUARDIAN="$build/shell/travin3-guardian"
[ -x "$TRAVIN3_GUARDIAN" ] || echo "guest: no guardian at $TRAVIN3_GUARDIAN"
timeout -k 5 1080 "$build/tests/realdriver/realdriver_driver" /dev/ttyS1
echo "guest: driver ended with status $? after $(cut -d' ' -f1 /proc/uptime) s"
sync
echo o > /proc/sysrq-trigger
# The power goes off while this waits; the first process must not end before.
exec sleep 60
