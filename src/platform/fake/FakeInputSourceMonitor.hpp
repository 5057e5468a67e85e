#pragma once

#include <mutex>

#include "platform/InputSourceMonitor.hpp"
#include "platform/fake/FakeKeyboardLayout.hpp"

namespace tarnwick {

// Starts on the US layout with `FakeKeyboardLayout::usQwerty`.
class FakeInputSourceMonitor final : public InputSourceMonitor {
public:
    FakeInputSourceMonitor() { current_.layout = FakeKeyboardLayout::usQwerty(); }

    InputSourceInfo current() const override {
        std::lock_guard lock(mutex_);
        return current_;
    }
    // Switches the input source and emits `changed` on the calling thread when it differs.
    void select(InputSourceInfo info) {
        {
            std::lock_guard lock(mutex_);
            if (current_.sameSource(info)) return;
            current_ = info;
        }
        changed.emit(info);
    }

private:
    mutable std::mutex mutex_;
    InputSourceInfo current_;
};

}  // namespace tarnwick
