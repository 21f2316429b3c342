#!/usr/bin/env python3
"""sorvex-install.exe end to end under Wine: a whole install onto a simulated player.

The player is a disk image in a drive directory that SORVEX_DRIVE_DIR names: the Windows build's
make-player-disk.exe makes it under Wine, and the Linux tools that Wine cannot run (mkfs.fat,
mtools) give it its music partition, as on Linux; the disk is checked afterwards with e2fsck and
fsck.fat on the host, and with the Windows bootmerge.exe under Wine. The installer runs with
--yes from a temporary directory whose name holds blanks, the command processor's metacharacters
and letters outside the ANSI code page (Japanese and Cyrillic, as a user's name may bring into
the temporary directory's path), so its work files and its .bat go there.

Before it, the installer is run without a player and without a "yes", and must write nothing.
What the install is checked for: the exit status and the plain progress lines; sector 0 is the boot sector
template with the player's own music position; the firmware area holds exactly what bootmerge
builds from the player's own system image (split out of the old firmware area), the carried
kernel and loader; the Linux partition equals the English root image and e2fsck finds it clean;
the music partition is byte for byte as it was and fsck.fat finds it clean; nothing outside the
plan changed; no work file is left. Then the backup the install kept is named, listed, and
restored, which gives the original disk byte for byte. The backups' folder has a name that holds
the command processor's metacharacters and a single quote: the command the install prints to put
the player back, pasted into the command processor, gives the installer exactly that path and runs
nothing else. A wrong command line ends with 2.

Then a system the user brings: a kernel of their own and the English root image compressed with
gzip are installed as they are, with the compressed file's SHA-256 shown; the same image
compressed with xz, which the Windows build cannot unpack, is refused with nothing written.
"""
import argparse
import gzip
import hashlib
import lzma
import os
import shutil
import subprocess
import sys
import tempfile

SECTOR = 512
FIRMWARE_FIRST_SECTOR = 63
FIRMWARE_OFFSET = FIRMWARE_FIRST_SECTOR * SECTOR
FIRMWARE_PARTITION_SIZE = 16002 * SECTOR
LINUX_OFFSET = 16065 * SECTOR
LINUX_PARTITION_SIZE = 64260 * SECTOR
PLAN_END = LINUX_OFFSET + LINUX_PARTITION_SIZE
MUSIC_FIRST_SECTOR = 80325
DISK_SIZE = 96 * 1024 * 1024
# Blanks, separators, an escape, delayed expansion and a variable: none may reach the command
# processor unquoted. (The command line of this test's own .bat cannot hold a "%" safely.) Then
# Japanese and Cyrillic letters, which no ANSI code page holds both of.
AWKWARD_TEMPORARY = ("tmp with blanks & mkdir INJECTED & ^& !PATH! (x) ; , = ' end "
                     "\u4e00\u6642 \u0412\u0440\u0435\u043c\u0435\u043d\u043d\u0430\u044f")

# Where the backups go: a name that the command processor would cut at "&" or "(" unquoted.
AWKWARD_BACKUPS = "backups & mkdir PASTED (x) ^& it's"

failures = []


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what)
    if not condition:
        failures.append(what)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(command, **kwargs):
    return subprocess.run(command, check=False, **kwargs)


def pattern_bytes(count, seed):
    """PatternBytes of tests/fixtures/bytes.cpp: the same bytes for the same seed."""
    state = (seed * 2654435761 + 1) & 0xFFFFFFFF
    out = bytearray(count)
    for i in range(count):
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out[i] = (state | 1) & 0xFF
    return bytes(out)


def bootmerge(args, tool, arguments):
    """Runs the Windows tool under Wine; the paths among the arguments go as Windows paths."""
    result = run([args.wine, tool] + arguments, stdout=subprocess.DEVNULL)
    return result.returncode == 0


def make_player_disk(args, work, disk):
    """The simulated player of the C++ tests: make-player-disk.exe (MakePlayerDisk) lays down
    sector 0 and the firmware, then the music partition gets what MakeMusicPartition of
    tests/fixtures/player_music_posix.cpp gives it on Linux, which Wine cannot: the same mkfs.fat
    parameters and files, on a zeroed partition, so the disk is the Linux one byte for byte but for
    the files' times."""
    if run([args.wine, args.make_player_disk, windows_path(disk)],
           stdout=subprocess.DEVNULL).returncode != 0:
        sys.exit("make-player-disk.exe could not make the simulated player")
    music_start = MUSIC_FIRST_SECTOR * SECTOR
    with open(disk, "r+b") as image:
        image.truncate(music_start)
        image.truncate(DISK_SIZE)

    music_kib = (DISK_SIZE - music_start) // 1024
    made = run([args.mkfs_fat, "-F", "32", "-s", "1", "-S", "512", "--invariant", "-n", "MUSIC",
                "-h", str(MUSIC_FIRST_SECTOR), "--offset=" + str(MUSIC_FIRST_SECTOR), disk,
                str(music_kib)], stdout=subprocess.DEVNULL).returncode == 0
    songs = os.path.join(work, "songs")
    with open(songs, "wb") as f:
        f.write(pattern_bytes(300000, 7))
    partition = disk + "@@" + str(music_start)
    environment = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    for command in ([args.mmd, "-i", partition, "::/Music"],
                    [args.mcopy, "-i", partition, songs, "::/Music/SONG1.MP3"],
                    [args.mcopy, "-i", partition, songs, "::/NOTES.TXT"]):
        made = made and run(command, env=environment).returncode == 0
    if not made:
        sys.exit("the music partition could not be made")


def run_installer(args, work, drives, temporary, arguments, answer=""):
    """Runs the installer's own copy through a .bat that sets TMP to the temporary directory (Wine
    sets TMP from its own registry, so the Linux environment cannot), with the answer on its
    input. The directory comes in through another variable, as the command processor reads a
    .bat in the ANSI code page, which cannot hold its name."""
    installer = os.path.join(work, "sorvex-install.exe")
    if not os.path.exists(installer):
        shutil.copyfile(args.installer, installer)
    script = os.path.join(work, "install.bat")
    with open(script, "wb") as f:
        f.write(('@set "TMP=%%SORVEX_TEST_TMP%%"\r\n@"%s" %s\r\n'
                 % (windows_path(installer), arguments)).encode())
    environment = dict(os.environ, SORVEX_DRIVE_DIR=windows_path(drives),
                       SORVEX_TEST_TMP=windows_path(temporary),
                       SORVEX_BACKUP_DIR=windows_path(os.path.join(work, AWKWARD_BACKUPS)))
    return run([args.wine, "cmd", "/d", "/c", windows_path(script)], env=environment,
               input=answer, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
               errors="replace")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def built_firmware(args, work, original, kernel):
    """What bootmerge builds from the player's own system image, the kernel and the loader."""
    area = os.path.join(work, "old-firmware-area")
    own = os.path.join(work, "own-image")
    expected = os.path.join(work, "expected-firmware")
    with open(area, "wb") as f:
        f.write(original[FIRMWARE_OFFSET:FIRMWARE_OFFSET + FIRMWARE_PARTITION_SIZE])
    split = bootmerge(args, args.bootmerge,
                      ["-g", "mini", "-o", windows_path(own), "-e", "0", windows_path(area)])
    built = split and bootmerge(args, args.bootmerge,
                                ["-g", "mini", "-o", windows_path(expected), "-i",
                                 windows_path(own), "-l", windows_path(kernel),
                                 windows_path(args.loader)])
    if not built:
        sys.exit("bootmerge.exe could not build the expected firmware")
    with open(expected, "rb") as f:
        return f.read()


def clean(command, data, work, name):
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data)
    return run(command + [path], stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL).returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("wine", "installer", "make-player-disk", "bootmerge", "boot-sector", "kernel",
                   "loader", "english", "mkfs-fat", "mmd", "mcopy", "e2fsck", "fsck-fat"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="sorvex-wine-install-")
    try:
        drives = os.path.join(work, "drives")
        temporary = os.path.join(work, AWKWARD_TEMPORARY)
        os.mkdir(drives)
        os.mkdir(temporary)
        disk = os.path.join(drives, "drive0.img")
        make_player_disk(args, work, disk)
        original = read(disk)

        empty = os.path.join(work, "no drives")
        os.mkdir(empty)
        result = run_installer(args, work, empty, temporary, "--yes")
        check(result.returncode == 1 and "iPod is not found" in result.stdout,
              "without a player it says so and exits with 1")
        result = run_installer(args, work, drives, temporary, "", "no\n")
        check(result.returncode == 1 and 'Type "yes" to install' in result.stdout,
              "it asks for a yes, and without one exits with 1")
        result = run_installer(args, work, drives, temporary, "--yes --drive")
        check(result.returncode == 2 and "--drive needs the path of a player" in result.stdout,
              "--drive without a path is a wrong command line, exit status 2")
        check(read(disk) == original, "without a yes nothing is written")

        os.utime(temporary, (0, 0))
        result = run_installer(args, work, drives, temporary, "--yes")
        print(result.stdout)
        check(result.returncode == 0, "sorvex-install.exe --yes exits with 0")
        for line in ("Saving the firmware area\n", "Building the new firmware\n",
                     "Writing the root filesystem\n", "The installation completed successfully\n"):
            check(line in result.stdout, "it says " + repr(line))
        check("\r" not in result.stdout.replace("\r\n", "\n"), "no bar is drawn into a pipe")

        now = read(disk)
        check(len(now) == len(original), "the disk keeps its size")
        with open(args.boot_sector, "rb") as f:
            sector = bytearray(f.read())
        sector[470:478] = original[470:478]
        check(now[:SECTOR] == bytes(sector),
              "sector 0 is the template with the player's own music position")

        firmware = built_firmware(args, work, original, args.kernel)
        check(now[FIRMWARE_OFFSET:FIRMWARE_OFFSET + len(firmware)] == firmware,
              "the firmware area holds what bootmerge builds from the player's own system image, "
              "the kernel and the loader")

        linux = now[LINUX_OFFSET:PLAN_END]
        with open(args.english, "rb") as f:
            check(linux == f.read(), "the Linux partition is the English root image")
        check(clean([args.e2fsck, "-fn"], linux, work, "linux.img"), "e2fsck -fn finds it clean")

        music_start = MUSIC_FIRST_SECTOR * SECTOR
        check(now[music_start:] == original[music_start:], "the music partition is unchanged")
        check(clean([args.fsck_fat, "-n"], now[music_start:], work, "music.img"),
              "fsck.fat -n finds it clean")
        check(now[SECTOR:FIRMWARE_OFFSET] == original[SECTOR:FIRMWARE_OFFSET]
              and now[PLAN_END:] == original[PLAN_END:], "nothing outside the plan changed")
        check(os.stat(temporary).st_mtime > 0, "the work files were made in the temporary directory")
        check(os.listdir(temporary) == [], "no work file is left")
        injected = [root for root, names, files in os.walk(work)
                    if "INJECTED" in names or "INJECTED" in files]
        check(not injected, "no command hidden in the temporary directory's name ran")

        backups = os.listdir(os.path.join(work, AWKWARD_BACKUPS))
        check(len(backups) == 1 and backups[0] in result.stdout,
              "the install names the backup it kept")
        kept = windows_path(os.path.join(work, AWKWARD_BACKUPS, backups[0]))
        printed = [line for line in result.stdout.splitlines()
                   if line.startswith("  sorvex-install --restore ")]
        check(printed == ['  sorvex-install --restore "%s"' % kept],
              "the command that puts the player back stands on a line of its own, quoted")
        result = run_installer(args, work, drives, temporary, "--list-backups")
        check(result.returncode == 0 and backups[0] in result.stdout,
              "--list-backups shows the backup")
        result = run_installer(args, work, drives, temporary, "--restore --yes")
        print(result.stdout)
        check(result.returncode == 0 and "The player is back as the backup" in result.stdout,
              "sorvex-install.exe --restore --yes exits with 0 and says so")
        check(read(disk) == original, "the restored disk is the original byte for byte")

        # The printed command, pasted: answered "no", it says which backup it would put back.
        pasted = os.path.join(work, "pasted.bat")
        with open(pasted, "wb") as f:
            f.write(("@" + (printed + [""])[0].strip() + "\r\n").encode())
        result = run([args.wine, "cmd", "/d", "/c", windows_path(pasted)],
                     env=dict(os.environ, SORVEX_DRIVE_DIR=windows_path(drives),
                              SORVEX_BACKUP_DIR=windows_path(os.path.join(work, AWKWARD_BACKUPS))),
                     input="no\n", stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                     errors="replace", cwd=work)
        print(result.stdout)
        check(result.returncode == 1
              and "put back as the backup %s holds it" % kept in result.stdout,
              "the pasted command gives the installer exactly the backup's path")
        pasted_ran = [root for root, names, files in os.walk(work)
                      if "PASTED" in names or "PASTED" in files]
        check(not pasted_ran, "nothing in the backups' folder name ran")

        # A system the user brings, onto the player as it was.
        kernel = os.path.join(work, "Image")
        with open(kernel, "wb") as f:
            f.write(b"\x10\x00\x00\xea" + pattern_bytes(200 * 1024, 11))
        with open(args.english, "rb") as f:
            english = f.read()
        packed = {}
        for suffix, compress in ((".gz", gzip.compress), (".xz", lzma.compress)):
            packed[suffix] = os.path.join(work, "rootfs.img" + suffix)
            with open(packed[suffix], "wb") as f:
                f.write(compress(english))
        result = run_installer(args, work, drives, temporary,
                               '--yes --root-image "%s"' % windows_path(packed[".xz"]))
        print(result.stdout)
        check(result.returncode == 1
              and "which this build of the installer cannot unpack" in result.stdout
              and read(disk) == original,
              "an xz root image is refused by the Windows build, nothing written")
        result = run_installer(args, work, drives, temporary,
                               '--yes --kernel "%s" --root-image "%s"'
                               % (windows_path(kernel), windows_path(packed[".gz"])))
        print(result.stdout)
        check(result.returncode == 0
              and "SHA-256: " + hashlib.sha256(read(packed[".gz"])).hexdigest() in result.stdout,
              "a chosen kernel and gzip root image install, the file's SHA-256 shown")
        now = read(disk)
        firmware = built_firmware(args, work, original, kernel)
        check(now[FIRMWARE_OFFSET:FIRMWARE_OFFSET + len(firmware)] == firmware,
              "the firmware carries the chosen kernel")
        check(now[LINUX_OFFSET:PLAN_END] == english, "the Linux partition is the unpacked image")
        check(now[MUSIC_FIRST_SECTOR * SECTOR:] == original[MUSIC_FIRST_SECTOR * SECTOR:],
              "the music partition is unchanged")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if failures:
        sys.exit("%d check(s) failed" % len(failures))


if __name__ == "__main__":
    main()
