#include "app/DrillSpeedReads.hpp"

#include <cmath>

#include "diagnostics/AppLog.hpp"
#include "drills/SpeedLadderBaseline.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/WeightedWpmQueries.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

DrillSpeedReads::DrillSpeedReads(std::shared_ptr<DatabaseManager> database, MainThreadExecutor& mainThread)
    : database_(std::move(database)), mainThread_(mainThread) {}

void DrillSpeedReads::loadAverageWpm(const std::string& inputSourceId,
                                     std::function<void(std::optional<double>)> done) {
    TaskPool::shared().submit(TaskPriority::userInitiated, [database = database_, inputSourceId,
                                                            done = std::move(done), &mainThread = mainThread_] {
        std::optional<double> wpm;
        try {
            wpm = database->scheduledRead("drill_speed_reads.load_average_wpm", [&](Connection& reader) {
                return weighted_wpm_queries::fetchAllTimeWeightedWPM(reader, inputSourceId);
            });
        } catch (...) {
            AppLog::error(AppLog::EventID::trainingDrillViewTrainingDrillAverageWpmUnavailable, {},
                          std::current_exception());
        }
        if (wpm && (!std::isfinite(*wpm) || *wpm <= 0)) wpm.reset();
        mainThread.post([done, wpm] { done(wpm); });
    });
}

void DrillSpeedReads::loadSpeedLadderBaseline(const std::string& inputSourceId, double fallback,
                                              std::function<void(double)> done) {
    TaskPool::shared().submit(TaskPriority::userInitiated, [database = database_, inputSourceId, fallback,
                                                            done = std::move(done), &mainThread = mainThread_] {
        const double wpm = resolveSpeedLadderBaselineWpm(*database, inputSourceId, fallback);
        mainThread.post([done, wpm] { done(wpm); });
    });
}

}  // namespace tarnwick
