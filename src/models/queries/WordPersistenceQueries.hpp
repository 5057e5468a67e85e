#pragma once

#include <cstdint>
#include <optional>

#include "vocabulary/AttemptID.hpp"

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The word write's look-up of what an earlier attempt stored in
// `word_events`. Runs one cached statement on the connection it is given and
// throws the database's error unchanged.
namespace tarnwick::word_persistence_queries {

struct StoredPassiveWord {
    std::int64_t id = 0;
    std::int64_t committedAtMs = 0;  // the row's timestamp
    // Corrected and neither classified nor quarantined yet: the classifier has yet to see it.
    bool needsClassificationHandoff = false;
};
// The passive row stored for the attempt, if any.
std::optional<StoredPassiveWord> storedPassiveWord(Connection& db, const AttemptID& attemptId);

}  // namespace tarnwick::word_persistence_queries
