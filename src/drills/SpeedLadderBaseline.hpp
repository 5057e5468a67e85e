#pragma once

#include <string>

namespace tarnwick {

class DatabaseManager;

// The speed the speed-ladder drill starts from: the character-weighted mean
// speed of every stored typing burst of `inputSourceId`, or `fallback` when
// there is none (no bursts, no characters, or a speed that is not a positive
// finite number). A failed read (database not running, query error,
// cancellation) is logged and also gives `fallback`; nothing is thrown.
//
// Runs one scheduled read with the calling thread's query intent and blocks
// until it ends: call it from a task, never from the GUI thread.
double resolveSpeedLadderBaselineWpm(DatabaseManager& database, const std::string& inputSourceId, double fallback);

}  // namespace tarnwick
