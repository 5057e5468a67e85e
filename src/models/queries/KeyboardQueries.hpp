#pragma once

#include <cstdint>

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The keyboard tab's change tokens (`models/ChangeToken.hpp`). Each runs on
// the connection it is given, cached, and throws the database's error unchanged.
namespace tarnwick::keyboard_queries {

// Moves with the rows of the key statistics, their days, the pairs and the
// trigrams. Four statements.
std::int64_t keyStatsChangeToken(Connection& db);
// Moves with those rows and the rows of the finger statistics, the daily
// statistics and the words, but not with the keys' error-kind rows. Seven
// statements.
std::int64_t keyReasonsChangeToken(Connection& db);

}  // namespace tarnwick::keyboard_queries
