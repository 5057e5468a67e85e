#pragma once

#include <cstdint>

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The keyboard tab's change tokens (`models/ChangeToken.hpp`) and the repair
// sweep's backlog its kept key reasons are keyed on. Each runs on the
// connection it is given, cached, and throws the database's error unchanged.
namespace tarnwick::keyboard_queries {

// Moves with the rows of the key statistics, their days, the pairs and the
// trigrams. Four statements.
std::int64_t keyStatsChangeToken(Connection& db);
// Moves with those rows and the rows of the finger statistics, the daily
// statistics and the words. Seven statements.
std::int64_t keyReasonsChangeToken(Connection& db);

// Whether the repair sweep's partial index of unclassified corrected words exists.
bool hasUnclassifiedCorrectedIndex(Connection& db);
// The passive corrected words not classified yet, counted on that index
// (which must exist).
std::int64_t unclassifiedCorrectedWords(Connection& db);

}  // namespace tarnwick::keyboard_queries
