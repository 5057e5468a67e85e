#pragma once

#include <cstdint>
#include <optional>

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The figures a focus session is closed with, read from the typing of its
// span. Each read runs one cached statement on the connection it is given and
// throws the database's error unchanged.
namespace tarnwick::focus_session_writer_queries {

// The character-weighted speed of the bursts started from `startMs` to
// `endMs` (both included); none without characters.
std::optional<double> averageBurstWpm(Connection& db, std::int64_t startMs, std::int64_t endMs);
// The user's own passive words typed from `startMs` to `endMs` (both included).
std::int64_t passiveWordCount(Connection& db, std::int64_t startMs, std::int64_t endMs);
// The percentage of those words typed without a correction; none without words.
std::optional<double> passiveCleanWordPercent(Connection& db, std::int64_t startMs, std::int64_t endMs);

}  // namespace tarnwick::focus_session_writer_queries
