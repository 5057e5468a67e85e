#pragma once

#include <functional>
#include <memory>
#include <string>

#include "drills/DrillResultSaving.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

class DatabaseManager;
class MainThreadExecutor;

// Saves finished drills in the encrypted database off the main thread; the
// caller hears back on the main thread once the save is over, failed or not
// (a save's failures are logged, never shown).
class DrillResultSaver {
public:
    DrillResultSaver(std::shared_ptr<DatabaseManager> database, DrillSaveFollowUps followUps = {},
                     TaskPool* pool = nullptr, MainThreadExecutor* mainThread = nullptr);

    // Returns at once; the handle lets tests wait for the work.
    TaskHandle<void> save(const DrillResult& result, const DrillDiagnosis& diagnosis,
                          const std::string& inputSourceId, std::function<void()> done);

private:
    std::shared_ptr<DatabaseManager> database_;
    DrillSaveFollowUps followUps_;
    TaskPool& pool_;
    MainThreadExecutor& mainThread_;
};

// What a saved drill's words and targets change beyond the drill itself: its
// word outcomes go into the learner model (transfer tests are scheduled and
// the drilled words graduate), and a drilled key, pair or triple moves one
// step through its review arc.
DrillSaveFollowUps programDrillSaveFollowUps(const std::shared_ptr<DatabaseManager>& database);

}  // namespace tarnwick
