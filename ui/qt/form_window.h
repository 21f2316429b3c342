// The native window of one form: a QWidget with a widget for each control, kept in step with the
// form's state by Sync, and feeding clicks, timer ticks and close requests back to the layer.
#pragma once

#include "ui/application.h"

#include <QWidget>
#include <map>
#include <vector>

class QTimer;

namespace ui {

class FormWindow : public QWidget {
  public:
    FormWindow(TForm& form, TApplication& application);

    // Mirrors every state of the form and its controls into the native widgets, touching only
    // those that show something else, so that a pass over an unchanged form leaves Qt idle.
    void Sync();
    // The application has ended: the window may really close now.
    void CloseNatively();
    QWidget* WidgetOf(const TComponent& component) const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void SyncControl(const TControl& control, QWidget& widget);
    void SyncTimer(const TTimer& timer, QTimer& native);
    void SyncTabOrder();

    TForm& form_;
    TApplication& application_;
    std::map<const TComponent*, QWidget*> widgets_;
    std::map<const TTimer*, QTimer*> timers_;
    std::map<const TImage*, std::vector<unsigned char>> shownPictures_;
    bool closing_ = false;
};

} // namespace ui
