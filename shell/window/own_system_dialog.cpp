// The dialog of "Use my own system...".
#include "shell/window/own_system_dialog.h"

#include "shell/texts/texts.h"
#include "shell/window/fonts.h"

namespace {

// A summary's second line is a SHA-256 of 64 digits; the labels are wide enough for it whole.
constexpr int LabelWidth = 568;

} // namespace

// Only builds the controls: both system labels stay blank until Ask calls Show. The check passed
// in runs once for each file the user picks, not when OK is clicked.
TOwnSystemDialog::TOwnSystemDialog(
    ui::TApplication& owner, std::function<CheckedSystem(const sorvex::SystemChoice&, bool)> check,
    bool japanese)
    : TForm(owner, "OwnSystemDialog"), check_(std::move(check)), japanese_(japanese) {
    const WindowTexts& texts = TextsFor(japanese);
    Caption = texts.OwnSystemCaption;
    Left = 160;
    Top = 140;
    ClientWidth = 600;
    ClientHeight = 288;
    BorderStyle = ui::TBorderStyle::Single;
    BorderIcons = {.SystemMenu = true, .Minimize = false, .Maximize = false};
    Font = WindowFont();

    const auto button = [this](const char* name, const char* caption, int tabOrder) {
        ui::TButton* made = Create<ui::TButton>(name);
        made->Caption = caption;
        made->TabOrder = tabOrder;
        return made;
    };
    const auto label = [this](const char* name) {
        ui::TLabel* made = Create<ui::TLabel>(name);
        made->WordWrap = true;
        return made;
    };
    KernelButton = button("KernelButton", texts.KernelButton, 0);
    KernelButton->SetBounds(16, 16, 180, 25);
    KernelButton->OnClick = [this](ui::TObject*) { ChooseFile(true); };
    KernelLabel = label("KernelLabel");
    // 16 + 568 = 584 leaves the same 16-pixel margin on the right of the 600-pixel client width,
    // and the next button at 132 leaves 84 pixels below the label's top for wrapped lines.
    KernelLabel->SetBounds(16, 48, LabelWidth, 16);

    RootImageButton = button("RootImageButton", texts.RootImageButton, 1);
    RootImageButton->SetBounds(16, 132, 180, 25);
    RootImageButton->OnClick = [this](ui::TObject*) { ChooseFile(false); };
    RootImageLabel = label("RootImageLabel");
    RootImageLabel->SetBounds(16, 164, LabelWidth, 16);

    CarriedButton = button("CarriedButton", texts.CarriedButton, 2);
    CarriedButton->SetBounds(16, 252, 200, 25);
    // An empty system carries no payloads, which the install sequence takes to mean the carried
    // ones, so nothing has to be checked here.
    CarriedButton->OnClick = [this](ui::TObject*) { Show({}); };
    OkButton = button("OkButton", texts.OkButton, 3);
    OkButton->SetBounds(400, 252, 89, 25);
    // A refused system can be confirmed too: Ask returns it with its Refusal, and the window then
    // says why and keeps Next disabled.
    OkButton->OnClick = [this](ui::TObject*) { ModalResult = ui::TModalResult::Ok; };
    CancelButton = button("CancelButton", texts.CancelButton, 4);
    CancelButton->SetBounds(495, 252, 89, 25);
    CancelButton->OnClick = [this](ui::TObject*) { ModalResult = ui::TModalResult::Cancel; };
}

std::optional<CheckedSystem> TOwnSystemDialog::Ask(const CheckedSystem& current) {
    // Replaces whatever an earlier call left in shown_, so choices dropped with Cancel do not come
    // back when the dialog is opened again.
    Show(current);
    if (ShowModal() != ui::TModalResult::Ok) {
        return std::nullopt;
    }
    return shown_;
}

void TOwnSystemDialog::Show(const CheckedSystem& system) {
    const WindowTexts& texts = TextsFor(japanese_);
    // Set together with the labels, so what OK returns and what the next file choice builds on is
    // the system on display.
    shown_ = system;
    KernelLabel->Caption = system.KernelText.empty() ? texts.CarriedKernel : system.KernelText;
    // No text means no root image was chosen, which leaves two cases: the existing root filesystem
    // is kept, or the carried image is used.
    RootImageLabel->Caption = !system.RootImageText.empty()      ? system.RootImageText
                              : system.Choice.KeepRootFilesystem ? texts.RootFilesystemKept
                                                                 : texts.CarriedRootImage;
}

// A hash or an insistence given with the file it replaces was about that file: the new one is
// checked on its own.
void TOwnSystemDialog::ChooseFile(bool kernel) {
    const WindowTexts& texts = TextsFor(japanese_);
    const std::optional<std::string> path =
        ui::Application->AskForFile({kernel ? texts.ChooseKernel : texts.ChooseRootImage});
    if (!path) {
        return;
    }
    // Starts from the choice on display, so the other file stays: with a kernel picked first and a
    // root image second, the check gets both paths.
    sorvex::SystemChoice choice = shown_.Choice;
    if (kernel) {
        choice.KernelPath = *path;
        choice.KernelSha256.clear();
        choice.ForceKernel = false;
    } else {
        choice.RootImagePath = *path;
        choice.RootImageSha256.clear();
        choice.KeepRootFilesystem = false;
    }
    Show(check_(choice, japanese_));
}
