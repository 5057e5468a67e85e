#include "analysis/ErrorClassifierBackfill.hpp"

#include <chrono>

#include "models/DatabaseManager.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/AppLog.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"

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

std::int64_t ErrorClassifierBackfill::classifyRows(Connection& db) {
    if (fetchSettingValue(db, kDoneKey) == "1") return 0;
    const std::int64_t cutoff = currentTimeMs() - kLookbackMs;
    // Rows already stamped by a classifier keep their verdict, and words typed
    // in a terminal are stored masked: their text cannot be classified.
    auto statement = db.prepare(
        "SELECT id, first_attempt, final_word\nFROM word_events\nWHERE was_corrected = 1\n"
        "  AND error_types IS NULL\n  AND classified_at_ms IS NULL\n"
        "  AND (typing_domain IS NULL OR typing_domain != 'terminal')\n  AND timestamp >= ?\n  AND " +
        DatabaseManager::passiveWordEventPredicate());
    statement.bindAll(cutoff);
    struct Row {
        std::int64_t id;
        std::string first, final;
    };
    std::vector<Row> rows;
    while (statement.step()) {
        if (statement.isNull(0)) continue;
        rows.push_back({statement.columnInt64(0), statement.isNull(1) ? std::string() : statement.columnText(1),
                        statement.isNull(2) ? std::string() : statement.columnText(2)});
    }
    std::int64_t count = 0;
    for (const auto& row : rows) {
        const auto types = classify_(text::characters(row.first), text::characters(row.final), std::nullopt,
                                     ErrorClassifier::ClassificationSignal{});
        db.run("UPDATE word_events SET error_types = ? WHERE id = ?", backfillTypesText(types), row.id);
        ++count;
    }
    saveSettingValue(db, kDoneKey, "1");
    return count;
}

void ErrorClassifierBackfill::run(DatabaseManager& database) {
    std::lock_guard running(running_);
    const std::int64_t startMs = wholeMillisecondsNow();
    try {
        const std::int64_t count = database.withCountedPool(
            [&](DatabasePool& pool) { return pool.write([&](Connection& db) { return classifyRows(db); }); });
        if (count >= 1) {
            AppLog::info(AppLog::EventID::errorClassifierBackfillT6BackfillClassifiedRowsInMs,
                         {AppLog::Field::integer(AppLog::FieldKey::updatedCount, count),
                          AppLog::Field::integer(AppLog::FieldKey::durationMilliseconds,
                                                 wholeMillisecondsNow() - startMs)});
        }
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::errorClassifierBackfillT6BackfillFailed, {}, error);
    }
}

}  // namespace tarnwick
