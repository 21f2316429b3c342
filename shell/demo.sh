#!/bin/sh
# demo.sh [BUILD_DIR]: a whole install onto a simulated player. Makes the player's disk image
# (BUILD_DIR/demo/drive0.img, kept for a look afterwards), runs sorvex-install --yes on it, then
# shows the new partition table with sfdisk and checks the new Linux partition with e2fsck.
set -eu
PATH=$PATH:/usr/sbin:/sbin
build=${1:-build}
demo=$build/demo
mkdir -p "$demo"
rm -f "$demo/drive0.img"

echo "== Making a simulated player: $demo/drive0.img"
"$build/tests/fixtures/make-player-disk" "$demo/drive0.img"
sfdisk --list "$demo/drive0.img"

echo
echo "== sorvex-install --yes"
SORVEX_DRIVE_DIR=$demo SORVEX_BACKUP_DIR=$demo/backups "$build/bin/sorvex-install" --yes

echo
echo "== The player's new partition table"
sfdisk --list "$demo/drive0.img"

echo
echo "== Checking the new Linux partition (sector 16065, 64260 sectors) with e2fsck"
linux=$demo/linux-partition.img
dd if="$demo/drive0.img" of="$linux" bs=512 skip=16065 count=64260 status=none
status=0
e2fsck -fn "$linux" || status=$?
rm -f "$linux"
if [ "$status" -ne 0 ]; then
    echo "e2fsck found faults (status $status)" >&2
    exit 1
fi
echo "The Linux partition is clean."
