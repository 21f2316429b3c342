#!/bin/sh
# Makes one root-filesystem image of the player from the manifest: an ext3 file system of 32,128
# blocks of 1 KiB in a file of 32,901,120 bytes (the Linux partition), its last 2,048 bytes zero.
# The same sources give the same bytes on every machine: every time stamp, the identifier and the
# hash seed are pinned, and nothing of the building user, locale, umask or clock reaches the image.
# Needs no root rights: device nodes, owners and modes are set with debugfs, not on the host.
#
# Usage: make-image.sh UUID MANIFEST FILES_DIR MENU_PROGRAM OUTPUT [pending-journal]
#   pending-journal  leave three committed journal transactions for the first mount to replay
set -eu

if [ $# -lt 5 ] || [ $# -gt 6 ] || { [ $# -eq 6 ] && [ "$6" != pending-journal ]; }; then
    echo "usage: make-image.sh UUID MANIFEST FILES_DIR MENU_PROGRAM OUTPUT [pending-journal]" >&2
    exit 2
fi
uuid=$1
manifest=$2
files_dir=$3
menu_program=$4
output=$5
pending_journal=${6:-}

here=$(cd "$(dirname "$0")" && pwd)
PATH=$PATH:/usr/sbin:/sbin
LC_ALL=C
TZ=UTC0
export PATH LC_ALL TZ
umask 022

# 2006-01-01 00:00:00 UTC: every time stamp in the image. debugfs takes its clock from
# E2FSPROGS_FAKE_TIME; what mke2fs stamps with the real clock is set again below.
build_time=1136073600
export E2FSPROGS_FAKE_TIME=$build_time
block_size=1024
block_count=32128
image_size=32901120

work=$(mktemp -d "$output.work.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/stage
image=$work/image
commands=$work/debugfs-commands

# Runs debugfs on the image with a command file and fails when any command failed: debugfs itself
# exits 0 whatever its commands did, and reports them only on standard error.
run_debugfs() {
    if ! debugfs "$@" >"$work/debugfs.out" 2>"$work/debugfs.err" ||
        grep -v '^debugfs [0-9.]* (' "$work/debugfs.err" >&2; then
        echo "make-image.sh: debugfs $* failed" >&2
        exit 1
    fi
}

type_bits() {
    case $1 in
    d) echo 040000 ;;
    f | m) echo 0100000 ;;
    l) echo 0120000 ;;
    c) echo 020000 ;;
    b) echo 060000 ;;
    p) echo 010000 ;;
    esac
}

# Writes BYTES (backslash escapes as printf's %b reads them) at byte OFFSET of the image.
patch_bytes() {
    printf '%b' "$2" | dd of="$image" bs=1 seek="$1" conv=notrunc status=none
}

# The journal's physical block for its logical block N.
journal_block() {
    debugfs -R "bmap <8> $1" "$image" 2>/dev/null
}

# Leaves the image needing recovery, with three committed transactions from the journal's first
# block that rewrite inode-table and bitmap blocks with the content they already have: replaying
# them changes nothing, so the file system is the same before and after the first mount.
write_pending_journal() {
    dumpe2fs "$image" >"$work/dumpe2fs.out" 2>/dev/null
    bitmaps_of_group() {
        sed -n -e "/^Group $1:/,/^Group/{s/^  Block bitmap at \([0-9]*\).*/\1/p" \
            -e "s/^  Inode bitmap at \([0-9]*\).*/\1/p}" "$work/dumpe2fs.out"
    }
    inodes=$(sed -n 's/^Inode count: *//p' "$work/dumpe2fs.out")
    free_inodes=$(sed -n 's/^Free inodes: *//p' "$work/dumpe2fs.out" | head -n 1)
    first_table_block=$(sed -n 's/^  Inode table at \([0-9]*\)-.*/\1/p' "$work/dumpe2fs.out" |
        head -n 1)
    inodes_per_block=$((block_size / 128))
    used_table_blocks=$(((inodes - free_inodes + inodes_per_block - 1) / inodes_per_block))

    group0_bitmaps=$(bitmaps_of_group 0)
    group0_inode_table=$(seq "$first_table_block" $((first_table_block + used_table_blocks - 1)))
    other_bitmaps=$(for group in 1 2 3; do bitmaps_of_group $group; done)

    : >"$commands"
    echo jo >>"$commands"
    transaction=0
    for blocks in "$group0_bitmaps" "$group0_inode_table" "$other_bitmaps"; do
        transaction=$((transaction + 1))
        data=$work/transaction$transaction
        : >"$data"
        for block in $blocks; do
            dd if="$image" bs="$block_size" skip="$block" count=1 status=none >>"$data"
        done
        echo "jw -b $(echo "$blocks" | paste -s -d , -) $data" >>"$commands"
    done
    echo jc >>"$commands"
    run_debugfs -w -f "$commands" "$image"

    # debugfs stamps each commit block with the clock: bytes 0x30 to 0x3b (seconds and
    # nanoseconds) are set to zero, which the journal's replay does not read.
    debugfs -R logdump "$image" 2>/dev/null |
        sed -n 's/.*type 2 (commit block) at block \([0-9]*\).*/\1/p' >"$work/commit-blocks"
    if [ "$(wc -l <"$work/commit-blocks")" -ne 3 ]; then
        echo "make-image.sh: the journal does not hold three committed transactions" >&2
        exit 1
    fi
    while read -r commit_block; do
        patch_bytes $(($(journal_block "$commit_block") * block_size + 0x30)) \
            '\0\0\0\0\0\0\0\0\0\0\0\0'
    done <"$work/commit-blocks"
}

# The staging tree holds what an unprivileged mke2fs can copy: directories, files and links.
# Everything else about each entry goes into the debugfs command file, in manifest order.
mkdir "$stage"
: >"$commands"
grep -v -e '^#' -e '^[[:space:]]*$' "$manifest" | while read -r type path mode uid gid arg1 arg2; do
    case $type in
    d) mkdir -p "$stage$path" ;;
    f) cp "$files_dir$path" "$stage$path" ;;
    m) cp "$menu_program" "$stage$path" ;;
    l) ln -s "$arg1" "$stage$path" ;;
    c | b)
        printf 'cd %s\nmknod %s %s %s %s\ncd /\n' "$(dirname "$path")" "$(basename "$path")" \
            "$type" "$arg1" "$arg2" >>"$commands"
        ;;
    p) printf 'cd %s\nmknod %s p\ncd /\n' "$(dirname "$path")" "$(basename "$path")" >>"$commands" ;;
    *)
        echo "make-image.sh: unknown entry type '$type' in $manifest" >&2
        exit 1
        ;;
    esac
    full_mode=$(printf '0%o' $(($(type_bits "$type") | 0$mode)))
    printf 'sif %s mode %s\nsif %s uid %s\nsif %s gid %s\n' "$path" "$full_mode" "$path" "$uid" \
        "$path" "$gid" >>"$commands"
    for field in atime mtime ctime; do
        printf 'sif %s %s @%s\n' "$path" "$field" "$build_time" >>"$commands"
    done
done
# The bad-blocks and journal inodes that mke2fs makes carry its clock too.
for inode in '<1>' '<8>'; do
    for field in atime mtime ctime; do
        printf 'sif %s %s @%s\n' "$inode" "$field" "$build_time" >>"$commands"
    done
done
# The directory-hash flag is pinned too: mke2fs would take it from the building machine's char.
cat >>"$commands" <<EOF
ssv mkfs_time @$build_time
ssv lastcheck @$build_time
ssv max_mnt_count -1
ssv checkinterval 15552000
ssv flags 1
EOF

truncate -s "$image_size" "$image"
if ! MKE2FS_CONFIG=$here/mke2fs.conf mke2fs -F -q -t ext3 -b "$block_size" -I 128 -N 8032 -m 5 \
    -J size=1 -e continue -L '' -U "$uuid" -E "hash_seed=$uuid,root_owner=0:0,nodiscard" \
    -d "$stage" "$image" "$block_count" >"$work/mke2fs.log" 2>&1; then
    cat "$work/mke2fs.log" >&2
    exit 1
fi
run_debugfs -w -f "$commands" "$image"

# The journal superblock (version 2) announces revoke records, as the kernel's ext3 leaves it.
patch_bytes $(($(journal_block 0) * block_size + 0x28)) '\0\0\0\01'

if [ -n "$pending_journal" ]; then
    write_pending_journal
fi

# Nothing of the file system reaches into the partition's last 2,048 bytes.
dd if=/dev/zero of="$image" bs="$block_size" seek="$block_count" count=2 conv=notrunc status=none
mv "$image" "$output"
