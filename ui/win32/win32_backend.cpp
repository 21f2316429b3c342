// The window layer's backend on Win32.
#include "ui/win32/win32_backend.h"

#include "ui/win32/native_form.h"
#include "ui/win32/wide_text.h"

#include <commctrl.h>
#include <commdlg.h>

namespace ui {

Win32Backend::Win32Backend() = default;

Win32Backend::~Win32Backend() = default;

void* Win32Backend::WindowOf(const TForm& form) const {
    const auto found = forms_.find(&form);
    return found == forms_.end() ? nullptr : found->second->Window();
}

void* Win32Backend::WindowOf(const TForm& form, const TComponent& control) const {
    const auto found = forms_.find(&form);
    return found == forms_.end() ? nullptr : found->second->WindowOf(control);
}

// Registers the common controls' window classes, so that a program whose manifest asks for their
// current version gets buttons in the system's current look, and the progress bar's class.
void Win32Backend::Initialize(TApplication& application) {
    application_ = &application;
    INITCOMMONCONTROLSEX classes{};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS;
    InitCommonControlsEx(&classes);
}

void Win32Backend::AddForm(TForm& form) {
    forms_[&form] = std::make_unique<NativeForm>(form, *application_);
}

void Win32Backend::RemoveForm(TForm& form) {
    forms_.erase(&form);
}

void Win32Backend::ShowForm(TForm& form) {
    forms_.at(&form)->Show();
}

void Win32Backend::HideForm(TForm& form) {
    forms_.at(&form)->CloseNatively();
}

void Win32Backend::ShowModalForm(TForm& form) {
    EnableOthers(form, false);
    forms_.at(&form)->Show();
}

// The others take input again before the modal window goes, so that the system activates one of
// them and not another program's window.
void Win32Backend::EndModalForm(TForm& form) {
    EnableOthers(form, true);
    ShowWindow(forms_.at(&form)->Window(), SW_HIDE);
}

void Win32Backend::EnableOthers(const TForm& modal, bool enable) {
    for (const auto& [form, native] : forms_) {
        if (form != &modal) {
            EnableWindow(native->Window(), enable ? TRUE : FALSE);
        }
    }
}

// The state may change between two calls as well as inside the queue, so both ends look again.
void Win32Backend::HandleMessage() {
    SyncAll();
    std::vector<HANDLE> handles;
    for (const auto& [handle, onSignalled] : watched_) {
        handles.push_back(handle);
    }
    MsgWaitForMultipleObjectsEx(static_cast<DWORD>(handles.size()), handles.data(), INFINITE,
                                QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    ProcessMessages();
}

void Win32Backend::ProcessMessages() {
    SyncAll();
    for (const auto& [handle, onSignalled] : watched_) {
        if (WaitForSingleObject(handle, 0) == WAIT_OBJECT_0) {
            onSignalled();
        }
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!HandledAsKeyboardNavigation(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    SyncAll();
}

void Win32Backend::ShowMessageBox(const ShownMessage& box) {
    SyncAll();
    HWND owner = static_cast<HWND>(TopWindow());
    const UINT icon = box.Kind == MessageKind::Error ? MB_ICONERROR : 0;
    MessageBoxW(owner, WideFromCodePage932(box.Text).c_str(),
                WideFromCodePage932(box.Title).c_str(), MB_OK | icon);
}

std::optional<std::string> Win32Backend::AskForFile(const FileRequest& request) {
    SyncAll();
    const std::wstring title = WideFromCodePage932(request.Title);
    std::wstring path(32768, L'\0');
    OPENFILENAMEW question{};
    question.lStructSize = sizeof question;
    question.hwndOwner = static_cast<HWND>(TopWindow());
    question.lpstrFile = path.data();
    question.nMaxFile = static_cast<DWORD>(path.size());
    question.lpstrTitle = title.c_str();
    question.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    const bool chosen = GetOpenFileNameW(&question) != 0;
    SyncAll();
    if (!chosen) {
        return std::nullopt;
    }
    path.resize(path.find(L'\0'));
    const int length = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}

void* Win32Backend::TopWindow() const {
    HWND top = nullptr;
    for (const auto& [form, native] : forms_) {
        if (IsWindowVisible(native->Window()) && IsWindowEnabled(native->Window())) {
            top = native->Window();
        }
    }
    return top;
}

AnsiString Win32Backend::ExeName() const {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? AnsiString() : AnsiString(path, length);
}

// Access keys (Alt with the underlined letter) and Tab between the buttons work in a form as in a
// dialog box. No button is the form's default, so Enter and Escape press none.
bool Win32Backend::HandledAsKeyboardNavigation(MSG& message) const {
    HWND root = message.hwnd == nullptr ? nullptr : GetAncestor(message.hwnd, GA_ROOT);
    for (const auto& [form, native] : forms_) {
        if (native->Window() == root) {
            return IsDialogMessageW(root, &message) != 0;
        }
    }
    return false;
}

void Win32Backend::WatchHandle(std::intptr_t handle, std::function<void()> onSignalled) {
    watched_.emplace_back(reinterpret_cast<HANDLE>(handle), std::move(onSignalled));
}

void Win32Backend::SyncAll() {
    for (const auto& [form, native] : forms_) {
        native->Sync();
    }
}

} // namespace ui
