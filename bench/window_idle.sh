#!/bin/sh
# Benchmark of the Qt window at rest: with a simulated player found, the wizard waits for a click
# on Next, and should then sleep in Qt's event loop. The CPU time it takes (user + system, from
# /proc/PID/stat) over SECONDS is printed as a percentage of one core, once on the offscreen
# platform and once under Xvfb when xvfb-run is installed. Bar: below 1 % for each; exits 1 when
# one is missed.
# Usage: sh bench/window_idle.sh [BUILD_DIR] [SECONDS]   (defaults: build, 10)
set -eu

build_dir=${1:-build}
seconds=${2:-10}
build_dir=$(cd "$build_dir" && pwd)
installer=$build_dir/bin/sorvex-installer
make_player=$build_dir/tests/fixtures/make-player-disk
for program in "$installer" "$make_player"; do
    [ -x "$program" ] || { echo "bench: $program not found; build first" >&2; exit 1; }
done
[ -r /proc/self/stat ] || { echo "bench: needs Linux's /proc" >&2; exit 1; }
[ "$seconds" -ge 1 ] || { echo "bench: at least 1 second" >&2; exit 1; }
ticks_per_second=$(getconf CLK_TCK)

work=$(mktemp -d "${TMPDIR:-/tmp}/window-idle-bench.XXXXXX")
pid=
cleanup() {
    if [ -n "$pid" ]; then
        kill -KILL "$pid" 2>/dev/null || true
    fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir "$work/drives" "$work/tmp"
"$make_player" "$work/drives/drive0.img" > /dev/null

# The CPU time of a process in clock ticks. The command name in parentheses may hold spaces, so
# the fields are counted from its closing parenthesis: utime and stime are the 12th and 13th.
cpu_ticks() {
    sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

# measure LABEL [WRAPPER...]: starts the window through the wrapper and prints its idle CPU share.
# The window writes its own pid before it starts, as a wrapper like xvfb-run has children of its
# own. The installer's private work directory goes into the bench's own $TMPDIR, so the kill
# leaves nothing behind.
failed=0
measure() {
    label=$1
    shift
    rm -f "$work/pid"
    TMPDIR=$work/tmp SORVEX_DRIVE_DIR=$work/drives \
        "$@" sh -c 'echo $$ > "$0.new" && mv "$0.new" "$0" && exec "$1"' "$work/pid" "$installer" \
        > "$work/$label.log" 2>&1 &
    waited=0
    while [ ! -s "$work/pid" ]; do
        sleep 0.1
        waited=$((waited + 1))
        [ "$waited" -lt 300 ] || { echo "bench: $label: the window did not start" >&2; exit 1; }
    done
    pid=$(cat "$work/pid")
    # Start-up (the player search, Qt, the fonts) settles first.
    sleep 1
    if [ ! -r "/proc/$pid/stat" ]; then
        echo "bench: $label: the window ended early; its output:" >&2
        cat "$work/$label.log" >&2
        exit 1
    fi
    before=$(cpu_ticks "$pid")
    sleep "$seconds"
    after=$(cpu_ticks "$pid")
    kill -KILL "$pid"
    wait || true
    pid=
    percent=$(awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$seconds" \
        'BEGIN { printf "%.2f", 100 * t / hz / s }')
    if awk "BEGIN { exit !($percent < 1) }"; then verdict=ok; else verdict=MISSED; failed=1; fi
    echo "  $label: $percent % of one core ($((after - before)) ticks in $seconds s; bar < 1 %): $verdict"
}

echo "Idle CPU of the window waiting for Next, over $seconds s:"
measure offscreen env QT_QPA_PLATFORM=offscreen
if command -v xvfb-run > /dev/null; then
    measure xvfb env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1024x768x24"
else
    echo "  xvfb: skipped, xvfb-run is not installed (Debian package xvfb)"
fi
exit "$failed"
