#pragma once

#include <cstdint>

namespace tarnwick {
class Connection;
}

// Counts on the partial index of the corrected passive words the pipeline
// has not stamped (`unclassified_words_index`): the repair sweep's backlog,
// which the kept results of the tabs are keyed on. Each runs on the
// connection it is given, cached, and throws the database's error unchanged.
namespace tarnwick::unclassified_words_queries {

// Whether the database holds the index (the sweep builds it on its first run).
bool indexExists(Connection& db);
// The words on the index, quarantined or not: call only where it exists.
std::int64_t count(Connection& db);
// Those from `sinceMs` on, each branch a range of the index: call only where it exists.
std::int64_t countSince(Connection& db, std::int64_t sinceMs);
// Those from `startMs` until before `endMs`, as `countSince`.
std::int64_t countBetween(Connection& db, std::int64_t startMs, std::int64_t endMs);

}  // namespace tarnwick::unclassified_words_queries
