#include "models/WordEventSummaries.hpp"

#include <algorithm>
#include <chrono>

#include "models/DatabaseManager.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick::word_event_summaries {

bool ready(Connection& reader) { return fetchSettingValue(reader, kReadyKey) == "1"; }

bool fillBatch(Connection& db, std::int64_t idSpan) {
    if (ready(db)) return true;
    auto progress = db.prepare("SELECT filled_through_id, fill_ceiling_id FROM word_event_summary_fill WHERE id = 1");
    if (!progress.step()) return false;  // the summaries' tables are not there
    const std::int64_t from = progress.columnInt64(0);
    const std::int64_t ceiling = progress.columnInt64(1);
    const std::int64_t through = std::min(ceiling, from + std::max<std::int64_t>(idSpan, 1));
    if (through > from) {
        db.run("INSERT INTO word_event_source_counts (input_source_id, word_events)\n"
               "SELECT input_source_id, COUNT(*) FROM word_events\n"
               "WHERE id > ? AND id <= ? AND input_source_id IS NOT NULL GROUP BY input_source_id\n"
               "ON CONFLICT(input_source_id) DO UPDATE SET word_events = word_events + excluded.word_events",
               from, through);
        db.run("INSERT OR REPLACE INTO word_event_hourly_words\n"
               "  (input_source_id, timestamp, word_event_id, was_corrected, duration_ms, word_length)\n"
               "SELECT input_source_id, timestamp, id, was_corrected, duration_ms, LENGTH(final_word) FROM word_events\n"
               "WHERE id > ? AND id <= ? AND input_source_id IS NOT NULL AND " +
                   DatabaseManager::passiveWordEventPredicate(),
               from, through);
        db.run("UPDATE word_event_summary_fill SET filled_through_id = ? WHERE id = 1", through);
    }
    if (through < ceiling) return false;
    saveSettingValue(db, kReadyKey, "1");
    return true;
}

FillRun runFill(DatabaseManager& database, std::stop_token stop, std::int64_t idSpan) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kWriterHold = std::chrono::milliseconds(50);
    const std::stop_token quit = database.backgroundStopToken();
    const auto stopped = [&] { return stop.stop_requested() || quit.stop_requested(); };
    const auto milliseconds = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    FillRun fill;
    const auto began = Clock::now();
    try {
        if (database.scheduledRead([](Connection& reader) { return ready(reader); })) {
            fill.finished = true;
            return fill;
        }
        while (!fill.finished) {
            if (stopped()) {
                DatabaseManager::logBackgroundJobStopped();
                return fill;
            }
            database.withCountedPool([&](DatabasePool& pool) {
                pool.write([&](Connection& db) {
                    const auto writeBegan = Clock::now();
                    do {
                        fill.finished = fillBatch(db, idSpan);
                    } while (!fill.finished && Clock::now() - writeBegan < kWriterHold && !stopped());
                    fill.longestWriteMs = std::max(fill.longestWriteMs, milliseconds(Clock::now() - writeBegan));
                });
            });
            ++fill.writes;
        }
    } catch (...) {
        fill.finished = false;
        if (stopped()) DatabaseManager::logBackgroundJobStopped();
        return fill;
    }
    fill.totalMs = milliseconds(Clock::now() - began);
    return fill;
}

}  // namespace tarnwick::word_event_summaries
