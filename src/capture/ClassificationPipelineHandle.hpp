#pragma once

#include <functional>

#include "shared/UUID.hpp"
#include "vocabulary/WordCommit.hpp"

namespace tarnwick {

// The way into the classification pipeline from capture. Both callbacks may be
// called from any thread and never block: they only schedule work.
struct ClassificationPipelineHandle {
    std::function<void(WordCommit)> enqueue;
    // Asks the pipeline to finish every word it still holds for the session.
    std::function<void(UUID)> flushSession;
};

}  // namespace tarnwick
