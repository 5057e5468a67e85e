#include "models/queries/TrigramStampRepair.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>

#include "diagnostics/AppLog.hpp"
#include "shared/StepSize.hpp"

#include "models/DatabaseManager.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick::trigram_stamp_repair {
namespace {

std::optional<TrigramStampRepair> parseStampRepair(const std::string& text) {
    TrigramStampRepair repair;
    const char* end = text.data() + text.size();
    auto [afterFirst, firstError] = std::from_chars(text.data(), end, repair.lastEarlierID);
    if (firstError != std::errc() || afterFirst == end || *afterFirst != ' ') return std::nullopt;
    auto [afterSecond, secondError] = std::from_chars(afterFirst + 1, end, repair.repairedThroughID);
    if (secondError != std::errc() || afterSecond != end) return std::nullopt;
    return repair;
}

void saveStampRepair(Connection& db, const TrigramStampRepair& repair) {
    if (repair.done()) {
        saveSettingValue(db, kTrigramStampRepairKey, "1");
        db.run("DELETE FROM settings WHERE key = ?", std::string(kTrigramStampRepairProgressKey));
        return;
    }
    saveSettingValue(db, kTrigramStampRepairProgressKey,
                     std::to_string(repair.lastEarlierID) + " " + std::to_string(repair.repairedThroughID));
}

}  // namespace

std::optional<TrigramStampRepair> beginTrigramStampRepair(Connection& db) {
    if (fetchSettingValue(db, kTrigramStampRepairKey) == "1") return std::nullopt;
    if (auto saved = fetchSettingValue(db, kTrigramStampRepairProgressKey)) {
        if (auto repair = parseStampRepair(*saved)) return repair;
    }
    // A progress row of no known form starts over: the repair is idempotent
    // over the words of earlier runs, and the bound taken now still holds
    // them all.
    TrigramStampRepair repair{db.fetchOne<std::int64_t>("SELECT MAX(id) FROM word_events").value_or(0), 0};
    saveStampRepair(db, repair);
    if (repair.done()) return std::nullopt;
    return repair;
}

std::int64_t repairTrigramStampsBatch(Connection& db, TrigramStampRepair& repair, std::int64_t idSpan) {
    if (repair.done()) return 0;
    const std::int64_t from = repair.repairedThroughID;
    const std::int64_t room = repair.lastEarlierID - from;
    const std::int64_t through = from + std::min(std::max<std::int64_t>(idSpan, 1), room);
    db.run(
        "UPDATE word_events SET trigram_aggregated_at_ms = NULL\n"
        "WHERE id > ? AND id <= ? AND trigram_aggregated_at_ms IS NOT NULL AND COALESCE(app_bundle_id, '') != ?",
        from, through, std::string(query_conventions::kDrillBundleId));
    const std::int64_t changed = db.fetchOne<std::int64_t>("SELECT changes()").value_or(0);
    repair.repairedThroughID = through;
    saveStampRepair(db, repair);
    return changed;
}

std::int64_t clearUncountedTrigramStamps(Connection& db) {
    auto repair = beginTrigramStampRepair(db);
    std::int64_t changed = 0;
    while (repair && !repair->done()) {
        changed += repairTrigramStampsBatch(db, *repair, std::numeric_limits<std::int64_t>::max());
    }
    return changed;
}

void runTrigramStampRepair(DatabaseManager& manager, TrigramStampRepair repair) {
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::duration<double, std::milli>;
    constexpr double kWriterHoldMs = 50;
    const std::stop_token stop = manager.backgroundStopToken();
    // A batch's time follows the stamped words in its span (each runs the
    // word triggers), which varies along a history: the span follows the
    // time its last batch took, so that one write stays near kWriterHoldMs.
    std::int64_t span = 2'000;
    try {
        while (!repair.done()) {
            if (stop.stop_requested()) {
                DatabaseManager::logBackgroundJobStopped();
                return;
            }
            manager.withCountedPool([&](DatabasePool& pool) {
                pool.write([&](Connection& db) {
                    const auto began = Clock::now();
                    double written = 0;
                    do {
                        const auto batchBegan = Clock::now();
                        repairTrigramStampsBatch(db, repair, span);
                        const double ms = Milliseconds(Clock::now() - batchBegan).count();
                        span = nextStepSize(span, ms, kWriterHoldMs / 2, 50, 50'000);
                        written = Milliseconds(Clock::now() - began).count();
                        // Another batch only where it should still end inside the hold.
                        if (written + ms > kWriterHoldMs) break;
                    } while (!repair.done() && !stop.stop_requested());
                });
            });
        }
    } catch (const std::exception& error) {
        if (stop.stop_requested()) {
            DatabaseManager::logBackgroundJobStopped();
            return;
        }
        AppLog::error(AppLog::EventID::databaseManagerTrigramStampRepairFailed, {}, error);
    }
}

}  // namespace tarnwick::trigram_stamp_repair
