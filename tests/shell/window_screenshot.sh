#!/bin/sh
# Starts the delivered Windows installer under Wine, with a simulated player attached (ready) or
# with none (player-not-found), in English or in Japanese, checks the caption of its window and
# writes a picture of the window as it first shows. Run on an X display of its own (xvfb-run), big
# and deep enough for the window.
#   window_screenshot.sh WINE PROGRAM en|ja OUTPUT.png WORK_DIRECTORY [ready|player-not-found]
set -eu
wine=$1 program=$2 language=$3 output=$4 work=$5 state=${6:-ready}

# Wine reports the system's default language as Japanese (0x0411) when both LANG and LC_ALL say
# so; the tools that look at the window keep a locale that this machine has.
case $language in
ja) locale=ja_JP.UTF-8 caption='ミニ用ソルベックスインストーラー' ;;
*) locale=C caption='Sorvex Installer for Mini' ;;
esac
LC_ALL=C.UTF-8
export LC_ALL

# A drive directory whose first drive carries the player's signature: detection finds a player, so
# the window opens ready to install. Nothing is ever written to it unless "Next" is clicked. Left
# empty, detection finds none.
mkdir -p "$(dirname "$output")"
rm -rf "$work"
mkdir -p "$work/drives"
if [ "$state" = ready ]; then
    dd if=/dev/zero of="$work/drives/drive0.img" bs=512 count=1 2>/dev/null
    printf iPod | dd of="$work/drives/drive0.img" bs=1 seek=71 conv=notrunc 2>/dev/null
fi
SORVEX_DRIVE_DIR=$(winepath -w "$work/drives")
export SORVEX_DRIVE_DIR

LANG=$locale LC_ALL=$locale "$wine" "$program" &
installer=$!
trap 'kill "$installer" 2>/dev/null || true' EXIT

# Wine names each X window's class after the program; its input-method window is not the form. A
# loaded machine (the last of a long test run) can take Wine well over half a minute to show it.
window=
for _ in $(seq 600); do
    window=$(xwininfo -root -tree | grep -i '("sorvexinstaller.exe"' | grep -v '"Default IME"' |
             awk '{ print $1; exit }')
    if [ -n "$window" ] && xwininfo -id "$window" | grep -q IsViewable; then
        break
    fi
    window=
    sleep 0.2
done
if [ -z "$window" ]; then
    echo "the installer's window did not show within 120 seconds"
    exit 1
fi
# Let every control paint before the picture is taken.
sleep 1.5

title=$(xprop -id "$window" _NET_WM_NAME)
import -window "$window" "$output"
echo "$title"
echo "picture: $output"

# Closing the window (not killing the program) lets the installer remove its work files.
"$wine" taskkill /im SorvexInstaller.exe >/dev/null
wait "$installer"
trap - EXIT

case $title in
*"= \"$caption\"") ;;
*)
    echo "the window's caption is not \"$caption\""
    exit 1
    ;;
esac
