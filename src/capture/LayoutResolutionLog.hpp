#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "shared/SerialQueue.hpp"

namespace tarnwick {

// Which input-source ids were seen and which of them resolved to a layout,
// counted in memory on the log's own queue until the next flush writes them
// to the layout resolution table.
class LayoutResolutionLog {
public:
    struct Entry {
        std::int64_t firstSeenMs = 0;
        std::int64_t lastSeenMs = 0;
        std::int64_t count = 0;
        std::optional<std::int64_t> resolvedAtMs;
        bool operator==(const Entry&) const = default;
    };

    static LayoutResolutionLog& shared();

    // Empty ids are ignored; never fail towards the caller.
    void recordObservation(const std::string& inputSourceId);
    void markResolved(const std::string& inputSourceId);
    // What was counted since the last call, for the flush.
    std::map<std::string, Entry> takePending();

private:
    SerialQueue queue_{"Tarnwick.LayoutResolutionLog"};
    std::map<std::string, Entry> pending_;  // queue only
};

}  // namespace tarnwick
