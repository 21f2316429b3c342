// A window of the layer: closing and the font a control shows.
#include "ui/form.h"

#include "ui/application.h"

namespace ui {

// Decides what closing a form means and runs it modally. Close only sets state, which the loops in
// TApplication see once the handler has returned.
TForm::TForm(TApplication& owner, std::string name) : TComponent(std::move(name)), owner_(owner) {}

void TForm::Close() {
    bool canClose = true;
    if (OnCloseQuery) {
        OnCloseQuery(this, canClose);
    }
    if (!canClose) {
        return;
    }
    if (owner_.MainForm() == this) {
        owner_.Terminate();
    } else if (shownModally_) {
        ModalResult = TModalResult::Cancel;
    }
}

TModalResult TForm::ShowModal() {
    // Reset first, since a result kept from an earlier showing would end the loop at once.
    ModalResult = TModalResult::None;
    shownModally_ = true;
    owner_.ServeModally(*this);
    shownModally_ = false;
    return ModalResult;
}

const TFont& TForm::FontOf(const TControl& control) const {
    return control.ParentFont ? Font : control.Font;
}

} // namespace ui
