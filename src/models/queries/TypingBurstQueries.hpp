#pragma once

#include "models/records/TypingBurst.hpp"

namespace tarnwick {
class DatabaseManager;
}

namespace tarnwick::typing_burst_queries {

// The typing bursts capture closes: runs of typing without a long pause.

// Stores one closed burst as a new row; the caller's value is not changed.
// Counted against `manager`'s shutdown; throws the unavailable error or the insert's.
void insertTypingBurst(DatabaseManager& manager, const TypingBurst& burst);

}  // namespace tarnwick::typing_burst_queries
