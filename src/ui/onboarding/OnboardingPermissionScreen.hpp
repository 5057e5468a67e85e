#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include "ui/onboarding/OnboardingKeyMonitor.hpp"

namespace tarnwick {

class OnboardingButton;

// The second onboarding screen: asks for the access capture needs and waits
// until it is there. Only "Grant Access" (or Return) asks the desktop to
// switch its accessibility support on; the screen never moves on by itself:
// once access is granted, "Continue" (or Return) runs `onGranted`.
class OnboardingPermissionScreen final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::function<void(const std::string&)> playKeyDown;
        // Whether capture may run; only reads, never asks.
        std::function<bool()> isTrusted;
        // The user's request: records the consent and asks the desktop to
        // switch its accessibility bus on. Returns at once.
        std::function<void()> requestAccess;
        // Why access cannot come on by a request at all (no X11 session, no
        // key input extension); empty when a request can work.
        std::function<std::string()> blockedReason;
        // The program's help on capture's permission.
        std::function<void()> openAccessibilitySettings;
        // Shown once access is granted: what makes the programs already open
        // recorded (a restart); empty when nothing needs doing. May block: it
        // is asked on a thread of its own.
        std::function<std::string()> restartNote;
        // Which programs are never recorded in this session, said before the
        // user meets them; empty when none. Asked once; does not block.
        std::function<std::string()> unrecordedNote;
    };
    enum class State { asking, waiting, granted };

    OnboardingPermissionScreen(Services services, std::function<void()> onGranted, QWidget* parent = nullptr);
    ~OnboardingPermissionScreen() override;

    State state() const;
    bool isGranted() const { return isGranted_; }
    bool hasClickedGrant() const { return hasClickedGrant_; }
    bool isPolling() const { return poll_.isActive(); }
    bool isMonitoringKeys() const { return keys_.isInstalled(); }
    OnboardingButton* button() const { return button_; }

    void handleKeyDown(const OnboardingKeyMonitor::KeyDown& key);
    void grantAccess();
    void checkTrust();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void pressButton();
    void updateButton();
    void findRestartNote();
    double entrance(double delaySeconds) const;  // 0..1 of an element's entrance

    Services services_;
    std::function<void()> onGranted_;
    bool appeared_ = false;
    bool isGranted_ = false;
    bool hasClickedGrant_ = false;
    QString restartNote_;  // once access is granted and the note was found
    QString unrecordedNote_;
    QElapsedTimer appearedAt_;
    QTimer frames_;  // repaints while an entrance or the waiting spinner runs
    QTimer poll_;    // the trust check every second after a request
    OnboardingButton* button_ = nullptr;
    OnboardingKeyMonitor keys_;
};

}  // namespace tarnwick
