// The wizard window: a picture, one line of status text and two push buttons, a third that
// restores a player's backup where one can, and a fourth that lets the user bring their own kernel
// and root image.
#pragma once

#include "shell/window/window_services.h"
#include "ui/application.h"

#include <cstdint>

class TOwnSystemDialog;

class TForm1 : public ui::TForm {
  public:
    ui::TButton* Button1;
    ui::TLabel* Label1;
    ui::TButton* Button2;
    ui::TImage* Image1;
    ui::TImage* Image2;
    ui::TTimer* Timer1;
    // "Restore": visible only when detection offered a backup to put back.
    ui::TButton* Button3;
    // "Use my own system...": opens the dialog where the user chooses a kernel and a root image.
    ui::TButton* Button4;
    // How far an install or a restore has come, in the band above Button4: shown from the start
    // of the sequence on.
    ui::TProgressBar* ProgressBar1;

    void FormCreate(ui::TObject* Sender);
    void Button1Click(ui::TObject* Sender);
    void Button2Click(ui::TObject* Sender);
    void Button3Click(ui::TObject* Sender);
    void Button4Click(ui::TObject* Sender);
    void Timer1Timer(ui::TObject* Sender);
    void FormCloseQuery(ui::TObject* Sender, bool& CanClose);

    TForm1(ui::TApplication& owner, WindowServices services);

    // What the install (or restore) sequence shows as it goes, in the window's language; the texts
    // say which of the two runs. The sequences themselves lie behind the window's services.
    void ShowInstalling();
    // From the first write to the player on, Cancel can no longer stop the sequence.
    void ShowWritingBegun();
    // The run has moved `moved` of the `toMove` bytes it expects to: the bar, which never goes
    // back and stays short of full until ShowDone.
    void ShowProgress(std::int64_t moved, std::int64_t toMove);
    // The completion text, then the further lines (each beginning with a line break) that say
    // whether the player may be unplugged and where its backup is.
    void ShowDone(const std::string& furtherLines = "");
    // The failure message in its box (the restore's own after a restore), then the reason in
    // Label1; Next stays disabled, as the player may be half written, and Cancel closes the window.
    void ShowFailure(const std::string& reason);
    // Why nothing can be installed now (the player in use, no rights to it, a failure), in place
    // of the prompt.
    void ShowReason(const std::string& reason);
    // Shows Restore, which puts back the given backup: for a player that detection found carrying
    // this installer's firmware, and after an install or a restore that failed once it had written
    // to the player, so that it can be put back without starting the installer again.
    void OfferRestore(const std::string& backup);

    // The system that Next installs, as checked; refused, Next stays disabled.
    const CheckedSystem& System() const { return system_; }
    // Makes system the one that Next installs, and says so under the prompt; a refused one says
    // why in place of the prompt.
    void UseSystem(CheckedSystem system);
    // The dialog of Button4, once it has been opened.
    TOwnSystemDialog* OwnSystemDialog() const { return dialog_; }

    // Cancel or a close request came while the install sequence runs. The sequence looks at it at
    // each step boundary before its first write to the player and then returns; from its first
    // write on it disables Button2, and close requests are refused until it ends.
    bool StopRequested() const { return stopRequested_; }

    // The process was asked to end (a signal, or the session it runs in went away): the window
    // closes as Cancel would, at once when no install runs, else once the sequence has stopped
    // (before its first write) or ended (after it).
    void Interrupted();

  private:
    // Runs a sequence with Next and Restore disabled, then closes the window if it was asked to
    // close meanwhile.
    void RunSequence(const std::function<void()>& sequence);

    // Label1 and Next for the player that detection found, and the system chosen.
    void ShowPlayerAndSystem();
    // What a search for the player found: the player ready, or why there is none to install onto,
    // with Restore where it found a backup to offer.
    void ShowSearch(const PlayerSearchResult& search);
    // The attached disks may have changed: the player is looked for again, until Next or Restore
    // is clicked.
    void DrivesChanged();

    WindowServices services_;
    // What detection found, as Label1 says it when the system chosen is accepted; Next installs
    // only onto a free player.
    std::string playerText_;
    bool playerFree_ = false;
    CheckedSystem system_;
    TOwnSystemDialog* dialog_ = nullptr;
    // The backup that Restore puts back, as detection offered it.
    std::string backup_;
    bool restoring_ = false;
    bool sequenceRunning_ = false;
    // Next or Restore was clicked: the window no longer follows the disks.
    bool sequenceBegun_ = false;
    bool dialogOpen_ = false;
    bool drivesChangedMeanwhile_ = false;
    bool stopRequested_ = false;
    bool interrupted_ = false;
};

extern TForm1* Form1;
