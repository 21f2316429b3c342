#!/bin/sh
# Benchmark of the memory an install and a restore take, whatever the backup's size: a simulated
# player whose old firmware partition is full (random bytes from its firmware's end up to byte
# 41,126,400, so that no block of its backup is stored as nothing and the backup is the largest a
# backup can be) is installed onto, restored, installed onto again (the reinstall reads the
# player's own backup), and restored once more with ten kept backups beside it (a list reads each
# backup's header only). Peak memory is /usr/bin/time -v's maximum resident set size, counted
# beyond the program's start-up size (sorvex-install --version); bars: an install and a restore
# each at most 16 MiB beyond it. The restore with ten kept backups is timed against the one with
# one (the median of RUNS each). Exits 1 when a bar is missed or the restores do not give the
# player back byte for byte.
# Usage: sh bench/backup_memory.sh [BUILD_DIR] [RUNS]   (defaults: build, 5)
# The figures of each run are kept in variables named at run time (eval), which a reader of the
# script cannot see assigned.
# shellcheck disable=SC2154
set -eu

build_dir=${1:-build}
runs=${2:-5}
build=$(cd "$build_dir" && pwd)
installer=$build/bin/sorvex-install
make_disk=$build/tests/fixtures/make-player-disk
for program in "$installer" "$make_disk"; do
    [ -x "$program" ] || { echo "bench: $program not found; build first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/backup-memory-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
export SORVEX_DRIVE_DIR=$work SORVEX_BACKUP_DIR=$work/backups

echo "Making the player in $work"
"$make_disk" "$work/drive0.img" > /dev/null
# The firmware's end: the last byte that is not zero in the first 8 MiB, which hold the firmware.
firmware_end=$(od -A d -t x1 -v -N 8388608 "$work/drive0.img" |
    awk '{ for (i = 2; i <= NF; ++i) if ($i != "00") last = $1 + i - 2 } END { print last + 1 }')
start_sector=$(((firmware_end + 511) / 512))
head -c $((41126400 - start_sector * 512)) /dev/urandom |
    dd of="$work/drive0.img" bs=512 seek="$start_sector" conv=notrunc status=none
cp "$work/drive0.img" "$work/original.img"

# peak NAME ARGUMENTS...: runs sorvex-install once; its maximum resident set size in KiB goes to
# NAME_kib, its wall-clock milliseconds to NAME_ms.
peak() {
    name=$1
    shift
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/rss.txt" "$installer" "$@" > "$work/out.txt" 2>&1 ||
        { cat "$work/out.txt" >&2; echo "bench: sorvex-install $* failed" >&2; exit 1; }
    end=$(date +%s%N)
    eval "${name}_kib=$(cat "$work/rss.txt")"
    eval "${name}_ms=\"\${${name}_ms:-} $(((end - start) / 1000000))\""
}

same_as_original() {
    cmp -s "$work/drive0.img" "$work/original.img" ||
        { echo "bench: the restore did not give the player back byte for byte" >&2; exit 1; }
}

median() { echo "$1" | tr ' ' '\n' | sed '/^$/d' | sort -n | sed -n "$(((runs + 1) / 2))p"; }

peak startup --version
peak install --yes --no-eject
echo "The backup: $(ls -l "$work/backups" | awk 'NR > 1 { print $5 " bytes" }')"
peak restore --restore --yes --no-eject
same_as_original
peak install_again --yes --no-eject
peak reinstall --yes --no-eject
peak restore_once_more --restore --yes --no-eject
same_as_original

# Timing: the restore with one kept backup, the first one of the player's own firmware, then
# with nine more beside it (the same bytes under other names). Each install before a restore keeps
# a backup of its own, which goes again.
original=$(ls "$work"/backups/player-efbeadde-*.sorvex-backup | head -n 1)
keep_only() {
    for backup in "$work"/backups/player-*.sorvex-backup; do
        [ "$backup" = "$original" ] || rm -f "$backup"
    done
}
time_restores() {
    i=1
    while [ "$i" -le "$runs" ]; do
        "$installer" --yes --no-eject > /dev/null
        keep_only
        peak "$1" --restore --yes --no-eject
        same_as_original
        i=$((i + 1))
    done
}
keep_only
time_restores one_kept
n=1
while [ "$n" -le 9 ]; do
    cp "$original" "$work/backups/copy-$n.sorvex-backup"
    n=$((n + 1))
done
time_restores ten_kept

beyond() { echo $(($1 - startup_kib)); }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
bar=$((16 * 1024))
status=0
echo "Start-up (--version): $startup_kib KiB"
for name in install restore reinstall restore_once_more; do
    eval "kib=\$${name}_kib"
    extra=$(beyond "$kib")
    verdict=ok
    case $name in
    install | restore) [ "$extra" -le "$bar" ] || { verdict="over the bar of 16 MiB"; status=1; } ;;
    *) verdict="(no bar)" ;;
    esac
    echo "$name: $kib KiB, $(mib "$extra") MiB beyond start-up: $verdict"
done
one=$(median "$one_kept_ms")
ten=$(median "$ten_kept_ms")
echo "Restore with 1 kept backup: $one ms; with 10: $ten ms (ratio $(awk -v a="$ten" -v b="$one" 'BEGIN { printf "%.2f", a / b }'))"
exit $status
