#!/bin/sh
# scale-icon.sh SOURCE SIZE OUTPUT: writes OUTPUT as the PNG icon SOURCE scaled down to SIZE x SIZE
# with netpbm, whose pamscale mixes the edge pixels by their transparency (colour and alpha apart
# would darken the edges). OUTPUT appears under its name only once it is whole.
set -eu
source=$1 size=$2 output=$3
mkdir -p "$(dirname "$output")"
pngtopam -alphapam "$source" >"$output.pam"
pamscale -xyfit "$size" "$size" "$output.pam" >"$output.scaled.pam"
pamtopng "$output.scaled.pam" >"$output.part"
rm -f "$output.pam" "$output.scaled.pam"
mv -f "$output.part" "$output"
