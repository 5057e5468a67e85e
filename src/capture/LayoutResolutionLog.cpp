#include "capture/LayoutResolutionLog.hpp"

#include <utility>

#include "shared/MonotonicClock.hpp"

namespace tarnwick {

LayoutResolutionLog& LayoutResolutionLog::shared() {
    static LayoutResolutionLog log;
    return log;
}

void LayoutResolutionLog::recordObservation(const std::string& inputSourceId) {
    if (inputSourceId.empty()) return;
    const std::int64_t now = currentTimeMs();
    queue_.async([this, inputSourceId, now] {
        Entry& e = pending_[inputSourceId];
        if (e.count == 0) e.firstSeenMs = now;
        e.lastSeenMs = now;
        ++e.count;
    });
}

void LayoutResolutionLog::markResolved(const std::string& inputSourceId) {
    if (inputSourceId.empty()) return;
    const std::int64_t now = currentTimeMs();
    queue_.async([this, inputSourceId, now] { pending_[inputSourceId].resolvedAtMs = now; });
}

std::map<std::string, LayoutResolutionLog::Entry> LayoutResolutionLog::takePending() {
    return queue_.sync([this] { return std::exchange(pending_, {}); });
}

}  // namespace tarnwick
