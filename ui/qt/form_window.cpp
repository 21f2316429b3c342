// The native window of one form on Qt Widgets.
#include "ui/qt/form_window.h"

#include "ui/shift_jis.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <map>

namespace ui {

namespace {

QString Shown(const AnsiString& text) {
    return QString::fromStdString(ShiftJisToUtf8(text));
}

// The system's colour in one group of the palette: a text colour in the Disabled group is the
// system's greyed one.
QColor ColorOf(SystemColor color, QPalette::ColorGroup group) {
    const QPalette system = QApplication::palette();
    return color == SystemColor::ButtonFace ? system.color(group, QPalette::Button)
                                            : system.color(group, QPalette::WindowText);
}

// Where the named face is not installed, the character set picks its stand-in, as the font
// mapper of the system the names come from does. For Shift-JIS that is the Japanese family that
// sets kana most tightly: a proportional face, as the gothic that our texts were laid out with.
// The name asked for stays first, so it wins wherever it exists.
QStringList FamiliesFor(const TFont& font) {
    static std::map<std::pair<AnsiString, FontCharset>, QStringList> known;
    auto [entry, added] = known.try_emplace({font.Name, font.Charset});
    if (!added) {
        return entry->second;
    }
    const QString name = Shown(font.Name);
    QStringList& families = entry->second;
    families.append(name);
    if (font.Charset == FontCharset::ShiftJis && !QFontDatabase::hasFamily(name)) {
        // アップインストール: small kana and the long vowel mark show proportional setting.
        const QString sample = QString::fromUtf16(u"\u30a2\u30c3\u30d7\u30a4\u30f3\u30b9\u30c8"
                                                  u"\u30fc\u30eb");
        int tightest = 0;
        QString standIn;
        for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
            QFont candidate(family);
            candidate.setPixelSize(16);
            const int width = QFontMetrics(candidate).horizontalAdvance(sample);
            if (standIn.isEmpty() || width < tightest) {
                tightest = width;
                standIn = family;
            }
        }
        if (!standIn.isEmpty()) {
            families.append(standIn);
        }
    }
    return families;
}

// Qt sizes fonts by their em, which is the character height without internal leading: what a
// negative height asks for. A positive height (the cell) is taken the same way, slightly large.
QFont FontFor(const TFont& font) {
    QFont native;
    native.setFamilies(FamiliesFor(font));
    native.setPixelSize(std::max(1, std::abs(font.Height)));
    return native;
}

// Every setter below runs only where the widget shows something else than the form asks for: Qt
// answers changes with events (a move, a resize, a repaint), and Sync runs around every wait of
// the event loop, so a pass that changed anything, even only back and forth, would wake the loop
// again at once and the window would never rest.

void ShowFont(QWidget& widget, const TFont& font) {
    const QFont wanted = FontFor(font);
    const QFont& shown = widget.font();
    if (shown.families() != wanted.families() || shown.pixelSize() != wanted.pixelSize()) {
        widget.setFont(wanted);
    }
}

struct RoleColor {
    QPalette::ColorRole Role;
    SystemColor Color;
};

// Each group takes the system colour of its own group, so that a disabled control keeps the
// system's disabled look (greyed text) while the active and inactive ones show the asked colour.
void ShowColors(QWidget& widget, std::initializer_list<RoleColor> colors) {
    QPalette palette = widget.palette();
    bool changed = false;
    for (const RoleColor& color : colors) {
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QColor wanted = ColorOf(color.Color, group);
            if (palette.color(group, color.Role) != wanted) {
                palette.setColor(group, color.Role, wanted);
                changed = true;
            }
        }
    }
    if (changed) {
        widget.setPalette(palette);
    }
}

void ShowTextColor(QWidget& widget, SystemColor color) {
    ShowColors(widget, {{QPalette::WindowText, color}, {QPalette::ButtonText, color}});
}

template <class Widget> void ShowText(Widget& widget, const AnsiString& text) {
    const QString wanted = Shown(text);
    if (widget.text() != wanted) {
        widget.setText(wanted);
    }
}

QPixmap PixmapFrom(const std::vector<unsigned char>& file) {
    QPixmap pixmap;
    pixmap.loadFromData(file.data(), static_cast<uint>(file.size()));
    return pixmap;
}

Qt::WindowFlags FlagsFor(const TForm& form) {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (form.BorderIcons.SystemMenu) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (form.BorderIcons.Minimize) {
            flags |= Qt::WindowMinimizeButtonHint;
        }
        if (form.BorderIcons.Maximize) {
            flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    return flags;
}

} // namespace

// The border, the title-bar buttons and the icon are taken from the form as it was designed.
// Graphic controls (labels, pictures, bars) are stacked in creation order; buttons lie above them
// all.
FormWindow::FormWindow(TForm& form, TApplication& application)
    : QWidget(nullptr, FlagsFor(form)), form_(form), application_(application) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    if (!form.Icon.empty()) {
        setWindowIcon(QIcon(PixmapFrom(form.Icon)));
    }
    std::vector<QPushButton*> buttons;
    for (const auto& component : form.Components()) {
        if (auto* button = dynamic_cast<TButton*>(component.get())) {
            auto* native = new QPushButton(this);
            native->setAutoDefault(false);
            native->setDefault(false);
            connect(native, &QPushButton::clicked, this, [this, button] {
                application_.DeliverClick(*button);
                Sync();
            });
            buttons.push_back(native);
            widgets_[button] = native;
        } else if (auto* label = dynamic_cast<TLabel*>(component.get())) {
            auto* native = new QLabel(this);
            native->setTextFormat(Qt::PlainText);
            native->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            widgets_[label] = native;
        } else if (auto* image = dynamic_cast<TImage*>(component.get())) {
            auto* native = new QLabel(this);
            native->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            native->setScaledContents(false);
            widgets_[image] = native;
        } else if (auto* bar = dynamic_cast<TProgressBar*>(component.get())) {
            widgets_[bar] = new QProgressBar(this);
        } else if (auto* timer = dynamic_cast<TTimer*>(component.get())) {
            auto* native = new QTimer(this);
            connect(native, &QTimer::timeout, this, [this, timer] {
                application_.DeliverTimer(*timer);
                Sync();
            });
            timers_[timer] = native;
        }
    }
    for (QPushButton* button : buttons) {
        button->raise();
    }
    Sync();
}

void FormWindow::Sync() {
    const QString title = Shown(form_.Caption);
    if (windowTitle() != title) {
        setWindowTitle(title);
    }
    const QSize size(form_.ClientWidth, form_.ClientHeight);
    if (form_.BorderStyle == TBorderStyle::Single) {
        if (minimumSize() != size || maximumSize() != size || this->size() != size) {
            setFixedSize(size);
        }
    } else if (this->size() != size) {
        resize(size);
    }
    const QPoint place(form_.Left, form_.Top);
    if (!isVisible() && pos() != place) {
        move(place);
    }
    ShowColors(*this, {{QPalette::Window, form_.Color},
                       {QPalette::WindowText, form_.Font.Color},
                       {QPalette::ButtonText, form_.Font.Color}});
    ShowFont(*this, form_.Font);

    for (const auto& component : form_.Components()) {
        if (auto* control = dynamic_cast<const TControl*>(component.get())) {
            SyncControl(*control, *widgets_.at(control));
        } else if (auto* timer = dynamic_cast<const TTimer*>(component.get())) {
            SyncTimer(*timer, *timers_.at(timer));
        }
    }
    SyncTabOrder();
}

// The text and the font come before the place, as an auto-sized label takes the size of its text.
void FormWindow::SyncControl(const TControl& control, QWidget& widget) {
    const TFont& font = form_.FontOf(control);
    ShowFont(widget, font);
    ShowTextColor(widget, font.Color);
    if (widget.isEnabledTo(this) != control.Enabled) {
        widget.setEnabled(control.Enabled);
    }
    QRect place(control.Left, control.Top, control.Width, control.Height);
    if (auto* button = dynamic_cast<const TButton*>(&control)) {
        ShowText(static_cast<QPushButton&>(widget), button->Caption);
    } else if (auto* label = dynamic_cast<const TLabel*>(&control)) {
        auto& native = static_cast<QLabel&>(widget);
        if (native.wordWrap() != label->WordWrap) {
            native.setWordWrap(label->WordWrap);
        }
        ShowText(native, label->Caption);
        if (label->AutoSize && label->WordWrap) {
            place.setHeight(native.heightForWidth(label->Width));
        } else if (label->AutoSize) {
            place.setSize(native.sizeHint());
        }
    } else if (auto* bar = dynamic_cast<const TProgressBar*>(&control)) {
        auto& native = static_cast<QProgressBar&>(widget);
        if (native.minimum() != bar->Min || native.maximum() != bar->Max) {
            native.setRange(bar->Min, bar->Max);
        }
        if (native.value() != bar->Position) {
            native.setValue(bar->Position);
        }
        const QString name = Shown(bar->AccessibleName);
        if (native.accessibleName() != name) {
            native.setAccessibleName(name);
        }
    } else if (auto* image = dynamic_cast<const TImage*>(&control)) {
        auto& shown = shownPictures_[image];
        if (shown != image->Picture) {
            shown = image->Picture;
            static_cast<QLabel&>(widget).setPixmap(PixmapFrom(shown));
        }
    }
    if (widget.geometry() != place) {
        widget.setGeometry(place);
    }
    if (widget.isVisibleTo(this) != control.Visible) {
        widget.setVisible(control.Visible);
    }
}

void FormWindow::SyncTimer(const TTimer& timer, QTimer& native) {
    const bool running = timer.Enabled && timer.Interval > 0 && timer.OnTimer;
    if (running && (!native.isActive() || native.interval() != timer.Interval)) {
        native.start(timer.Interval);
    } else if (!running && native.isActive()) {
        native.stop();
    }
}

void FormWindow::SyncTabOrder() {
    std::vector<const TButton*> buttons;
    for (const auto& component : form_.Components()) {
        if (auto* button = dynamic_cast<const TButton*>(component.get())) {
            buttons.push_back(button);
        }
    }
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](const TButton* a, const TButton* b) { return a->TabOrder < b->TabOrder; });
    for (std::size_t i = 1; i < buttons.size(); ++i) {
        QWidget* before = widgets_.at(buttons[i - 1]);
        QWidget* after = widgets_.at(buttons[i]);
        if (before->nextInFocusChain() != after) {
            setTabOrder(before, after);
        }
    }
}

void FormWindow::CloseNatively() {
    closing_ = true;
    close();
}

QWidget* FormWindow::WidgetOf(const TComponent& component) const {
    const auto found = widgets_.find(&component);
    return found == widgets_.end() ? nullptr : found->second;
}

// The title bar's close button asks the form, which may refuse; the window closes natively
// only once the application has ended.
void FormWindow::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    event->ignore();
    application_.DeliverCloseRequest(form_);
    Sync();
}

} // namespace ui
