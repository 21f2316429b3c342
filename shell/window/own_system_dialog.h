// The dialog of "Use my own system...": a kernel and a root image chosen through the system's
// file dialog, each checked at once and shown with its SHA-256 or why it cannot be used, the way
// back to the carried system, and OK or Cancel.
#pragma once

#include "shell/window/window_services.h"
#include "ui/application.h"

class TOwnSystemDialog : public ui::TForm {
  public:
    ui::TButton* KernelButton;
    ui::TLabel* KernelLabel;
    ui::TButton* RootImageButton;
    ui::TLabel* RootImageLabel;
    ui::TButton* CarriedButton;
    ui::TButton* OkButton;
    ui::TButton* CancelButton;

    TOwnSystemDialog(ui::TApplication& owner,
                     std::function<CheckedSystem(const sorvex::SystemChoice&, bool)> check,
                     bool japanese);

    // Shows the system the install would use now, then lets the user change it: the system chosen
    // on OK, or nothing on Cancel.
    std::optional<CheckedSystem> Ask(const CheckedSystem& current);

    // What the dialog shows of a system, as Ask does after each choice.
    void Show(const CheckedSystem& system);

  private:
    void ChooseFile(bool kernel);

    std::function<CheckedSystem(const sorvex::SystemChoice&, bool)> check_;
    bool japanese_;
    CheckedSystem shown_;
};
