#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace tarnwick {

// The application-wide key monitor of an onboarding screen, while installed:
// every key press goes to the screen and nowhere else (no view, menu item or
// shortcut sees it), except the quit shortcut; key releases are reported and
// passed on.
class OnboardingKeyMonitor final : public QObject {
    Q_OBJECT
public:
    struct KeyDown {
        bool isReturn = false;  // Return or keypad Enter
        bool isEscape = false;
        bool isAutoRepeat = false;
        QString text;
    };
    struct Handlers {
        std::function<void(const KeyDown&)> keyDown;
        std::function<void(const QString&)> keyUp;  // the released key's text
    };

    explicit OnboardingKeyMonitor(Handlers handlers, QObject* parent = nullptr);
    ~OnboardingKeyMonitor() override;
    void install();
    void remove();
    bool isInstalled() const { return installed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handlers handlers_;
    bool installed_ = false;
};

}  // namespace tarnwick
