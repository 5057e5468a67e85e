#pragma once

#include <functional>
#include <string>

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace tarnwick {

// What the help on capture's permission reads and does: why capture cannot
// run (empty when it can), the one request that switches the desktop's
// accessibility bus on, and what the user needs to know once access came on
// (the programs to restart; empty: nothing). `grantedNote` may block: it is
// asked on a thread of its own.
struct CapturePermissionHelp {
    std::function<std::string()> problem;
    std::function<void()> requestAccess;
    std::function<std::string()> grantedNote;
};

// The program's own help on capture's permission, in place of a settings pane
// the desktop does not have: capture needs an X11 session and the
// accessibility bus; it shows why capture cannot run now and offers a button
// that switches the bus on (the click is the user's consent).
class AccessibilityHelpWindow final : public QWidget {
    Q_OBJECT
public:
    explicit AccessibilityHelpWindow(CapturePermissionHelp help, QWidget* parent = nullptr);
    QPushButton* turnOnButton() const { return turnOn_; }
    QString reasonText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void findGrantedNote();

    CapturePermissionHelp help_;
    bool hadProblem_ = false;  // access was missing while the help was open
    QString grantedNote_;
    QLabel* reason_;
    QPushButton* turnOn_;
    QTimer* recheck_;
};

// Set once by the composition root, before anything opens the help.
void setCapturePermissionHelp(CapturePermissionHelp help);
// Opens (or raises) the help on capture's permission. Main thread.
void openAccessibilitySettings();
// The open help window, if any (for tests).
AccessibilityHelpWindow* accessibilityHelpWindow();

}  // namespace tarnwick
