// The Japanese fragments are written byte by byte so that the source file's own encoding cannot
// change them; each is given in a comment as it reads. Paths, numbers, hashes and commands stay
// as they are in both languages.
#include "shell/texts/chosen_system_texts.h"

#include "disk/disk_map.h"

#include <string>

namespace sorvex {

namespace {

// Turns the result of checking a chosen kernel or root image into text for people, as an
// InstallReason that holds the same message in English and in Japanese. A refusal picks the rule
// that was broken by the check's problem, gets it as a clause from AsFile, AsKernel or
// AsRootImage, and sets it behind the file's role and quoted path. A summary and a warning are
// built whole from the same check. Nothing here reads a file or decides whether it is acceptable,
// and no state is kept between calls.
std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// The trailing space belongs to the text, since the quoted path is joined directly behind it.
// Every role other than Kernel reads as the root image, so a third role would need a branch of its
// own here and in JapaneseRole.
const char* EnglishRole(ChosenFileRole role) {
    return role == ChosenFileRole::Kernel ? "The kernel file " : "The root image ";
}

// Spaces and Latin letters are escaped too, because a hexadecimal escape swallows every hex digit
// after it: "\x20" followed by a plain "ext3" in the same literal would be read as \x20e. Separate
// literals are joined only after their escapes are read, so a literal may end anywhere. Here and
// below the breaks fall between bytes, not characters, so a character can begin in one literal and
// end in the next; replace a fragment as a whole.
const char* JapaneseRole(ChosenFileRole role) {
    return role == ChosenFileRole::Kernel ? /* カーネルのファイル  */
               "\x83\x4a\x81\x5b\x83\x6c\x83\x8b\x82\xcc\x83\x74\x83\x40\x83\x43"
               "\x83\x8b\x20"
                                          : /* ルートイメージ  */ "\x83\x8b\x81\x5b\x83\x67\x83\x43"
                                                                  "\x83\x81\x81\x5b\x83\x57\x20";
}

// FILE stands for the path the user fills in. The size is fixed text, not worked out from
// LinuxPartitionSize, so a change to that constant has to be carried over here by hand.
std::string MakeCommand() {
    return std::string(RootImageMakeCommand) + " FILE 32130k";
}

// Gives a clause, not a sentence: it starts in lower case with the file as its subject and has no
// full stop, because ChosenRefusal puts "cannot be used: " before it. The clauses of AsKernel and
// AsRootImage keep to the same form.
InstallReason AsFile(const ChosenCheck& check, ChosenFileRole role) {
    const ChosenFile& file = check.File;
    const std::string form(FileFormName(file.Form));
    switch (file.Problem) {
    case ChosenFileProblem::NotAFile:
        switch (file.Look.Kind) {
        case platform::PathKind::Missing:
            return {"there is no such file", /* そのファイルはありません */
                    "\x82\xbb\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x82\xa0"
                    "\x82\xe8\x82\xdc\x82\xb9\x82\xf1"};
        case platform::PathKind::Folder:
            return {"it is a folder, not a file", /* ファイルではなくフォルダーです */
                    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xcd\x82\xc8\x82\xad"
                    "\x83\x74\x83\x48\x83\x8b\x83\x5f\x81\x5b\x82\xc5\x82\xb7"};
        case platform::PathKind::DanglingLink:
            // The link's target is named as well as the link, since the path the user typed does
            // exist and "no such file" would mislead. The Japanese names the target in the middle
            // of the clause, so its text is in two fragments.
            return {"it is a link to " + Quoted(file.Look.LinkTarget) + ", which does not exist",
                    /* 存在しないもの  */ "\x91\xb6\x8d\xdd\x82\xb5\x82\xc8\x82\xa2\x82\xe0\x82\xcc"
                                          "\x20" +
                        Quoted(file.Look.LinkTarget) + /*  へのリンクです */
                        "\x20\x82\xd6\x82\xcc\x83\x8a\x83\x93\x83\x4e\x82\xc5\x82\xb7"};
        // Covers every remaining kind of path. It also keeps the inner switch from running on:
        // each branch returns, and without this one an unlisted kind would fall into the
        // Unreadable case below and be reported as a read failure.
        default:
            return {"it is not a regular file (a pipe or a device is never read)",
                    /* 通常のファイルではありません */
                    "\x92\xca\x8f\xed\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5"
                    "\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1"};
        }
    case ChosenFileProblem::Unreadable:
        return {"it could not be read", /* 読み込めませんでした */
                "\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5"
                "\x82\xb5\x82\xbd"};
    // The detail from unpacking appears in the English text alone; the Japanese names the
    // compressed form and says that the data is damaged or cut short.
    case ChosenFileProblem::DamagedStream:
        return {"its " + form + " stream is damaged or cut short (" + file.Detail +
                    "); nothing of it would be installed",
                form + /*  の圧縮データが壊れているか途中で切れています */
                    "\x20\x82\xcc\x88\xb3\x8f\x6b\x83\x66\x81\x5b\x83\x5e\x82\xaa\x89"
                    "\xf3\x82\xea\x82\xc4\x82\xa2\x82\xe9\x82\xa9\x93\x72\x92\x86\x82"
                    "\xc5\x90\xd8\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7"};
    case ChosenFileProblem::FormNotSupported:
        return {"it is compressed with " + form +
                    ", which this build of the installer cannot unpack: unpack it first, or give "
                    "it raw or compressed with gzip",
                form + /*  の圧縮はこのインストーラーでは展開できません。先に展開するか、gzip
                          で圧縮してください */
                    "\x20\x82\xcc\x88\xb3\x8f\x6b\x82\xcd\x82\xb1\x82\xcc\x83\x43\x83"
                    "\x93\x83\x58\x83\x67\x81\x5b\x83\x89\x81\x5b\x82\xc5\x82\xcd\x93"
                    "\x57\x8a\x4a\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42\x90"
                    "\xe6\x82\xc9\x93\x57\x8a\x4a\x82\xb7\x82\xe9\x82\xa9\x81\x41\x67"
                    "\x7a\x69\x70\x20\x82\xc5\x88\xb3\x8f\x6b\x82\xb5\x82\xc4\x82\xad"
                    "\x82\xbe\x82\xb3\x82\xa2"};
    case ChosenFileProblem::TooLong:
        // The limit depends on the role: a kernel is measured against the firmware partition, a
        // root image against the fixed bound below. This branch returns, so the text after it is
        // reached for root images only.
        if (role == ChosenFileRole::Kernel) {
            return {"it is larger than the whole firmware partition (" +
                        std::to_string(FirmwarePartitionSize) + " bytes)",
                    /* ファームウェアのパーティション全体 ( */
                    "\x83\x74\x83\x40\x81\x5b\x83\x80\x83\x45\x83\x46\x83\x41\x82\xcc"
                    "\x83\x70\x81\x5b\x83\x65\x83\x42\x83\x56\x83\x87\x83\x93\x91\x53"
                    "\x91\xcc\x20\x28" +
                        std::to_string(FirmwarePartitionSize) + /*  バイト) より大きいです */
                        "\x20\x83\x6f\x83\x43\x83\x67\x29\x20\x82\xe6\x82\xe8\x91\xe5\x82"
                        "\xab\x82\xa2\x82\xc5\x82\xb7"};
        }
        // The 1 GiB is written into both texts, while the partition's size comes from its
        // constant. If the bound that leads to TooLong changes, both languages must be edited, the
        // Japanese one in its bytes.
        return {"its content is larger than 1 GiB, far more than the Linux partition's " +
                    std::to_string(LinuxPartitionSize) + " bytes",
                /* 中身が 1 GiB を超え、Linux パーティション ( */
                "\x92\x86\x90\x67\x82\xaa\x20\x31\x20\x47\x69\x42\x20\x82\xf0\x92"
                "\xb4\x82\xa6\x81\x41\x4c\x69\x6e\x75\x78\x20\x83\x70\x81\x5b\x83"
                "\x65\x83\x42\x83\x56\x83\x87\x83\x93\x20\x28" +
                    std::to_string(LinuxPartitionSize) + /*  バイト) よりはるかに大きいです */
                    "\x20\x83\x6f\x83\x43\x83\x67\x29\x20\x82\xe6\x82\xe8\x82\xcd\x82"
                    "\xe9\x82\xa9\x82\xc9\x91\xe5\x82\xab\x82\xa2\x82\xc5\x82\xb7"};
    // No problem means no clause, and the empty pair below is returned. As the switch has no
    // default, a compiler that warns about unhandled enumerators can point out a new problem that
    // has no text yet.
    case ChosenFileProblem::None:
        break;
    }
    return {};
}

// Names what the file seems to be instead of a raw image and, where there is a way, how to get the
// raw image from it. Commands and options are the same in both languages, so they can be typed as
// shown; a change to one has to be made in the English, in the Japanese bytes and in the comment
// that spells them out.
InstallReason AsKernel(KernelProblem problem) {
    switch (problem) {
    case KernelProblem::Empty:
        return {"it is empty", /* 空のファイルです */ "\x8b\xf3\x82\xcc\x83\x74\x83\x40\x83\x43\x83"
                                                      "\x8b\x82\xc5\x82\xb7"};
    // An ELF file wraps the code in headers and sections; objcopy -O binary writes out just the
    // loadable contents as a flat image, which is the form asked for.
    case KernelProblem::Elf:
        return {"it is an ELF file, as a kernel build leaves it; give the raw image made from it "
                "(objcopy -O binary vmlinux Image)",
                /* ELF ファイルです。そこから作った生のイメージを指定してください (objcopy -O binary
                   vmlinux Image) */
                "\x45\x4c\x46\x20\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xb7"
                "\x81\x42\x82\xbb\x82\xb1\x82\xa9\x82\xe7\x8d\xec\x82\xc1\x82\xbd"
                "\x90\xb6\x82\xcc\x83\x43\x83\x81\x81\x5b\x83\x57\x82\xf0\x8e\x77"
                "\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x20\x28"
                "\x6f\x62\x6a\x63\x6f\x70\x79\x20\x2d\x4f\x20\x62\x69\x6e\x61\x72"
                "\x79\x20\x76\x6d\x6c\x69\x6e\x75\x78\x20\x49\x6d\x61\x67\x65\x29"};
    case KernelProblem::Gzip:
        return {"it is a gzip stream; give the kernel image unpacked (gunzip)",
                /* gzip の圧縮データです。展開したカーネルイメージを指定してください (gunzip) */
                "\x67\x7a\x69\x70\x20\x82\xcc\x88\xb3\x8f\x6b\x83\x66\x81\x5b\x83"
                "\x5e\x82\xc5\x82\xb7\x81\x42\x93\x57\x8a\x4a\x82\xb5\x82\xbd\x83"
                "\x4a\x81\x5b\x83\x6c\x83\x8b\x83\x43\x83\x81\x81\x5b\x83\x57\x82"
                "\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82"
                "\xa2\x20\x28\x67\x75\x6e\x7a\x69\x70\x29"};
    // dd counts skip in blocks of bs bytes, so bs=64 skip=1 passes over 1 x 64 = 64 bytes, exactly
    // the header, and copies from byte 64 on. The two numbers only work together: with bs=512 the
    // same skip would also cut off the first 448 bytes of the kernel.
    case KernelProblem::UBootImage:
        return {"it is a U-Boot image; give the raw image behind its 64-byte header "
                "(dd if=uImage of=Image bs=64 skip=1)",
                /* U-Boot のイメージです。64 バイトのヘッダーの後ろの生のイメージを指定してください
                   (dd if=uImage of=Image bs=64 skip=1) */
                "\x55\x2d\x42\x6f\x6f\x74\x20\x82\xcc\x83\x43\x83\x81\x81\x5b\x83"
                "\x57\x82\xc5\x82\xb7\x81\x42\x36\x34\x20\x83\x6f\x83\x43\x83\x67"
                "\x82\xcc\x83\x77\x83\x62\x83\x5f\x81\x5b\x82\xcc\x8c\xe3\x82\xeb"
                "\x82\xcc\x90\xb6\x82\xcc\x83\x43\x83\x81\x81\x5b\x83\x57\x82\xf0"
                "\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2"
                "\x20\x28\x64\x64\x20\x69\x66\x3d\x75\x49\x6d\x61\x67\x65\x20\x6f"
                "\x66\x3d\x49\x6d\x61\x67\x65\x20\x62\x73\x3d\x36\x34\x20\x73\x6b"
                "\x69\x70\x3d\x31\x29"};
    // The one kernel problem whose text offers a way past the check. The same value can also come
    // with a check that has no problem, and then ChosenWarning speaks instead of this refusal.
    case KernelProblem::NoArmBranch:
        return {"its first word is not the ARM branch instruction that a raw kernel image starts "
                "with; if it is the raw image all the same, give --force-kernel",
                /* 最初の命令が ARM の分岐命令ではありません。それでも生のイメージなら
                   --force-kernel を指定してください */
                "\x8d\xc5\x8f\x89\x82\xcc\x96\xbd\x97\xdf\x82\xaa\x20\x41\x52\x4d"
                "\x20\x82\xcc\x95\xaa\x8a\xf2\x96\xbd\x97\xdf\x82\xc5\x82\xcd\x82"
                "\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\x82\xbb\x82\xea\x82"
                "\xc5\x82\xe0\x90\xb6\x82\xcc\x83\x43\x83\x81\x81\x5b\x83\x57\x82"
                "\xc8\x82\xe7\x20\x2d\x2d\x66\x6f\x72\x63\x65\x2d\x6b\x65\x72\x6e"
                "\x65\x6c\x20\x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82"
                "\xbe\x82\xb3\x82\xa2"};
    case KernelProblem::None:
        break;
    }
    return {};
}

// Where the remedy is a new file system, the clause ends with the command from MakeCommand, in
// both languages. Where it is another file or a complete copy (empty, whole disk, damaged
// superblock, truncated), no command is given, because making a new image would not bring back the
// one the user meant.
InstallReason AsRootImage(const RootImageVerdict& image) {
    const std::string make = MakeCommand();
    switch (image.Problem) {
    // The Japanese bytes are the same as for an empty kernel in AsKernel; reword both together.
    case RootImageProblem::Empty:
        return {"it is empty", /* 空のファイルです */ "\x8b\xf3\x82\xcc\x83\x74\x83\x40\x83\x43\x83"
                                                      "\x8b\x82\xc5\x82\xb7"};
    case RootImageProblem::WholeDisk:
        return {
            "it holds a partition table, as the image of a whole disk does; give the image "
            "of the root filesystem alone",
            /* ディスク全体のイメージのようにパーティションテーブルがあります。ルートファイルシステムだけのイメージを指定してください
             */
            "\x83\x66\x83\x42\x83\x58\x83\x4e\x91\x53\x91\xcc\x82\xcc\x83\x43"
            "\x83\x81\x81\x5b\x83\x57\x82\xcc\x82\xe6\x82\xa4\x82\xc9\x83\x70"
            "\x81\x5b\x83\x65\x83\x42\x83\x56\x83\x87\x83\x93\x83\x65\x81\x5b"
            "\x83\x75\x83\x8b\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42"
            "\x83\x8b\x81\x5b\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x56"
            "\x83\x58\x83\x65\x83\x80\x82\xbe\x82\xaf\x82\xcc\x83\x43\x83\x81"
            "\x81\x5b\x83\x57\x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad"
            "\x82\xbe\x82\xb3\x82\xa2"};
    // FAT has a case apart from NotExt so that the user learns what the file is, not just what it
    // is not. Both lead to the same command.
    case RootImageProblem::FatFileSystem:
        return {"it is a FAT file system, and the Linux partition takes ext2 or ext3: make one "
                "with " +
                    make,
                /* FAT ファイルシステムです。Linux パーティションには ext2 か ext3 が必要です:  */
                "\x46\x41\x54\x20\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x56\x83\x58"
                "\x83\x65\x83\x80\x82\xc5\x82\xb7\x81\x42\x4c\x69\x6e\x75\x78\x20"
                "\x83\x70\x81\x5b\x83\x65\x83\x42\x83\x56\x83\x87\x83\x93\x82\xc9"
                "\x82\xcd\x20\x65\x78\x74\x32\x20\x82\xa9\x20\x65\x78\x74\x33\x20"
                "\x82\xaa\x95\x4b\x97\x76\x82\xc5\x82\xb7\x3a\x20" +
                    make};
    case RootImageProblem::NotExt:
        return {"it is no ext2 or ext3 file system: make one with " + make,
                /* ext2 でも ext3 でもありません:  */
                "\x65\x78\x74\x32\x20\x82\xc5\x82\xe0\x20\x65\x78\x74\x33\x20\x82"
                "\xc5\x82\xe0\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x3a\x20" +
                    make};
    case RootImageProblem::DamagedSuperblock:
        return {"its ext2/ext3 superblock is damaged",
                /* ext2/ext3 のスーパーブロックが壊れています */
                "\x65\x78\x74\x32\x2f\x65\x78\x74\x33\x20\x82\xcc\x83\x58\x81\x5b"
                "\x83\x70\x81\x5b\x83\x75\x83\x8d\x83\x62\x83\x4e\x82\xaa\x89\xf3"
                "\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7"};
    // The feature's name goes into both texts as the check supplied it, untranslated, so it can be
    // looked up in the file system tools' documentation.
    case RootImageProblem::UnsupportedFeature:
        return {"it uses the file system feature " + image.Feature +
                    ", which the player's ext3 kernel cannot mount: make it again with " + make,
                /* アイポッドの ext3 カーネルがマウントできない機能  */
                "\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xcc\x20\x65\x78\x74"
                "\x33\x20\x83\x4a\x81\x5b\x83\x6c\x83\x8b\x82\xaa\x83\x7d\x83\x45"
                "\x83\x93\x83\x67\x82\xc5\x82\xab\x82\xc8\x82\xa2\x8b\x40\x94\x5c"
                "\x20" +
                    image.Feature +
                    /*  を使っています。作り直してください:  */
                    "\x20\x82\xf0\x8e\x67\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81"
                    "\x42\x8d\xec\x82\xe8\x92\xbc\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82"
                    "\xb3\x82\xa2\x3a\x20" +
                    make};
    // Shows the size that was found beside the one that is needed: an image with 256-byte inodes
    // gives "its inodes are 256 bytes, and the player's kernel reads 128-byte inodes".
    case RootImageProblem::InodesTooLarge:
        return {"its inodes are " + std::to_string(image.InodeSize) +
                    " bytes, and the player's kernel reads 128-byte inodes: make it again with " +
                    make,
                /* inode が  */ "\x69\x6e\x6f\x64\x65\x20\x82\xaa\x20" +
                    std::to_string(image.InodeSize) +
                    /*  バイトです。アイポッドのカーネルは 128 バイトの inode しか読めません:  */
                    "\x20\x83\x6f\x83\x43\x83\x67\x82\xc5\x82\xb7\x81\x42\x83\x41\x83"
                    "\x43\x83\x7c\x83\x62\x83\x68\x82\xcc\x83\x4a\x81\x5b\x83\x6c\x83"
                    "\x8b\x82\xcd\x20\x31\x32\x38\x20\x83\x6f\x83\x43\x83\x67\x82\xcc"
                    "\x20\x69\x6e\x6f\x64\x65\x20\x82\xb5\x82\xa9\x93\xc7\x82\xdf\x82"
                    "\xdc\x82\xb9\x82\xf1\x3a\x20" +
                    make};
    // 4096 is the largest size that passes according to this text, so a value such as 8192 belongs
    // here and 4096 itself does not. The limit is written into both languages.
    case RootImageProblem::BlocksTooLarge:
        return {"its blocks are " + std::to_string(image.BlockSize) +
                    " bytes, more than the 4096 the player's kernel mounts: make it again with " +
                    make,
                /* ブロックが  */ "\x83\x75\x83\x8d\x83\x62\x83\x4e\x82\xaa\x20" +
                    std::to_string(image.BlockSize) +
                    /*  バイトで、アイポッドのカーネルがマウントできる 4096 バイトより大きいです: */
                    "\x20\x83\x6f\x83\x43\x83\x67\x82\xc5\x81\x41\x83\x41\x83\x43\x83"
                    "\x7c\x83\x62\x83\x68\x82\xcc\x83\x4a\x81\x5b\x83\x6c\x83\x8b\x82"
                    "\xaa\x83\x7d\x83\x45\x83\x93\x83\x67\x82\xc5\x82\xab\x82\xe9\x20"
                    "\x34\x30\x39\x36\x20\x83\x6f\x83\x43\x83\x67\x82\xe6\x82\xe8\x91"
                    "\xe5\x82\xab\x82\xa2\x82\xc5\x82\xb7\x3a\x20" +
                    make};
    // Compares the size of the file system, not the length of the file, with the partition. Both
    // numbers are printed in bytes, so the user can see how far over it is.
    case RootImageProblem::LargerThanPartition:
        return {"its file system is " + std::to_string(image.FileSystemSize) +
                    " bytes, more than the Linux partition's " +
                    std::to_string(LinuxPartitionSize) + ": make it at most that size with " + make,
                /* ファイルシステムが  */ "\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x56\x83\x58\x83\x65"
                                          "\x83\x80"
                                          "\x82\xaa\x20" +
                    std::to_string(image.FileSystemSize) +
                    /*  バイトで、Linux パーティション ( */
                    "\x20\x83\x6f\x83\x43\x83\x67\x82\xc5\x81\x41\x4c\x69\x6e\x75\x78"
                    "\x20\x83\x70\x81\x5b\x83\x65\x83\x42\x83\x56\x83\x87\x83\x93\x20"
                    "\x28" +
                    std::to_string(LinuxPartitionSize) +
                    /*  バイト) に入りません:  */
                    "\x20\x83\x6f\x83\x43\x83\x67\x29\x20\x82\xc9\x93\xfc\x82\xe8\x82"
                    "\xdc\x82\xb9\x82\xf1\x3a\x20" +
                    make};
    // The file system's size serves as a position here: counted from byte 0 of the image, a file
    // system of 1000000 bytes ends at byte 1000000, and an image that stops sooner lacks its tail.
    case RootImageProblem::Truncated:
        return {"it ends before its file system's end at byte " +
                    std::to_string(image.FileSystemSize) + ": the file is incomplete",
                /* ファイルシステムの終わり ( */ "\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x56\x83\x58"
                                                 "\x83\x65\x83\x80"
                                                 "\x82\xcc\x8f\x49\x82\xed\x82\xe8\x20\x28" +
                    std::to_string(image.FileSystemSize) +
                    /*  バイト) より前で切れています。ファイルが不完全です */
                    "\x20\x83\x6f\x83\x43\x83\x67\x29\x20\x82\xe6\x82\xe8\x91\x4f\x82"
                    "\xc5\x90\xd8\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\x83"
                    "\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x95\x73\x8a\xae\x91\x53\x82"
                    "\xc5\x82\xb7"};
    case RootImageProblem::None:
        break;
    }
    return {};
}

} // namespace

// Builds both languages side by side and leaves the bracket open until the return, so that the
// optional parts can be added inside it. A packed root image without problems could read: Root
// image: r.gz (5000000 bytes, gzip; 32000000 bytes unpacked; its file system: 30000000 bytes),
// with the SHA-256 on a second, indented line. A part added to one language must be added to the
// other.
InstallReason ChosenSummary(const ChosenCheck& check, ChosenFileRole role) {
    const ChosenFile& file = check.File;
    std::string english = (role == ChosenFileRole::Kernel ? "Kernel: " : "Root image: ") +
                          check.Path + " (" + std::to_string(file.FileLength) + " bytes";
    std::string japanese = (role == ChosenFileRole::Kernel
                                ? /* カーネル:  */ "\x83\x4a\x81\x5b\x83\x6c\x83\x8b\x3a\x20"
                                : /* ルートイメージ:  */ "\x83\x8b\x81\x5b\x83\x67\x83\x43\x83\x81"
                                                         "\x81\x5b\x83\x57\x3a\x20") +
                           check.Path + " (" + std::to_string(file.FileLength) +
                           /*  バイト */ "\x20\x83\x6f\x83\x43\x83\x67";
    // A raw file has the same content as the file itself, so a second length would say nothing
    // new. For a kernel the form is left out even when it is not raw.
    if (file.Form != FileForm::Raw && role == ChosenFileRole::RootImage) {
        const std::string form(FileFormName(file.Form));
        english += ", " + form + "; " + std::to_string(file.ContentLength) + " bytes unpacked";
        japanese += ", " + form + /* 、展開後  */ "\x81\x41\x93\x57\x8a\x4a\x8c\xe3\x20" +
                    std::to_string(file.ContentLength) +
                    /*  バイト */ "\x20\x83\x6f\x83\x43\x83\x67";
    }
    // The file system's size is shown only when the whole check passed; after any problem the
    // summary keeps to what is known of the file itself.
    if (role == ChosenFileRole::RootImage && check.Problem == ChosenProblem::None) {
        english += "; its file system: " + std::to_string(check.Image.FileSystemSize) + " bytes";
        japanese += /* 、ファイルシステム  */ "\x81\x41\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x56\x83"
                                              "\x58\x83\x65"
                                              "\x83\x80\x20" +
                    std::to_string(check.Image.FileSystemSize) +
                    /*  バイト */ "\x20\x83\x6f\x83\x43\x83\x67";
    }
    // A dash marks a missing hash, so the line keeps its shape when the file has none to show.
    const std::string hash = file.Sha256.empty() ? "-" : file.Sha256;
    return {english + ")\n  SHA-256: " + hash, japanese + ")\n  SHA-256: " + hash};
}

// Speaks only when the check passed although the first word is no ARM branch, the combination that
// --force-kernel leaves behind. If the check failed, ChosenRefusal has the say, and a root image
// never gets a warning.
std::optional<InstallReason> ChosenWarning(const ChosenCheck& check, ChosenFileRole role) {
    if (role != ChosenFileRole::Kernel || check.Problem != ChosenProblem::None ||
        check.Kernel != KernelProblem::NoArmBranch) {
        return std::nullopt;
    }
    // The type is written out because the function returns an optional: a bare pair of texts in
    // braces would not be turned into an InstallReason inside it.
    return InstallReason{
        "Warning: the kernel file " + Quoted(check.Path) +
            " does not start with an ARM branch instruction; it is installed as it is because "
            "--force-kernel was given. If it is not a raw kernel image, Linux will not start "
            "(the player's own system still will)",
        /* 警告: カーネルのファイル  */ "\x8c\x78\x8d\x90\x3a\x20\x83\x4a\x81\x5b\x83\x6c\x83\x8b"
                                        "\x82\xcc"
                                        "\x83\x74\x83\x40\x83\x43\x83\x8b\x20" +
            Quoted(check.Path) +
            /*  は ARM の分岐命令で始まっていませんが、--force-kernel
               が指定されたのでそのまま入れます。生のカーネルイメージでなければ Linux は起動しません
               (アイポッド自身のシステムは起動します) */
            "\x20\x82\xcd\x20\x41\x52\x4d\x20\x82\xcc\x95\xaa\x8a\xf2\x96\xbd"
            "\x97\xdf\x82\xc5\x8e\x6e\x82\xdc\x82\xc1\x82\xc4\x82\xa2\x82\xdc"
            "\x82\xb9\x82\xf1\x82\xaa\x81\x41\x2d\x2d\x66\x6f\x72\x63\x65\x2d"
            "\x6b\x65\x72\x6e\x65\x6c\x20\x82\xaa\x8e\x77\x92\xe8\x82\xb3\x82"
            "\xea\x82\xbd\x82\xcc\x82\xc5\x82\xbb\x82\xcc\x82\xdc\x82\xdc\x93"
            "\xfc\x82\xea\x82\xdc\x82\xb7\x81\x42\x90\xb6\x82\xcc\x83\x4a\x81"
            "\x5b\x83\x6c\x83\x8b\x83\x43\x83\x81\x81\x5b\x83\x57\x82\xc5\x82"
            "\xc8\x82\xaf\x82\xea\x82\xce\x20\x4c\x69\x6e\x75\x78\x20\x82\xcd"
            "\x8b\x4e\x93\xae\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x20\x28\x83\x41"
            "\x83\x43\x83\x7c\x83\x62\x83\x68\x8e\xa9\x90\x67\x82\xcc\x83\x56"
            "\x83\x58\x83\x65\x83\x80\x82\xcd\x8b\x4e\x93\xae\x82\xb5\x82\xdc"
            "\x82\xb7\x29"};
}

// First picks the clause for the rule that was broken, then wraps it in the sentence that every
// refusal shares. The length changes the text for a differing hash and no other.
InstallReason ChosenRefusal(const ChosenCheck& check, ChosenFileRole role, RefusalLength length) {
    InstallReason rule;
    switch (check.Problem) {
    case ChosenProblem::File:
        rule = AsFile(check, role);
        break;
    case ChosenProblem::HashDiffers:
        // Two hashes of 64 digits each would fill a short message, so the brief form states the
        // mismatch without them. The break leaves the outer switch, which keeps the long text
        // below from replacing this one.
        if (length == RefusalLength::Brief) {
            rule = {"its SHA-256 is not the one that was given: it is not the file that was "
                    "published",
                    /* SHA-256 が指定されたものと違います。公開されたファイルではありません */
                    "\x53\x48\x41\x2d\x32\x35\x36\x20\x82\xaa\x8e\x77\x92\xe8\x82\xb3\x82\xea"
                    "\x82\xbd\x82\xe0\x82\xcc\x82\xc6\x88\xe1\x82\xa2\x82\xdc\x82\xb7\x81\x42"
                    "\x8c\xf6\x8a\x4a\x82\xb3\x82\xea\x82\xbd\x83\x74\x83\x40\x83\x43\x83\x8b"
                    "\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1"};
            break;
        }
        // Gives the hash that was found first and the wanted one second, in both languages, so the
        // user can compare them with the published value.
        rule = {"its SHA-256 is " + check.File.Sha256 + ", not the " + check.WantedSha256 +
                    " that was given: it is not the file that was published",
                /* SHA-256 が  */ "\x53\x48\x41\x2d\x32\x35\x36\x20\x82\xaa\x20" +
                    check.File.Sha256 + /*  で、指定された  */
                    "\x20\x82\xc5\x81\x41\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xbd\x20" +
                    check.WantedSha256 +
                    /*  と違います。公開されたファイルではありません */
                    "\x20\x82\xc6\x88\xe1\x82\xa2\x82\xdc\x82\xb7\x81\x42\x8c\xf6\x8a"
                    "\x4a\x82\xb3\x82\xea\x82\xbd\x83\x74\x83\x40\x83\x43\x83\x8b\x82"
                    "\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1"};
        break;
    case ChosenProblem::Kernel:
        rule = AsKernel(check.Kernel);
        break;
    case ChosenProblem::RootImage:
        rule = AsRootImage(check.Image);
        break;
    // Leaves the clause empty, and the sentence would then stop after its colon. Call this only
    // for a check that has a problem.
    case ChosenProblem::None:
        break;
    }
    // An empty kernel file k.img gives: The kernel file "k.img" cannot be used: it is empty. The
    // role is a plain character pointer, and the + works because Quoted returns a std::string.
    return {
        EnglishRole(role) + Quoted(check.Path) + " cannot be used: " + rule.English,
        JapaneseRole(role) + Quoted(check.Path) +
            /*  は使えません:  */ "\x20\x82\xcd\x8e\x67\x82\xa6\x82\xdc\x82\xb9\x82\xf1\x3a\x20" +
            rule.Japanese};
}

} // namespace sorvex
