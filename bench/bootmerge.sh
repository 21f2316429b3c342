#!/bin/sh
# Benchmark of bootmerge against a plain user-space copy (dd bs=64k) of the same bytes:
#   build:   a version-3 firmware from a 128 MiB extracted image, a 2 MiB raw image and a
#            5,820-byte loader (the tool also reads the output back for the master checksum);
#   extract: the master image of that firmware back out with -e 0;
# each the median of RUNS alternating pairs, plus peak memory (/usr/bin/time -v) of both
# operations for 4 MiB and 128 MiB images. Bars: build <= 2.0 x dd, extract <= 1.3 x dd, peak
# memory <= 4 MiB and within 1 MiB for both sizes. Exits 1 when a bar is missed.
# Usage: sh bench/bootmerge.sh [BUILD_DIR] [RUNS]   (defaults: build, 7)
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

now_ns() { date +%s%N; }

# Milliseconds that one command takes; its output file is removed first so that every run
# writes a new file.
time_ms() {
    out=$1
    shift
    rm -f "$out"
    start=$(now_ns)
    "$@" > /dev/null
    end=$(now_ns)
    echo $(((end - start) / 1000000))
}

median() { tr ' ' '\n' | sed '/^$/d' | sort -n | sed -n "$(((runs + 1) / 2))p"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "Making the inputs in $work"
extracted_image system.bin $((128 * 1024 * 1024))
head -c $((2 * 1024 * 1024)) /dev/urandom > kernel.bin
head -c 5820 /dev/urandom > loader.bin
cat system.bin kernel.bin loader.bin > same-bytes.bin

build() { "$tool" -g mini -o fw.bin -i system.bin -l kernel.bin loader.bin; }
extract() { "$tool" -o master.bin -e 0 fw.bin; }
copy_inputs() { dd if=same-bytes.bin of=copy.bin bs=64k status=none; }
copy_firmware() { dd if=fw.bin of=copy.bin bs=64k status=none; }

build > /dev/null
extract
copy_inputs

build_times=""
build_dd=""
extract_times=""
extract_dd=""
i=1
while [ "$i" -le "$runs" ]; do
    # The order inside a pair alternates, so that neither side always runs on a warmer cache.
    if [ $((i % 2)) -eq 1 ]; then
        build_times="$build_times $(time_ms fw.bin build)"
        build_dd="$build_dd $(time_ms copy.bin copy_inputs)"
        extract_times="$extract_times $(time_ms master.bin extract)"
        extract_dd="$extract_dd $(time_ms copy.bin copy_firmware)"
    else
        build_dd="$build_dd $(time_ms copy.bin copy_inputs)"
        build_times="$build_times $(time_ms fw.bin build)"
        extract_dd="$extract_dd $(time_ms copy.bin copy_firmware)"
        extract_times="$extract_times $(time_ms master.bin extract)"
    fi
    i=$((i + 1))
done

build_median=$(echo "$build_times" | median)
build_dd_median=$(echo "$build_dd" | median)
extract_median=$(echo "$extract_times" | median)
extract_dd_median=$(echo "$extract_dd" | median)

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

build_ratio=$(ratio "$build_median" "$build_dd_median")
extract_ratio=$(ratio "$extract_median" "$extract_dd_median")
echo
echo "Times, median of $runs alternating pairs (ms):"
check "$build_ratio <= 2.0"
echo "  build:   bootmerge $build_median, dd $build_dd_median -> $build_ratio x dd (bar 2.0): $verdict"
echo "           runs: bootmerge$build_times; dd$build_dd"
check "$extract_ratio <= 1.3"
echo "  extract: bootmerge $extract_median, dd $extract_dd_median -> $extract_ratio x dd (bar 1.3): $verdict"
echo "           runs: bootmerge$extract_times; dd$extract_dd"
echo "Peak memory (KiB), 4 MiB / 128 MiB image (bar 4096, within 1024):"
check "$(within_memory_bars "$peak_build_small" "$peak_build_large")"
echo "  build:   $peak_build_small / $peak_build_large: $verdict"
check "$(within_memory_bars "$peak_extract_small" "$peak_extract_large")"
echo "  extract: $peak_extract_small / $peak_extract_large: $verdict"
exit "$failed"
