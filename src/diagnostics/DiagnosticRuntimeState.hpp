#pragma once

#include <optional>
#include <string>

#include "vocabulary/CaptureStatus.hpp"

namespace tarnwick {

// What the diagnostic report needs of the observable capture objects. The
// caller fills it on the main thread, where those objects live, before the
// report is built off it.
struct DiagnosticRuntimeState {
    // The input-source manager's current layout id; empty when there is none.
    std::string currentLayoutID;
    // The capture coordinator's live status; none when there is no coordinator.
    std::optional<CaptureStatus> captureStatus;
};

}  // namespace tarnwick
