#pragma once

#include <functional>

#include <QObject>

class QApplication;

namespace tarnwick {

// Ctrl+Q quits while a modal dialog is up (an alert, a passphrase sheet, a
// file dialog), as it does from the window: Qt holds back the window's quit
// shortcut while a dialog is modal over it.
class QuitShortcutOverDialogs : public QObject {
public:
    // `requestQuit` is the program's quit path; `app` outlives this.
    QuitShortcutOverDialogs(QApplication& app, std::function<void()> requestQuit);
    ~QuitShortcutOverDialogs() override;
    QuitShortcutOverDialogs(const QuitShortcutOverDialogs&) = delete;
    QuitShortcutOverDialogs& operator=(const QuitShortcutOverDialogs&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QApplication& app_;
    std::function<void()> requestQuit_;
};

}  // namespace tarnwick
