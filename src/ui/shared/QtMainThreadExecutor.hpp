#pragma once

#include <QObject>

#include "shared/MainThreadExecutor.hpp"

namespace tarnwick {

// Posts engine work to the Qt event loop of the GUI thread.
class QtMainThreadExecutor final : public QObject, public MainThreadExecutor {
    Q_OBJECT
public:
    // Create on the GUI thread, after the QApplication.
    QtMainThreadExecutor();

    void post(std::function<void()> work) override;
    bool isMainThread() const override;
};

}  // namespace tarnwick
