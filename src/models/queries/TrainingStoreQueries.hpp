#pragma once

#include <cstdint>

// The Training tab's read of what it watches for change.
namespace tarnwick {
class Connection;
}

namespace tarnwick::training_store_queries {

// The sum of the eight watched maxima: grows with every word, statistic,
// curriculum step or session and saved drill. Throws the first failing
// statement's error.
std::int64_t changeFingerprint(Connection& db);

}  // namespace tarnwick::training_store_queries
