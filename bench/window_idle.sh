#!/bin/sh
# Benchmark of the window at rest: with a simulated player found, the wizard waits for a click on
# Next, and should then sleep in its event loop. The CPU time it takes (user + system, from
# /proc/PID/stat) over SECONDS is printed as a percentage of one core, with its context switches a
# second (from /proc/PID/task/*/status): the Qt window once on the offscreen platform and once
# under Xvfb when xvfb-run is installed; and the Windows window under Wine on Xvfb when the Windows
# build and Wine are there, its own process plus the Wine server's share, that is the server's time
# beyond what it takes on its own, measured over as long just before the window starts. Bar: below
# 1 % for each; exits 1 when one is missed.
# Usage: sh bench/window_idle.sh [BUILD_DIR] [SECONDS] [WINDOWS_BUILD_DIR]
#        (defaults: build, 10, build-windows)
set -eu

build_dir=${1:-build}
seconds=${2:-10}
windows_dir=${3:-build-windows}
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
wine_prefix=
cleanup() {
    if [ -n "$pid" ]; then
        kill -KILL "$pid" 2>/dev/null || true
    fi
    # Ends the Wine server of the bench's own prefix and every program it still serves.
    if [ -n "$wine_prefix" ]; then
        WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true
    fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir "$work/drives" "$work/tmp"
"$make_player" "$work/drives/drive0.img" > /dev/null

# The CPU time of a process, all its threads, in clock ticks, and its context switches so far,
# voluntary and not, summed over its threads. The command name in parentheses may hold spaces, so
# the fields of stat are counted from its closing parenthesis: utime and stime are the 12th and
# 13th.
usage() {
    ticks=$(sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }')
    switches=$(cat "/proc/$1"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }')
    echo "$ticks $switches"
}

# usage_over PID...: for each process, one line of the clock ticks it took and the context
# switches it made over $seconds.
usage_over() {
    for process in "$@"; do
        usage "$process" > "$work/usage.$process"
    done
    sleep "$seconds"
    for process in "$@"; do
        read -r ticks switches < "$work/usage.$process"
        usage "$process" | awk -v t="$ticks" -v s="$switches" '{ print $1 - t, $2 - s }'
    done
}

percent_of_core() {
    awk -v t="$1" -v hz="$ticks_per_second" -v s="$seconds" \
        'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

# wait_for FILE LABEL: waits until the background job ($job) has written the file.
wait_for() {
    waited=0
    while [ ! -s "$1" ]; do
        sleep 0.1
        waited=$((waited + 1))
        if [ "$waited" -ge 1800 ] || ! kill -0 "$job" 2>/dev/null; then
            echo "bench: $2: the window did not start; its output:" >&2
            cat "$work/$2.log" >&2
            exit 1
        fi
    done
}

# start LABEL COMMAND...: runs the command in the background, its output in LABEL.log; it writes
# the window's pid to $work/pid once the window is up, as a wrapper like xvfb-run has children of
# its own. Sets pid once the window has settled for a second.
start() {
    label=$1
    shift
    rm -f "$work/pid"
    "$@" > "$work/$label.log" 2>&1 &
    job=$!
    wait_for "$work/pid" "$label"
    pid=$(cat "$work/pid")
    # The rest of the start-up (the player search, the fonts, the first painting) settles first.
    sleep 1
    if [ ! -r "/proc/$pid/stat" ]; then
        echo "bench: $label: the window ended early; its output:" >&2
        cat "$work/$label.log" >&2
        exit 1
    fi
}

# measure LABEL [SERVER FLOOR_TICKS FLOOR_SWITCHES]: the idle share of the window ($pid) over
# $seconds, and of the server that serves it beyond the server's own floor; then ends the window.
failed=0
measure() {
    label=$1
    if [ $# -gt 1 ]; then
        server=$2 floor_ticks=$3 floor_switches=$4
        { read -r ticks switches && read -r server_ticks server_switches; } << EOF
$(usage_over "$pid" "$server")
EOF
        share=$((server_ticks > floor_ticks ? server_ticks - floor_ticks : 0))
        detail="; $(cat "/proc/$pid/comm") $(percent_of_core "$ticks") %,"
        detail="$detail $((switches / seconds)) context switches/s;"
        detail="$detail $(cat "/proc/$server/comm") $(percent_of_core "$server_ticks") %,"
        detail="$detail $((server_switches / seconds)) context switches/s, of which on its own"
        detail="$detail $(percent_of_core "$floor_ticks") %, $((floor_switches / seconds))"
        detail="$detail context switches/s"
    else
        read -r ticks switches << EOF
$(usage_over "$pid")
EOF
        share=0
        detail=", $((switches / seconds)) context switches/s"
    fi
    kill -KILL "$pid"
    wait "$job" || true
    pid=
    total=$((ticks + share))
    percent=$(percent_of_core "$total")
    if awk "BEGIN { exit !($percent < 1) }"; then verdict=ok; else verdict=MISSED; failed=1; fi
    echo "  $label: $percent % of one core ($total ticks in $seconds s$detail; bar < 1 %): $verdict"
}

# The window on Qt writes its own pid before it starts. Its private work directory goes into the
# bench's own $TMPDIR, so the kill leaves nothing behind.
qt_window() {
    TMPDIR=$work/tmp SORVEX_DRIVE_DIR=$work/drives \
        "$@" sh -c 'echo $$ > "$0.new" && mv "$0.new" "$0" && exec "$1"' "$work/pid" "$installer"
}

echo "Idle CPU of the window waiting for Next, over $seconds s:"
start offscreen qt_window env QT_QPA_PLATFORM=offscreen
measure offscreen
if command -v xvfb-run > /dev/null; then
    start xvfb qt_window env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1024x768x24"
    measure xvfb
else
    echo "  xvfb: skipped, xvfb-run is not installed (Debian package xvfb)"
fi

# The window on Win32 under Wine, in a prefix and with a Wine server of the bench's own, so that
# the server serves nothing but the window and the prefix's own services. The server wakes about
# 60 times a second on its own (with or without any window), so its floor is measured first, once
# Wine has started and a program can start a program, before $work/pid.go lets the window start.
# The whole Wine session lives on one Xvfb display: a desktop that Wine made without it (for
# wineboot, say) would never show the window there. The window's pid is written once Wine has
# mapped it (Wine names the X window's class after the program; its input-method window is not the
# form); when the window ends, the server and what it still serves end too. The installer's work
# directory goes into the prefix's temporary directory. Xvfb puts the pointer in the middle of its
# screen: on 1600 x 1200 that is beside the window, which opens at the form's place near the top
# left. With the pointer resting on a button, Wine polls whether it has left (a system timer every
# few milliseconds) for as long as it rests there, however quiet the program is.
wine_window() {
    env WINEPREFIX="$wine_prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        xvfb-run -a -s "-screen 0 1600x1200x24" sh -c '
        wineserver -f -p &
        server=$!
        wine wineboot > /dev/null 2>&1
        tries=0
        until wine cmd /d /c cmd /d /c exit 3 > /dev/null 2>&1; [ $? -eq 3 ]; do
            tries=$((tries + 1))
            [ "$tries" -lt 30 ] || { wineserver -k; exit 1; }
            sleep 1
        done
        echo "$server" > "$0.server"
        while [ ! -e "$0.go" ] && kill -0 "$server" 2> /dev/null; do
            sleep 0.1
        done
        [ -e "$0.go" ] || exit 1
        SORVEX_DRIVE_DIR=$(winepath -w "$1") wine "$2" &
        window=$!
        for _ in $(seq 600); do
            kill -0 "$window" 2> /dev/null || break
            id=$(xwininfo -root -tree | grep -i "(\"sorvexinstaller.exe\"" |
                 grep -v "\"Default IME\"" | awk "{ print \$1; exit }")
            if [ -n "$id" ] && xwininfo -id "$id" | grep -q IsViewable; then
                echo "$window" > "$0.new" && mv "$0.new" "$0"
                break
            fi
            sleep 0.2
        done
        wait "$window"
        wineserver -k
        wait' "$work/pid" "$work/drives" "$windows_program"
}

windows_program=$(cd "$windows_dir" 2>/dev/null && pwd)/bin/SorvexInstaller.exe
if [ ! -f "$windows_program" ]; then
    echo "  wine: skipped, $windows_dir/bin/SorvexInstaller.exe not found" \
        "(cmake --preset windows, then cmake --build build-windows --target SorvexInstaller)"
elif ! command -v wine > /dev/null || ! command -v xvfb-run > /dev/null ||
    ! command -v xwininfo > /dev/null; then
    echo "  wine: skipped, needs wine, xvfb-run and xwininfo" \
        "(Debian packages wine, xvfb, x11-utils)"
else
    wine_prefix=$work/wine
    mkdir "$wine_prefix"
    rm -f "$work/pid"
    wine_window > "$work/wine.log" 2>&1 &
    job=$!
    wait_for "$work/pid.server" wine
    server=$(cat "$work/pid.server")
    # The prefix's services go on starting for a few seconds after a program can start a program.
    sleep 5
    read -r floor_ticks floor_switches << EOF
$(usage_over "$server")
EOF
    touch "$work/pid.go"
    wait_for "$work/pid" wine
    pid=$(cat "$work/pid")
    sleep 1
    measure wine "$server" "$floor_ticks" "$floor_switches"
fi
exit "$failed"
