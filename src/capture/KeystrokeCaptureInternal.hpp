#pragma once

// Shared by the files that implement KeystrokeCapture.

#include <limits>
#include <memory>

#include "capture/KeystrokeCapture.hpp"
#include "shared/MainThreadExecutor.hpp"

namespace tarnwick {

// The refresh time of a decision that never was or was invalidated.
inline constexpr double kDistantPast = -std::numeric_limits<double>::max();

template <typename F>
void KeystrokeCapture::postToMain(F work) {
    deps_.mainThread->post([weak = weak_from_this(), work = std::move(work)]() mutable {
        if (auto self = weak.lock()) work(*self);
    });
}

}  // namespace tarnwick
