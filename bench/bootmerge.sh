#!/bin/sh
# Benchmark of bootmerge against a plain user-space copy (dd bs=64k) of the same bytes:
#   build:   a version-3 firmware from a 128 MiB extracted image, a 2 MiB raw image and a
#            5,820-byte loader (the tool also reads the output back for the master checksum);
#   extract: the master image of that firmware back out with -e 0;
# each the median of RUNS alternating pairs, in wall-clock time (the bars) and in CPU time (user
# + system, steadier on a busy machine), plus peak memory (/usr/bin/time -v) of both operations
# for 4 MiB and 128 MiB images. Bars: build <= 2.0 x dd, extract <= 1.3 x dd, peak memory
# <= 4 MiB and within 1 MiB for both sizes. Exits 1 when a bar is missed.
# Usage: sh bench/bootmerge.sh [BUILD_DIR] [RUNS]   (defaults: build, 7)
# The figures of each run are kept in variables named at run time (eval), which a reader of the
# script cannot see assigned.
# shellcheck disable=SC2154
set -eu

build_dir=${1:-build}
runs=${2:-7}
tool=$(cd "$build_dir" && pwd)/tool/bootmerge
[ -x "$tool" ] || { echo "bench: $tool not found; build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }
[ "$runs" -ge 5 ] || { echo "bench: at least 5 runs" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bootmerge-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

le32() {
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) \
        $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}

# An extracted image file: entry (type, id, reserved, devOffset, len, addr, entryOffset, chksum,
# vers, loadAddr), zeros up to 0x200, then LEN random bytes.
extracted_image() {
    {
        printf '!ATA'; le32 0x6F736F73; le32 0; le32 0x4400; le32 "$2"; le32 0x10000000
        le32 0; le32 0; le32 0x210; le32 0xFFFFFFFF
        head -c 472 /dev/zero
        head -c "$2" /dev/urandom
    } > "$1"
}

# measure NAME OUTPUT COMMAND...: runs the command once, after removing its output so that every
# run writes a new file, and appends its wall-clock and CPU milliseconds to NAME_wall and NAME_cpu.
measure() {
    name=$1
    output=$2
    shift 2
    rm -f "$output"
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S' -o cpu.txt "$@" > /dev/null
    end=$(date +%s%N)
    cpu=$(awk '{ printf "%d", ($1 + $2) * 1000 }' cpu.txt)
    eval "${name}_wall=\"\${${name}_wall:-} $(((end - start) / 1000000))\""
    eval "${name}_cpu=\"\${${name}_cpu:-} $cpu\""
}

median() { echo "$1" | tr ' ' '\n' | sed '/^$/d' | sort -n | sed -n "$(((runs + 1) / 2))p"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "Making the inputs in $work"
extracted_image system.bin $((128 * 1024 * 1024))
head -c $((2 * 1024 * 1024)) /dev/urandom > kernel.bin
head -c 5820 /dev/urandom > loader.bin
cat system.bin kernel.bin loader.bin > same-bytes.bin

build() { measure "$1" fw.bin "$tool" -g mini -o fw.bin -i system.bin -l kernel.bin loader.bin; }
copy_inputs() { measure "$1" copy.bin dd if=same-bytes.bin of=copy.bin bs=64k status=none; }
extract() { measure "$1" master.bin "$tool" -o master.bin -e 0 fw.bin; }
copy_firmware() { measure "$1" copy.bin dd if=fw.bin of=copy.bin bs=64k status=none; }

# One unrecorded round warms the page cache.
build warm; copy_inputs warm; extract warm; copy_firmware warm

i=1
while [ "$i" -le "$runs" ]; do
    # The order inside a pair alternates, so that neither side always runs first.
    if [ $((i % 2)) -eq 1 ]; then
        build build; copy_inputs build_dd; extract extract; copy_firmware extract_dd
    else
        copy_inputs build_dd; build build; copy_firmware extract_dd; extract extract
    fi
    i=$((i + 1))
done

peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'; }

extracted_image small.bin $((4 * 1024 * 1024))
peak_build_small=$(peak_kib "$tool" -g mini -o small-fw.bin -i small.bin -l kernel.bin loader.bin)
peak_extract_small=$(peak_kib "$tool" -o small-master.bin -e 0 small-fw.bin)
peak_build_large=$(peak_kib "$tool" -g mini -o fw.bin -i system.bin -l kernel.bin loader.bin)
peak_extract_large=$(peak_kib "$tool" -o master.bin -e 0 fw.bin)

failed=0
# Sets verdict to ok or MISSED for an awk condition; a miss fails the run.
check() {
    if awk "BEGIN { exit !($1) }"; then verdict=ok; else verdict=MISSED; failed=1; fi
}
within_memory_bars() {
    echo "$1 <= 4096 && $2 <= 4096 && $1 - $2 <= 1024 && $2 - $1 <= 1024"
}
# report LABEL NAME BAR: medians of NAME against NAME_dd, wall-clock checked against the bar.
report() {
    eval "wall=\$${2}_wall; wall_dd=\$${2}_dd_wall; cpu=\$${2}_cpu; cpu_dd=\$${2}_dd_cpu"
    wall_ratio=$(ratio "$(median "$wall")" "$(median "$wall_dd")")
    cpu_ratio=$(ratio "$(median "$cpu")" "$(median "$cpu_dd")")
    check "$wall_ratio <= $3"
    echo "  $1 wall bootmerge $(median "$wall"), dd $(median "$wall_dd") -> $wall_ratio x dd (bar $3): $verdict"
    echo "           cpu  bootmerge $(median "$cpu"), dd $(median "$cpu_dd") -> $cpu_ratio x dd"
    echo "           wall runs: bootmerge$wall; dd$wall_dd"
}

echo
echo "Times, median of $runs alternating pairs (ms):"
report "build:  " build 2.0
report "extract:" extract 1.3
echo "Peak memory (KiB), 4 MiB / 128 MiB image (bar 4096, within 1024):"
check "$(within_memory_bars "$peak_build_small" "$peak_build_large")"
echo "  build:   $peak_build_small / $peak_build_large: $verdict"
check "$(within_memory_bars "$peak_extract_small" "$peak_extract_large")"
echo "  extract: $peak_extract_small / $peak_extract_large: $verdict"
exit "$failed"
