#!/usr/bin/env bash
# The real-driver stage: the built panel in a QEMU guest (TCG, no KVM needed) on an
# emulated FTDI adapter through Linux's own ftdi_sio driver and udev, against a stand-in
# unit on the host's end of the adapter's socket. See README.md beside this script.
#   tests/realdriver/run.sh [BUILD DIR]     (default: build, as ./test makes it)
# Exit status: 0 when every check passed or the stage could not run at all (it says why),
# 1 when a check failed or the guest did not finish.
set -euo pipefail
. "$(dirname "$0")/../../scripts/common.sh"

build="$(realpath -m "${1:-$TRAVIN_ROOT/build}")"
work="$build/realdriver"
cache="$work/cache"
run="$work/run"
started=$SECONDS

say() { echo "realdriver: $*"; }
skip() {
    say "SKIPPED: $*"
    exit 0
}

# QEMU is the one thing without which the stage cannot run; a missing KVM is no reason
# (TCG emulates the whole machine).
if ! travin_install qemu-system-x86 2>/dev/null || ! command -v qemu-system-x86_64 >/dev/null; then
    skip "qemu-system-x86 cannot be installed on this machine (apt-get install failed)"
fi
if ! qemu-system-x86_64 -accel help 2>/dev/null | grep -qx tcg; then
    skip "qemu-system-x86_64 here cannot emulate a machine (no TCG accelerator)"
fi
travin_install "${TRAVIN_PACKAGES[@]}"
travin_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- \
    travin3 travin3-guardian realdriver_rig realdriver_driver >/dev/null

# The guest's kernel and udev come from Debian's packages, downloaded once and never
# installed on the host: udev must be the exact version of the host's libudev.
mkdir -p "$cache"
kernel_pkg=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
udev_version=$(dpkg-query -W -f='${Version}' libudev1)
[ -n "$kernel_pkg" ] || { apt-get update -qq; kernel_pkg=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ { print $2; exit }'); }
fetch() { # fetch <package> [version] [-- paths...]: its unpacked folder (only those paths)
    local name="$1" version="" spec deb
    shift
    [ $# -gt 0 ] && [ "$1" != "--" ] && { version="$1"; shift; }
    [ "${1:-}" = "--" ] && shift
    spec="$name${version:+=$version}"
    deb=$(cd "$cache" && ls "${name}_${version//:/%3a}"*.deb 2>/dev/null | head -n 1 || true)
    if [ -z "$deb" ]; then
        (cd "$cache" && { apt-get download -q "$spec" >/dev/null 2>&1 \
            || { apt-get update -qq && apt-get download -q "$spec" >/dev/null 2>&1; }; }) \
            || { echo "realdriver: cannot download $spec" >&2; return 1; }
        deb=$(cd "$cache" && ls "${name}_${version//:/%3a}"*.deb | head -n 1)
    fi
    if [ ! -d "$cache/${deb%.deb}" ]; then
        rm -rf "$cache/${deb%.deb}.tmp" && mkdir -p "$cache/${deb%.deb}.tmp"
        dpkg-deb --fsys-tarfile "$cache/$deb" | tar -C "$cache/${deb%.deb}.tmp" -x --wildcards "$@"
        mv "$cache/${deb%.deb}.tmp" "$cache/${deb%.deb}"
    fi
    echo "$cache/${deb%.deb}"
}
# Of the kernel, only what the initramfs takes.
kernel_dir=$(fetch "$kernel_pkg" -- './boot/vmlinuz-*' './lib/modules/*/kernel/drivers/virtio/*' \
    './lib/modules/*/kernel/drivers/usb/*' './lib/modules/*/kernel/net/9p/*' './lib/modules/*/kernel/fs/9p/*' \
    './lib/modules/*/kernel/fs/netfs/*' './lib/modules/*/kernel/fs/fscache/*' './lib/modules/*/kernel/fs/overlayfs/*')
udev_dir=$(fetch udev "$udev_version")
busybox_dir=$(fetch busybox-static)
kver=${kernel_pkg#linux-image-}
vmlinuz="$kernel_dir/boot/vmlinuz-$kver"
[ -f "$vmlinuz" ] || { say "FAILED: no kernel in $kernel_dir"; exit 1; }

# The initramfs: busybox and the modules that bring up the shared root and the adapter
# (in the order their dependencies need).
modules=(virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci
         netfs fscache 9pnet 9pnet_virtio 9p overlay
         usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio)
rm -rf "$work/initramfs" && mkdir -p "$work/initramfs"/{bin,modules,proc,sys,dev}
cp "$busybox_dir/bin/busybox" "$work/initramfs/bin/"
for applet in sh mount mkdir insmod sed cat switch_root echo; do
    ln -s busybox "$work/initramfs/bin/$applet"
done
for module in "${modules[@]}"; do
    found=$(find "$kernel_dir/lib/modules/$kver/kernel" -name "$module.ko*" | head -n 1)
    [ -n "$found" ] || { say "FAILED: module $module missing from $kernel_pkg"; exit 1; }
    case "$found" in
        *.xz) xz -dc "$found" >"$work/initramfs/modules/$module.ko" ;;
        *.zst) zstd -qdc "$found" >"$work/initramfs/modules/$module.ko" ;;
        *) cp "$found" "$work/initramfs/modules/$module.ko" ;;
    esac
    echo "$module" >>"$work/initramfs/modules/order"
done
cp "$TRAVIN_ROOT/tests/realdriver/initramfs-init" "$work/initramfs/init"
(cd "$work/initramfs" && find . | "$busybox_dir/bin/busybox" cpio -o -H newc 2>/dev/null) >"$work/initramfs.cpio"

# The run: the rig listens first, QEMU connects to its three sockets.
rm -rf "$run" && mkdir -p "$run"
rig_pid= qemu_pid=
cleanup() {
    [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null || true
    [ -n "$rig_pid" ] && kill "$rig_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
"$build/tests/realdriver/realdriver_rig" --dir "$run" >"$run/rig.log" 2>&1 &
rig_pid=$!
for _ in $(seq 100); do
    grep -q listening "$run/rig.log" 2>/dev/null && break
    kill -0 "$rig_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q listening "$run/rig.log" || { cat "$run/rig.log"; say "FAILED: the rig did not start"; exit 1; }

say "booting $kernel_pkg with udev $udev_version (TCG, $(nproc) cores)"
boot_started=$SECONDS
timeout -k 10 1200 qemu-system-x86_64 \
    -accel tcg,thread=multi -cpu max -smp 2 -m 1536 \
    -nodefaults -display none -no-reboot \
    -kernel "$vmlinuz" -initrd "$work/initramfs.cpio" \
    -append "console=ttyS0 quiet panic=-1 travin.init=$TRAVIN_ROOT/tests/realdriver/guest.sh travin.build=$build travin.udev=$udev_dir" \
    -fsdev local,id=root,path=/,security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=root,mount_tag=hostroot \
    -serial "file:$run/console.log" \
    -chardev socket,id=control,path="$run/control" -serial chardev:control \
    -chardev socket,id=qmp,path="$run/qmp" -mon chardev=qmp,mode=control \
    -device qemu-xhci \
    -chardev socket,id=unit,path="$run/unit" -device usb-serial,chardev=unit,id=adapter,serial=FT5Q7A01 \
    -chardev socket,id=unit2,path="$run/unit2" \
    -trace "usb_serial*,file=$run/trace.log" &
qemu_pid=$!
status=0
wait "$qemu_pid" || status=$?
qemu_pid=
boot_time=$((SECONDS - boot_started))
timeout 30 tail --pid="$rig_pid" -f /dev/null || kill "$rig_pid" 2>/dev/null || true
wait "$rig_pid" 2>/dev/null || true
rig_pid=

# The line settings the driver set, as the emulated chip saw them: 9600 8N1, and DTR
# with RTS raised at each open.
awk -v opens="$(sed -n 's/^NOTE opens //p' "$run/results")" '
    /usb_serial_set_baud/ { bauds++; if ($NF != 9600) badbaud = badbaud " " $NF }
    /usb_serial_set_data/ { frames++; if ($0 !~ /parity N, data bits 8, stop bits 1/) badframe = badframe " [" $0 "]" }
    /usb_serial_handle_control/ && /got control 0x4001, value 0x303/ { raised++ }
    END {
        ok = bauds > 0 && frames > 0 && badbaud == "" && badframe == "" && raised >= opens && opens > 0
        printf "%s 9600 8N1 with DTR and RTS at every open -- %d baud settings%s, %d framings%s, DTR+RTS raised %d times for %d opens\n",
            ok ? "PASS" : "FAIL", bauds, badbaud == "" ? " all 9600" : ", other than 9600:" badbaud,
            frames, badframe == "" ? " all 8N1" : ", other:" badframe, raised, opens
    }' "$run/trace.log" >>"$run/results"

cat "$run/results"
passed=$(grep -c '^PASS' "$run/results" || true)
failed=$(grep -c '^FAIL' "$run/results" || true)
say "$passed passed, $failed failed; the guest ran ${boot_time} s, the stage $((SECONDS - started)) s in all (QEMU status $status)"
if ! grep -q '^PASS clean K\|^FAIL clean K' "$run/results"; then
    echo "---- guest console (last lines) ----"
    tail -n 40 "$run/console.log" | tr -d '\r' || true
    say "FAILED: the guest did not finish its scenario (see $run/console.log and $run/rig.log)"
    exit 1
fi
[ "$failed" -eq 0 ]
