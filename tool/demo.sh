#!/bin/sh
# Demonstration of bootmerge: builds a version-3 firmware from small made-up images, extracts its
# master image back, checks that the two agree, and says what it did.
# Usage: sh tool/demo.sh [BUILD_DIR]   (default: build; the tool is BUILD_DIR/tool/bootmerge)
set -eu

build_dir=${1:-build}
tool=$(cd "$build_dir" && pwd)/tool/bootmerge
if [ ! -x "$tool" ]; then
    echo "demo: $tool not found; build first (cmake --preset default && cmake --build --preset default)" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/bootmerge-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

size() { wc -c < "$1" | tr -d ' '; }

# Made-up stand-ins for the player's own system, a Linux kernel and the boot loader.
yes 'made-up player operating system' | head -c 40000 > system.bin
yes 'made-up linux kernel' | head -c 30001 > kernel.bin
yes 'made-up boot loader' | head -c 5820 > loader.bin

echo "== Made-up images in $work"
for file in system.bin kernel.bin loader.bin; do
    echo "   $file: $(size "$file") bytes"
done

echo
echo "== Building a version-3 firmware (iPod mini): system first, kernel second"
echo "   \$ bootmerge -v -g mini -o firmware.bin -l system.bin -l kernel.bin loader.bin"
"$tool" -v -g mini -o firmware.bin -l system.bin -l kernel.bin loader.bin | sed 's/\r$//; s/^/   /'
echo "   firmware.bin: $(size firmware.bin) bytes"

echo
echo "== Extracting its master image (boot table entry 0) back"
echo "   \$ bootmerge -o master.bin -e 0 firmware.bin"
"$tool" -o master.bin -e 0 firmware.bin
echo "   master.bin: $(size master.bin) bytes (a 512-byte head holding the entry, then the image)"

# The master image's data begin at 0x4600 (17,920) in a version-3 firmware, and at 0x200 in the
# extracted file.
tail -c +17921 firmware.bin > firmware-data.bin
tail -c +513 master.bin > master-data.bin
if cmp -s firmware-data.bin master-data.bin; then
    echo "   The extracted image equals the firmware from byte 0x4600 to its end: $(size master-data.bin) bytes."
else
    echo "demo: the extracted master image differs from the firmware" >&2
    exit 1
fi
