#pragma once

#include <cstdint>

// The one-time repairs' statements over focus_sessions. Each runs inside the
// caller's write and throws the database's error unchanged.
namespace tarnwick {
class Connection;
}

namespace tarnwick::focus_session_repairs_queries {

// Deletes the sessions without an end that started more than ten minutes
// before now (the database's clock); how many it deleted.
std::int64_t deleteStaleOpenSessions(Connection& db);

// The sessions with an end.
std::int64_t closedSessionCount(Connection& db);
// Sets each closed session's avg_wpm to the character-weighted mean speed of
// the bursts that started within it (NULL without characters); how many
// sessions it updated.
std::int64_t recomputeClosedSessionAverageWPM(Connection& db);

}  // namespace tarnwick::focus_session_repairs_queries
