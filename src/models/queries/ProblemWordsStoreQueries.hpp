#pragma once

#include <cstdint>

// The Problem Words tab's read of what it watches for change.
namespace tarnwick {
class Connection;
}

namespace tarnwick::problem_words_store_queries {

// MAX(rowid) of word_events plus that of drill_attributions. Throws the first
// failing statement's error.
std::int64_t changeToken(Connection& db);

}  // namespace tarnwick::problem_words_store_queries
