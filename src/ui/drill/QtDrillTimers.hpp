#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "drills/DrillEngine.hpp"

namespace tarnwick {

// Qt timers for the drill engines, owned by the widget that runs them.
class QtDrillTimers final : public DrillTimerScheduler {
public:
    explicit QtDrillTimers(QObject* owner) : owner_(owner) {}
    std::shared_ptr<void> schedule(double seconds, bool repeating, std::function<void()> fire) override;

private:
    QObject* owner_;
};

}  // namespace tarnwick
