#pragma once

#include <cstdint>
#include <string>

// The Overview tab's reads of what it watches for change and of the up-next
// plan's session. Each runs inside the caller's read and throws the
// database's error unchanged.
namespace tarnwick {
class Connection;
}

namespace tarnwick::overview_store_queries {

// The sum of the seven maxima the watermark watches: the newest daily stat,
// burst, word, curriculum session and step, and the newest completions of
// sessions and steps.
std::int64_t refreshWatermark(Connection& db);

// Whether the newest curriculum session of `inputSourceId` (or of none) has
// a completion time and steps; false without a session.
bool isNewestSessionComplete(Connection& db, const std::string& inputSourceId);

}  // namespace tarnwick::overview_store_queries
