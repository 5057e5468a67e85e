#include "classification/ErrorClassifierBackfill.hpp"

#include <chrono>

#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/ErrorClassifierBackfillQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"
#include "shared/UserActivity.hpp"

namespace tarnwick {

namespace {

std::string backfillTypesText(const std::vector<ErrorClassifier::ErrorType>& types) {
    return types.empty() ? std::string("[]") : errorTypesJson(types);
}

std::int64_t wholeMillisecondsNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

ErrorClassifierBackfill::ErrorClassifierBackfill(ClassificationPipeline::Classify classify)
    : classify_(std::move(classify)) {}

std::int64_t ErrorClassifierBackfill::classifyBatch(Connection& db, std::int64_t cutoff, std::int64_t& afterID,
                                                   bool& finished) {
    if (fetchSettingValue(db, kDoneKey) == "1") {
        finished = true;
        return 0;
    }
    const auto rows =
        error_classifier_backfill_queries::unclassifiedCorrectedWords(db, cutoff, afterID, std::int64_t{kRowsPerRead});
    const auto deadline = std::chrono::steady_clock::now() + kWriterHold;
    std::int64_t count = 0;
    for (const auto& row : rows) {
        const auto types = classify_(text::characters(row.firstAttempt), text::characters(row.finalWord), std::nullopt,
                                     ErrorClassifier::ClassificationSignal{});
        error_classifier_backfill_queries::setErrorTypes(db, row.id, backfillTypesText(types));
        afterID = row.id;
        ++count;
        if (std::chrono::steady_clock::now() >= deadline) return count;
    }
    if (rows.size() < kRowsPerRead) {
        saveSettingValue(db, kDoneKey, "1");
        finished = true;
    }
    return count;
}

void ErrorClassifierBackfill::run(DatabaseManager& database) {
    std::lock_guard running(running_);
    const std::int64_t startMs = wholeMillisecondsNow();
    const std::stop_token stop = database.backgroundStopToken();
    try {
        const std::int64_t cutoff = currentTimeMs() - kLookbackMs;
        // The window's first word, found through the time index: paging from
        // the first word ever walks every corrected word of the history,
        // holding the writer for seconds on a long one.
        std::int64_t afterID = database.withCountedPool([&](DatabasePool& pool) {
            return pool.read(
                [&](Connection& db) { return error_classifier_backfill_queries::idBeforeFirstWordFrom(db, cutoff); });
        });
        std::int64_t count = 0;
        bool finished = false;
        // One short write per batch: the rows it stamped leave the selection,
        // so a run stopped half-way goes on from there at the next start.
        while (!finished) {
            user_activity::waitUntilIdle(stop);
            if (stop.stop_requested()) {
                DatabaseManager::logBackgroundJobStopped();
                return;
            }
            count += database.withCountedPool([&](DatabasePool& pool) {
                return pool.write([&](Connection& db) { return classifyBatch(db, cutoff, afterID, finished); });
            });
        }
        if (count >= 1) {
            AppLog::info(AppLog::EventID::errorClassifierBackfillT6BackfillClassifiedRowsInMs,
                         {AppLog::Field::integer(AppLog::FieldKey::updatedCount, count),
                          AppLog::Field::integer(AppLog::FieldKey::durationMilliseconds,
                                                 wholeMillisecondsNow() - startMs)});
        }
    } catch (const std::exception& error) {
        if (stop.stop_requested()) {
            DatabaseManager::logBackgroundJobStopped();
            return;
        }
        AppLog::error(AppLog::EventID::errorClassifierBackfillT6BackfillFailed, {}, error);
    }
}

}  // namespace tarnwick
