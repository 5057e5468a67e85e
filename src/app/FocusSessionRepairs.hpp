#pragma once

#include <cstdint>
#include <exception>

namespace tarnwick {

class DatabaseManager;

// One-time repairs of stored focus sessions, run after the database opens.
// Each holds a counted operation for its write, so shutdown waits for it, and
// records its marker in the same transaction: a failed run repeats next launch.
struct FocusSessionRepairs {
    static constexpr const char* kCleanupMarker = "focus_session_cleanup_v2_applied";
    static constexpr const char* kAverageWPMMarker = "focus_session_avg_wpm_unified_v1_applied";

    // Deletes sessions left open for more than ten minutes by an earlier run.
    // Returns the rows deleted (0 once done); throws the database's error.
    static std::int64_t cleanupStaleFocusSessions(DatabaseManager& database);
    // The same, logging its outcome instead of throwing.
    static void runStaleFocusSessionCleanup(DatabaseManager& database);

    struct AverageWPMResult {
        std::int64_t finalizedCount = 0;
        std::int64_t updatedCount = 0;
        bool operator==(const AverageWPMResult&) const = default;
    };
    // Recomputes every closed session's average speed from the bursts that
    // started within it, weighted by characters. Throws the database's error.
    static AverageWPMResult unifyFocusSessionAverageWPM(DatabaseManager& database);
    // Logs the outcome of the repair above.
    static void logAverageWPMOutcome(const AverageWPMResult& result);
    static void logAverageWPMFailure(std::exception_ptr error);
};

}  // namespace tarnwick
