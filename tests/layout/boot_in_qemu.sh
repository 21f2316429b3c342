#!/bin/sh
# Boots DISK under qemu-system-i386 with no display and FLOPPY as the next boot device, waits for
# the boot code's message on the serial port (written to SERIAL), presses a key, and waits for the
# floppy's boot sector to report in. Gives up after about 30 seconds at each wait.
# usage: boot_in_qemu.sh QEMU DISK FLOPPY SERIAL
set -u
qemu=$1 disk=$2 floppy=$3 serial=$4

wait_for() {
    tries=0
    while ! grep -q "$1" "$serial" 2>/dev/null && [ "$tries" -lt 300 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
}

{
    wait_for "Press any key"
    echo "sendkey ret"
    wait_for "NX"
    echo "quit"
} | timeout 90 "$qemu" -display none -no-reboot -monitor stdio -serial "file:$serial" \
    -drive "file=$disk,format=raw,if=ide" -drive "file=$floppy,format=raw,if=floppy" \
    -boot order=ca >/dev/null 2>&1
