#include "capture/DrillAttributionCheck.hpp"

#include <chrono>
#include <cmath>
#include <mutex>

#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"

namespace tarnwick {

namespace {

std::mutex& installedDrillAttributionQueriesMutex() {
    static std::mutex mutex;
    return mutex;
}

DrillAttributionQueries& installedDrillAttributionQueries() {
    static DrillAttributionQueries queries;
    return queries;
}

}  // namespace

DrillAttributionQueries DrillAttributionQueries::standard() {
    std::lock_guard lock(installedDrillAttributionQueriesMutex());
    DrillAttributionQueries queries = installedDrillAttributionQueries();
    if (!queries.fetchUnattributedBaselines) {
        queries.fetchUnattributedBaselines = [](Connection&) { return std::vector<DrillBaseline>{}; };
    }
    return queries;
}

void DrillAttributionQueries::install(DrillAttributionQueries queries) {
    std::lock_guard lock(installedDrillAttributionQueriesMutex());
    installedDrillAttributionQueries() = std::move(queries);
}

bool runDrillAttributionCheck(DatabaseManager& db) { return runDrillAttributionCheck(db, DrillAttributionQueries::standard()); }

bool runDrillAttributionCheck(DatabaseManager& db, const DrillAttributionQueries& queries) {
    try {
        const auto baselines = db.requireReader()->read(
            [&](Connection& reader) { return queries.fetchUnattributedBaselines(reader); });
        if (baselines.empty()) return true;

        const double nowSeconds =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        const double computedAt = std::trunc(nowSeconds * 1000.0);

        for (const DrillBaseline& baseline : baselines) {
            // Each step goes through the gate again: a shutdown in between
            // ends the check with the unavailable-database error.
            const auto measure = db.requireReader()->read([&](Connection& reader) {
                return queries.measurePattern(reader, baseline.pattern, baseline.patternType, baseline.inputSourceId);
            });
            if (!measure) continue;
            const std::int64_t occurrences = measure->second - baseline.baselineTotalCount;
            if (occurrences < kDrillAttributionMinimumOccurrences) continue;
            const double improvement = measure->first - baseline.baselineValue;
            const bool noChange = improvement < kDrillAttributionImprovementThreshold;
            db.requireWriter()->write([&](Connection& writer) {
                queries.upsertAttribution(writer, baseline, measure->first, improvement, occurrences, computedAt,
                                          noChange);
            });
        }
        queries.refreshAttributions(db);
        return true;
    } catch (...) {
        AppLog::error(AppLogEventID::captureCoordinatorAttributionCheckFailed, {}, std::current_exception());
        return false;
    }
}

}  // namespace tarnwick
