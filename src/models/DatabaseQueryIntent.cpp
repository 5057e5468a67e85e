#include "models/DatabaseQueryIntent.hpp"

namespace tarnwick {

namespace {
thread_local DatabaseQueryIntent currentIntent = DatabaseQueryIntent::background;
}

DatabaseQueryIntent currentDatabaseQueryIntent() { return currentIntent; }

ScopedDatabaseQueryIntent::ScopedDatabaseQueryIntent(DatabaseQueryIntent intent) : previous_(currentIntent) {
    currentIntent = intent;
}

ScopedDatabaseQueryIntent::~ScopedDatabaseQueryIntent() { currentIntent = previous_; }

}  // namespace tarnwick
