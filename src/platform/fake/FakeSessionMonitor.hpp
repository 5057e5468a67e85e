#pragma once

#include <atomic>

#include "platform/SessionMonitor.hpp"

namespace tarnwick {

class FakeSessionMonitor final : public SessionMonitor {
public:
    bool isLocked() const override { return locked_.load(); }

    void setLocked(bool locked) {
        if (locked_.exchange(locked) != locked) lockChanged.emit(locked);
    }
    void sleep() { willSleep.emit(); }
    void wake() { didWake.emit(); }

private:
    std::atomic<bool> locked_{false};
};

}  // namespace tarnwick
