#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the overview projection reads beside the projection's own tables.
// Each runs inside the caller's transaction and throws the database's error
// unchanged.
namespace tarnwick {
class Connection;
}

namespace tarnwick::overview_projection_engine_queries {

// `visit` for each learned word (learned_at set) in word order; a word stored
// other than as text reads as "". The word is valid during the call. Prepared
// for each call.
void forEachLearnedWord(Connection& db, const std::function<void(std::string_view word)>& visit);

// The bundle ids of the excluded applications, ascending.
std::vector<std::string> excludedBundleIds(Connection& db);

}  // namespace tarnwick::overview_projection_engine_queries
