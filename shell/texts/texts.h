// Every text that the window shows, in English and in Japanese. The Japanese texts are Shift-JIS
// bytes (code page 932), as the window layer expects its texts.
#pragma once

#include <string>

struct WindowTexts {
    const char* Caption;
    const char* StartPrompt;
    const char* NotFound;
    // Added on a line of its own to NotFound when drives could not be opened for lack of rights.
    const char* RunAsAdministrator;
    const char* Installing;
    const char* Done;
    const char* NextButton;
    const char* FinishButton;
    const char* CancelButton;
    // Shown only on a player that carries this installer's firmware and has a backup of its own.
    const char* RestoreButton;
    const char* Restoring;
    const char* Restored;
    // In the message box when a restore fails. The install's FailureMessage below has no Japanese
    // form; this one, new with the restore, has.
    const char* RestoreFailed;
    // What a screen reader calls the bar that shows how far an install, or a restore, has come.
    const char* InstallProgress;
    const char* RestoreProgress;

    // A kernel and a root image that the user brings: the button that opens their dialog, and the
    // line under the prompt that names them ("Your own system: kernel FILE, root image FILE").
    const char* OwnSystemButton;
    const char* OwnSystem;
    const char* OwnKernel;
    const char* OwnRootImage;
    const char* Carried;
    const char* RootFilesystemKept;
    const char* PartSeparator;
    // Their dialog: its caption, a button for each file with its question's title and what it
    // shows while the carried file stays, the way back to the carried system, and OK.
    const char* OwnSystemCaption;
    const char* KernelButton;
    const char* ChooseKernel;
    const char* CarriedKernel;
    const char* RootImageButton;
    const char* ChooseRootImage;
    const char* CarriedRootImage;
    const char* CarriedButton;
    const char* OkButton;
};

extern const WindowTexts EnglishTexts;
extern const WindowTexts JapaneseTexts;

const WindowTexts& TextsFor(bool japanese);

// The text of Label1 when no player was found.
std::string NotFoundText(const WindowTexts& texts, bool drivesRefused);

// The failure message has no Japanese form: it is English in both modes.
inline constexpr char FailureMessage[] = "Failed In Installation";
