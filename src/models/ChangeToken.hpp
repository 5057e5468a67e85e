#pragma once

#include <cstdint>
#include <initializer_list>

namespace tarnwick {

class Connection;

// A number that moves whenever one of the values `maxima` read moves: their
// sum, wrapping instead of overflowing. Each statement reads one integer, as
// "SELECT COALESCE(MAX(rowid), 0) FROM word_events" does; stores compare the
// token to skip refreshes that would find nothing new. Blocks on `db`.
std::int64_t readChangeToken(Connection& db, std::initializer_list<const char*> maxima);

}  // namespace tarnwick
