#pragma once

#include <optional>
#include <string>
#include <vector>

#include "insights/InsightType.hpp"

namespace tarnwick {

class DatabaseManager;

// The learner read model: what the coaching detectors read of the recorded
// insight observations. Reads never throw: without a running database, or
// when a read fails, they answer none or an empty list.
class UserTypingModel {
public:
    static constexpr std::int64_t kSignalHistoryWindowMs = 604'800'000;  // seven days

    // The signal of the newest observation of `type` about `target`.
    std::optional<double> latestSignal(InsightType type, const std::string& target, DatabaseManager* database) const;
    // The signals of such observations of the last seven days, newest first.
    std::vector<double> signalHistory(InsightType type, const std::string& target, DatabaseManager* database) const;
};

}  // namespace tarnwick
