#pragma once

#include <mutex>

#include "platform/SecureInputMonitor.hpp"

namespace tarnwick {

class FakeSecureInputMonitor final : public SecureInputMonitor {
public:
    SecureInputState state() const override {
        std::lock_guard lock(mutex_);
        return state_;
    }
    void set(SecureInputState state) {
        {
            std::lock_guard lock(mutex_);
            if (state_ == state) return;
            state_ = state;
        }
        changed.emit(state);
    }

private:
    mutable std::mutex mutex_;
    SecureInputState state_;
};

}  // namespace tarnwick
