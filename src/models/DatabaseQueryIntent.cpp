#include "models/DatabaseQueryIntent.hpp"

#include <utility>

namespace tarnwick {

namespace {
thread_local DatabaseQueryIntent currentIntent = DatabaseQueryIntent::background;
thread_local bool historyFillReads = false;
}

DatabaseQueryIntent currentDatabaseQueryIntent() { return currentIntent; }

ScopedDatabaseQueryIntent::ScopedDatabaseQueryIntent(DatabaseQueryIntent intent) : previous_(currentIntent) {
    currentIntent = intent;
}

ScopedDatabaseQueryIntent::~ScopedDatabaseQueryIntent() { currentIntent = previous_; }

ScopedHistoryFillReads::ScopedHistoryFillReads() : previous_(std::exchange(historyFillReads, true)) {}

ScopedHistoryFillReads::~ScopedHistoryFillReads() { historyFillReads = previous_; }

bool readsForHistoryFill() { return historyFillReads; }

}  // namespace tarnwick
