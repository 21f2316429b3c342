// The text table of the window. The Japanese texts are written byte by byte so that the source
// file's own encoding cannot change them; each is given in a comment as it reads.
#include "shell/texts/texts.h"

// The initializers must follow the order of the fields in WindowTexts, and a field left out here
// would compile as a null pointer, so a new text has to be added to both tables. An ampersand
// marks the access key of a button, which must stay unique among the buttons shown together.
// OwnSystem, OwnKernel, OwnRootImage and PartSeparator are pieces that the window joins as they
// are, so their trailing spaces count: with only a kernel chosen they give "Your own system:
// kernel FILE, root image (carried)".
const WindowTexts EnglishTexts = {
    .Caption = "Sorvex Installer for Mini",
    .StartPrompt = "Click \"Next\" to start intallation",
    .NotFound = "iPod is not found",
    .RunAsAdministrator = "Run the installer as administrator",
    .Installing = "Now Installing",
    .Done = "The installation completed successfully",
    .NextButton = "&Next >",
    .FinishButton = "&Finish",
    .CancelButton = "&Cancel",
    .RestoreButton = "&Restore",
    .Restoring = "Now Restoring",
    .Restored = "The restore completed successfully",
    .RestoreFailed = "Failed In Restore",
    .InstallProgress = "Installation progress",
    .RestoreProgress = "Restore progress",
    .OwnSystemButton = "&Use my own system...",
    .OwnSystem = "Your own system: ",
    .OwnKernel = "kernel ",
    .OwnRootImage = "root image ",
    .Carried = "(carried)",
    .RootFilesystemKept = "the root filesystem on the player kept",
    .PartSeparator = ", ",
    .OwnSystemCaption = "Use my own system",
    .KernelButton = "&Kernel...",
    .ChooseKernel = "Choose a kernel file",
    .CarriedKernel = "Kernel: the carried one",
    .RootImageButton = "&Root image...",
    .ChooseRootImage = "Choose a root image",
    .CarriedRootImage = "Root image: the carried one",
    .CarriedButton = "Carried &system",
    .OkButton = "OK",
};

// The access keys are the same letters as in the English table, put in brackets after the words. A
// hex escape takes in every hex digit that follows it, so plain text starting with 0 to 9 or A to
// F in either case must begin a new literal after an escape; the brackets, spaces and colons used
// here end the escape by themselves. The second byte of a character can equal an ASCII code, as
// 5c, the backslash, does in the caption, so these texts must not be searched or cut byte by byte
// for such characters. A line break never occurs as a second byte.
const WindowTexts JapaneseTexts = {
    // ミニ用ソルベックスインストーラー
    .Caption = "\x83\x7e\x83\x6a\x97\x70\x83\x5c\x83\x8b\x83\x78\x83\x62\x83\x4e\x83\x58\x83\x43"
               "\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x89\x81\x5b",
    // インストールを開始するには「次へ」をクリック
    .StartPrompt =
        "\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x8b\x82\xf0\x8a\x4a\x8e\x6e\x82\xb7"
        "\x82\xe9\x82\xc9\x82\xcd\x81\x75\x8e\x9f\x82\xd6\x81\x76\x82\xf0\x83\x4e\x83\x8a"
        "\x83\x62\x83\x4e",
    // アイポッドが見つかりません
    .NotFound = "\x83\x41\x83\x43\x83\x7c\x83\x62\x83\x68\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8"
                "\x82\xdc\x82\xb9\x82\xf1",
    // 管理者として実行してください
    .RunAsAdministrator = "\x8a\xc7\x97\x9d\x8e\xd2\x82\xc6\x82\xb5\x82\xc4\x8e\xc0\x8d\x73\x82\xb5"
                          "\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2",
    // インストール中
    .Installing = "\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x8b\x92\x86",
    // インストール完了
    .Done = "\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x8b\x8a\xae\x97\xb9",
    // 次へ > (&N)
    .NextButton = "\x8e\x9f\x82\xd6 > (&N)",
    // 終了(&F)
    .FinishButton = "\x8f\x49\x97\xb9(&F)",
    // 取り消し(&C)
    .CancelButton = "\x8e\xe6\x82\xe8\x8f\xc1\x82\xb5(&C)",
    // 復元(&R)
    .RestoreButton = "\x95\x9c\x8c\xb3(&R)",
    // 復元中
    .Restoring = "\x95\x9c\x8c\xb3\x92\x86",
    // 復元完了
    .Restored = "\x95\x9c\x8c\xb3\x8a\xae\x97\xb9",
    // 復元に失敗しました
    .RestoreFailed = "\x95\x9c\x8c\xb3\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd",
    // インストールの進み具合
    .InstallProgress = "\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x8b\x82\xcc\x90\x69\x82\xdd"
                       "\x8b\xef\x8d\x87",
    // 復元の進み具合
    .RestoreProgress = "\x95\x9c\x8c\xb3\x82\xcc\x90\x69\x82\xdd\x8b\xef\x8d\x87",
    // 自分のシステムを使う(&U)...
    .OwnSystemButton = "\x8e\xa9\x95\xaa\x82\xcc\x83\x56\x83\x58\x83\x65\x83\x80\x82\xf0\x8e\x67"
                       "\x82\xa4(&U)...",
    // 自分のシステム:
    .OwnSystem = "\x8e\xa9\x95\xaa\x82\xcc\x83\x56\x83\x58\x83\x65\x83\x80: ",
    // カーネル
    .OwnKernel = "\x83\x4a\x81\x5b\x83\x6c\x83\x8b ",
    // ルートイメージ
    .OwnRootImage = "\x83\x8b\x81\x5b\x83\x67\x83\x43\x83\x81\x81\x5b\x83\x57 ",
    // (同梱)
    .Carried = "(\x93\xaf\x8d\xab)",
    // プレーヤーのルートファイルシステムはそのまま
    .RootFilesystemKept = "\x83\x76\x83\x8c\x81\x5b\x83\x84\x81\x5b\x82\xcc\x83\x8b\x81\x5b\x83\x67"
                          "\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x56\x83\x58\x83\x65\x83\x80\x82\xcd"
                          "\x82\xbb\x82\xcc\x82\xdc\x82\xdc",
    // 、
    .PartSeparator = "\x81\x41",
    // 自分のシステムを使う
    .OwnSystemCaption = "\x8e\xa9\x95\xaa\x82\xcc\x83\x56\x83\x58\x83\x65\x83\x80\x82\xf0\x8e\x67"
                        "\x82\xa4",
    // カーネル(&K)...
    .KernelButton = "\x83\x4a\x81\x5b\x83\x6c\x83\x8b(&K)...",
    // カーネルのファイルを選ぶ
    .ChooseKernel = "\x83\x4a\x81\x5b\x83\x6c\x83\x8b\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b"
                    "\x82\xf0\x91\x49\x82\xd4",
    // カーネル: 同梱のもの
    .CarriedKernel = "\x83\x4a\x81\x5b\x83\x6c\x83\x8b: \x93\xaf\x8d\xab\x82\xcc\x82\xe0\x82\xcc",
    // ルートイメージ(&R)...
    .RootImageButton = "\x83\x8b\x81\x5b\x83\x67\x83\x43\x83\x81\x81\x5b\x83\x57(&R)...",
    // ルートイメージを選ぶ
    .ChooseRootImage = "\x83\x8b\x81\x5b\x83\x67\x83\x43\x83\x81\x81\x5b\x83\x57\x82\xf0\x91\x49"
                       "\x82\xd4",
    // ルートイメージ: 同梱のもの
    .CarriedRootImage = "\x83\x8b\x81\x5b\x83\x67\x83\x43\x83\x81\x81\x5b\x83\x57: \x93\xaf\x8d\xab"
                        "\x82\xcc\x82\xe0\x82\xcc",
    // 同梱のシステムに戻す(&S)
    .CarriedButton = "\x93\xaf\x8d\xab\x82\xcc\x83\x56\x83\x58\x83\x65\x83\x80\x82\xc9\x96\xdf"
                     "\x82\xb7(&S)",
    .OkButton = "OK",
};

// Hands out one of the two constant tables by reference. They live as long as the program, so
// callers may keep the reference or the pointers in it without copying, and asking again whenever
// a text is shown costs nothing.
const WindowTexts& TextsFor(bool japanese) {
    // Both operands are lvalues of the same type, so the conditional yields the table itself and
    // no temporary copy that the reference would outlive.
    return japanese ? JapaneseTexts : EnglishTexts;
}

// Takes both parts from the table it is given, so they cannot differ in language. With
// drivesRefused false the result is NotFound alone; with it true, RunAsAdministrator follows on a
// second line.
std::string NotFoundText(const WindowTexts& texts, bool drivesRefused) {
    // The copy into a string gives the text room to grow; the table's own literal is left
    // untouched.
    std::string text = texts.NotFound;
    if (drivesRefused) {
        // ShowSearch puts the result into the label with word wrap off, so this break is what
        // starts the second line.
        text += '\n';
        text += texts.RunAsAdministrator;
    }
    return text;
}
