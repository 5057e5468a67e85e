#pragma once

#include <functional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/KeyReleaseMonitor.hpp"

namespace tarnwick {

// Key releases in the program's own windows, seen by an application-wide
// event filter that passes every event on unchanged. Auto-repeat releases are
// not passed: a held key is one release. Main thread only.
class QtKeyReleaseMonitor final : public QObject, public KeyReleaseMonitor {
    Q_OBJECT
public:
    QtKeyReleaseMonitor() = default;
    ~QtKeyReleaseMonitor() override;

    void install(std::function<void(const std::string& text)> onRelease) override;
    void remove() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const std::string&)> onRelease_;
    const QEvent* lastEvent_ = nullptr;  // the release last passed on, to skip its propagation
    quint64 lastTimestamp_ = 0;
    QPointer<QWidget> lastReceiver_;
};

}  // namespace tarnwick
