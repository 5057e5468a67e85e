#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The review arc of a bottleneck focus: its step, size and the drill that
// last moved it in `bottleneck_focus`, and the transfer test the arc's end
// schedules in `transfer_tests`. Each function runs on the connection it is
// given and throws the database's error unchanged; the writes need the
// writer (the caller's write, which they never commit).
namespace tarnwick::spaced_repetition_scheduler_queries {

struct ArcFocus {
    std::int64_t id = 0;
    std::int64_t arcStep = 0;
    std::int64_t arcSize = 0;
    std::optional<std::int64_t> lastAdvancedDrillSession;
};
// The newest active focus of the target, type and input source; none without
// one. Prepared per call.
std::optional<ArcFocus> activeArcFocus(Connection& db, const std::string& target, const std::string& targetType,
                                       const std::string& inputSourceId);
// Records that the drill session was seen by the focus's arc, which stays where it is.
void markDrillSessionApplied(Connection& db, std::int64_t focusId, std::int64_t drillSessionId);
// Moves the focus's arc to `arcStep`, due again at `nextDueAtMs`.
void advanceArc(Connection& db, std::int64_t focusId, std::int64_t arcStep, std::int64_t drillSessionId,
                std::int64_t nextDueAtMs);
// Ends the focus's arc at `arcStep` on its transfer test; nothing is due any more.
void endArc(Connection& db, std::int64_t focusId, std::int64_t arcStep, std::int64_t drillSessionId,
            std::int64_t transferTestId);

// The newest scheduled transfer test of the target and type, of any input source.
std::optional<std::int64_t> newestScheduledTransferTestId(Connection& db, const std::string& target,
                                                          const std::string& targetType);

}  // namespace tarnwick::spaced_repetition_scheduler_queries
