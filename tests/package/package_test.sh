#!/bin/sh
# package_test.sh CPACK BUILD_DIR MAKE_PLAYER_DISK SCRATCH: makes the Debian package of the build
# with cpack into SCRATCH, unpacks it there and checks it as its users and Debian see it: the files
# the README promises and nothing else, its fields and dependencies, its programs (the console
# installer out of the package installs onto a simulated player), the version each document
# states, the AppStream metadata, the manual pages, and lintian's verdict.
set -eu
cpack=$1 build=$2 make_player_disk=$3 scratch=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in dpkg-deb dpkg-parsechangelog appstreamcli lintian man groff; do
    command -v "$tool" >/dev/null ||
        fail "$tool is missing: sh .ci/setup installs it (.ci/packages/package.txt)"
done

rm -rf "$scratch"
mkdir -p "$scratch/out" "$scratch/players"
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" \
    >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    fail "cpack made no package"
fi
set -- "$scratch"/out/*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    fail "cpack made other than one package: $*"
fi
deb=$1
root=$scratch/root
dpkg-deb -x "$deb" "$root"

# The fields: Debian's name for the file, and dependencies computed from the programs' libraries
# (the window's Qt, the console's libcrypto and sd-bus).
field() {
    dpkg-deb -f "$deb" "$1"
}
version=$(field Version)
[ "$(field Package)" = sorvex-installer ] || fail "the package is named $(field Package)"
[ "$(basename "$deb")" = "sorvex-installer_${version}_$(field Architecture).deb" ] ||
    fail "the package file is named $(basename "$deb")"
[ "$(field Section)" = admin ] || fail "the section is $(field Section)"
[ -n "$(field Maintainer)" ] || fail "the package names no maintainer"
depends=$(field Depends)
for library in libc6 libqt6widgets6 libssl3 libsystemd0; do
    printf '%s\n' "$depends" | grep -Eq "(^|, )$library( |,|$)" ||
        fail "Depends does not name $library: $depends"
done
# Without udisks2 and polkit, the desktop entry's program, run as the user, reaches no player.
[ "$(field Recommends)" = "udisks2, polkitd" ] || fail "Recommends is $(field Recommends)"

# Every file it holds, and none other: no test program, fixture or benchmark.
expected=$(LC_ALL=C sort <<'EOF'
usr/bin/bootmerge
usr/bin/sorvex-install
usr/bin/sorvex-installer
usr/share/applications/sorvex-installer.desktop
usr/share/doc/sorvex-installer/changelog.gz
usr/share/doc/sorvex-installer/copyright
usr/share/icons/hicolor/128x128/apps/sorvex-installer.png
usr/share/icons/hicolor/32x32/apps/sorvex-installer.png
usr/share/icons/hicolor/48x48/apps/sorvex-installer.png
usr/share/icons/hicolor/64x64/apps/sorvex-installer.png
usr/share/lintian/overrides/sorvex-installer
usr/share/man/man1/bootmerge.1.gz
usr/share/man/man1/sorvex-install.1.gz
usr/share/man/man1/sorvex-installer.1.gz
usr/share/metainfo/org.sorvex.installer.metainfo.xml
EOF
)
held=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [ "$held" != "$expected" ]; then
    printf '%s\n' "$expected" >"$scratch/expected"
    printf '%s\n' "$held" >"$scratch/held"
    diff "$scratch/expected" "$scratch/held" >&2 || true
    fail "the package holds other files than these (-) or more (+)"
fi

# The desktop entry starts the program where the package puts it, as the user.
grep -qx 'Exec=/usr/bin/sorvex-installer' "$root/usr/share/applications/sorvex-installer.desktop" ||
    fail "the desktop entry does not start /usr/bin/sorvex-installer as the user"

# The programs are stripped for the package; the installers must still end with both root images,
# which the console proves by installing onto a simulated player, and the window by its bytes.
[ "$("$root/usr/bin/sorvex-install" --version)" = "sorvex-install $version" ] ||
    fail "sorvex-install --version does not say $version"
"$root/usr/bin/bootmerge" -h >/dev/null || fail "bootmerge -h fails"
"$make_player_disk" "$scratch/players/drive0.img" >/dev/null
if ! SORVEX_DRIVE_DIR=$scratch/players SORVEX_BACKUP_DIR=$scratch/players/backups \
    "$root/usr/bin/sorvex-install" --yes >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    fail "the packaged sorvex-install did not install onto a simulated player"
fi
images=$build/payload/rootfs
tail -c "$(cat "$images/rootfs-en.img" "$images/rootfs-ja.img" | wc -c)" \
    "$root/usr/bin/sorvex-installer" >"$scratch/window-images"
cat "$images/rootfs-en.img" "$images/rootfs-ja.img" | cmp -s - "$scratch/window-images" ||
    fail "the packaged sorvex-installer does not end with the root images"

# Each text that states a version states the package's.
changelog=$scratch/changelog
zcat "$root/usr/share/doc/sorvex-installer/changelog.gz" >"$changelog"
metainfo=$root/usr/share/metainfo/org.sorvex.installer.metainfo.xml
{
    echo "changelog $(dpkg-parsechangelog -l "$changelog" -S Version)"
    echo "metainfo $(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)"
    for page in "$root"/usr/share/man/man1/*.gz; do
        stated=$(zcat "$page" | sed -n 's/^\.TH .*"Sorvex Installer \([^"]*\)".*/\1/p')
        echo "$(basename "$page") $stated"
    done
} | while read -r text stated; do
    [ "$stated" = "$version" ] || fail "the $text states version '$stated', the package $version"
done

# The metainfo, with the desktop entry its launchable names, as a software centre reads them.
if ! appstreamcli validate-tree --no-net --pedantic "$root" >"$scratch/appstream.log" 2>&1 ||
    grep -Eq '^[EWIP]: ' "$scratch/appstream.log"; then
    cat "$scratch/appstream.log" >&2
    fail "appstreamcli finds fault with the metainfo"
fi

# Each manual page renders without a warning, as man shows it and as lintian checks it, and
# documents every option that its program's own usage names.
for entry in sorvex-install:--help bootmerge:-h sorvex-installer:; do
    program=${entry%%:*} help=${entry#*:}
    page=$root/usr/share/man/man1/$program.1.gz
    warnings=$({
        zcat "$page" | groff -ww -z -man
        LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
            man --warnings -E UTF-8 -l -Tutf8 -Z "$page" >/dev/null
    } 2>&1)
    [ -z "$warnings" ] || fail "$program.1 renders with warnings: $warnings"
    [ -n "$help" ] || continue
    text=$(zcat "$page" | groff -man -rHY=0 -Tascii -P-cbou)
    for option in $("$root/usr/bin/$program" "$help" |
        grep -Eo '(^|[^A-Za-z0-9-])--?[a-z0-9][a-z0-9-]*' | sed 's/^[^-]*//' | sort -u); do
        printf '%s\n' "$text" | grep -Eq -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|$)" ||
            fail "$program.1 does not document $option"
    done
done

# Debian's own check of the package: any error fails; the warnings are shown.
if ! lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1; then
    cat "$scratch/lintian.log" >&2
    fail "lintian finds errors in the package"
fi
cat "$scratch/lintian.log"
rm -rf "$scratch"
