#!/bin/sh
# append-root-images.sh EXECUTABLE ENGLISH_IMAGE JAPANESE_IMAGE DELIVERED: writes DELIVERED as the
# executable followed directly by both images, each checked for its size first. The file appears
# under its name only once it is whole.
set -eu
executable=$1 english=$2 japanese=$3 delivered=$4
image_size=32901120
for image in "$english" "$japanese"; do
    size=$(wc -c < "$image")
    if [ "$size" -ne "$image_size" ]; then
        echo "append-root-images.sh: $image is $size bytes, not $image_size" >&2
        exit 1
    fi
done
mkdir -p "$(dirname "$delivered")"
cat "$executable" "$english" "$japanese" > "$delivered.part"
chmod 755 "$delivered.part"
mv -f "$delivered.part" "$delivered"
