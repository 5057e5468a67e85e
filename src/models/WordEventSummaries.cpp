#include "models/WordEventSummaries.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/queries/QueryConventions.hpp"
#include "shared/UserActivity.hpp"

namespace tarnwick {

namespace {

// One batch of a summary's fill: the ids after `fillTable`'s progress, at most
// `idSpan` of them up to its ceiling, go through `addRange(from, through)`; the
// progress is saved, and the last batch sets `readyKey`. Whether the fill is
// complete. `fillTable` and `readyKey` are the summaries' own constants.
template <typename AddRange>
bool fillNextIds(Connection& db, const std::string& fillTable, const char* readyKey, std::int64_t idSpan,
                 AddRange&& addRange) {
    if (fetchSettingValue(db, readyKey) == "1") return true;
    auto progress = db.prepare("SELECT filled_through_id, fill_ceiling_id FROM " + fillTable + " WHERE id = 1");
    if (!progress.step()) return false;  // the summaries' tables are not there
    const std::int64_t from = progress.columnInt64(0);
    const std::int64_t ceiling = progress.columnInt64(1);
    const std::int64_t through = std::min(ceiling, from + std::max<std::int64_t>(idSpan, 1));
    if (through > from) {
        addRange(from, through);
        db.run("UPDATE " + fillTable + " SET filled_through_id = ? WHERE id = 1", through);
    }
    if (through < ceiling) return false;
    saveSettingValue(db, readyKey, "1");
    return true;
}

}  // namespace

namespace word_event_summaries {

bool ready(Connection& reader) { return fetchSettingValue(reader, kReadyKey) == "1"; }

bool fillBatch(Connection& db, std::int64_t idSpan) {
    return fillNextIds(db, "word_event_summary_fill", kReadyKey, idSpan, [&](std::int64_t from, std::int64_t through) {
        db.run("INSERT INTO word_event_source_counts (input_source_id, word_events)\n"
               "SELECT input_source_id, COUNT(*) FROM word_events\n"
               "WHERE id > ? AND id <= ? AND input_source_id IS NOT NULL GROUP BY input_source_id\n"
               "ON CONFLICT(input_source_id) DO UPDATE SET word_events = word_events + excluded.word_events",
               from, through);
        db.run(
            "INSERT OR REPLACE INTO word_event_hourly_words\n"
            "  (input_source_id, timestamp, word_event_id, was_corrected, duration_ms, word_length)\n"
            "SELECT input_source_id, timestamp, id, was_corrected, duration_ms, LENGTH(final_word) FROM word_events\n"
            "WHERE id > ? AND id <= ? AND input_source_id IS NOT NULL AND " +
                query_conventions::passiveWordEventPredicate(),
            from, through);
    });
}

BackgroundFillRun runFill(DatabaseManager& database, std::stop_token stop, std::int64_t idSpan) {
    return runBackgroundFill(
        database, std::move(stop), [](Connection& reader) { return ready(reader); },
        [idSpan](Connection& db) { return fillBatch(db, idSpan); });
}

}  // namespace word_event_summaries

namespace drill_word_summaries {

bool ready(Connection& reader) { return fetchSettingValue(reader, kReadyKey) == "1"; }

bool fillBatch(Connection& db, std::int64_t idSpan) {
    return fillNextIds(db, "drill_word_summary_fill", kReadyKey, idSpan, [&](std::int64_t from, std::int64_t through) {
        // The same shares the triggers add, summed per word of the batch.
        const std::string passive = query_conventions::passiveWordEventPredicate();
        const std::string real = passive + " AND is_real_word = 1";
        const std::string wrong = real + " AND (was_corrected = 1 OR was_misspelled = 1)";
        const std::string inApp = wrong + " AND app_bundle_id IS NOT NULL AND app_bundle_id <> ''";
        const auto count = [](const std::string& condition) {
            return "SUM(CASE WHEN " + condition + " THEN 1 ELSE 0 END)";
        };
        db.run("INSERT INTO drill_word_summaries (input_source_id, final_word, passive_words, passive_real_words,\n"
               "    passive_real_wrong, app_real_wrong, app_real_wrong_last_ms, drill_words)\n"
               "SELECT input_source_id, final_word, " + count(passive) + ", " + count(real) + ", " + count(wrong) +
                   ", " + count(inApp) + ", MAX(CASE WHEN " + inApp + " THEN timestamp END), " +
                   count("event_source = 'drill'") +
                   "\nFROM word_events WHERE id > ? AND id <= ? AND input_source_id IS NOT NULL\n"
                   "  AND final_word IS NOT NULL AND (" + passive + " OR event_source = 'drill')\n"
                   "GROUP BY input_source_id, final_word\n"
                   "ON CONFLICT(input_source_id, final_word) DO UPDATE SET\n"
                   "    passive_words = passive_words + excluded.passive_words,\n"
                   "    passive_real_words = passive_real_words + excluded.passive_real_words,\n"
                   "    passive_real_wrong = passive_real_wrong + excluded.passive_real_wrong,\n"
                   "    app_real_wrong = app_real_wrong + excluded.app_real_wrong,\n"
                   "    app_real_wrong_last_ms = COALESCE(MAX(app_real_wrong_last_ms, excluded.app_real_wrong_last_ms),\n"
                   "                                      app_real_wrong_last_ms, excluded.app_real_wrong_last_ms),\n"
                   "    drill_words = drill_words + excluded.drill_words",
               from, through);
    });
}

BackgroundFillRun runFill(DatabaseManager& database, std::stop_token stop, std::int64_t idSpan) {
    return runBackgroundFill(
        database, std::move(stop), [](Connection& reader) { return ready(reader); },
        [idSpan](Connection& db) { return fillBatch(db, idSpan); });
}

}  // namespace drill_word_summaries

namespace overview_words {

bool ready(Connection& reader) { return fetchSettingValue(reader, kReadyKey) == "1"; }

namespace {

// The `overview_words` values of a `word_events` row, in the table's column
// order: the overview's reads' own tests of a word, each kept as a 0/1
// column: passive typing, clean (neither corrected nor misspelled), gradable
// (the typing domain and real-word part; learned words are matched on the
// lowered word at read time) and missed.
std::string columnValuesSql() {
    return "input_source_id, timestamp, id,\n"
           "    CASE WHEN " +
           query_conventions::passiveWordEventPredicate() +
           " THEN 1 ELSE 0 END,\n"
           "    app_bundle_id, LENGTH(final_word),\n"
           "    CASE WHEN was_corrected = 0 AND COALESCE(was_misspelled, 0) = 0 THEN 1 ELSE 0 END,\n"
           "    CASE WHEN COALESCE(typing_domain, 'unknown') NOT IN ('code', 'terminal')\n"
           "      AND (COALESCE(is_real_word, 0) = 1 OR COALESCE(was_misspelled, 0) = 1) THEN 1 ELSE 0 END,\n"
           "    CASE WHEN was_corrected = 1 OR COALESCE(was_misspelled, 0) = 1 THEN 1 ELSE 0 END,\n"
           "    LOWER(final_word)";
}

}  // namespace

bool fillBatch(Connection& db, std::int64_t idSpan) {
    return fillNextIds(db, "overview_word_fill", kReadyKey, idSpan, [&](std::int64_t from, std::int64_t through) {
        db.run("INSERT OR REPLACE INTO overview_words\nSELECT " + columnValuesSql() +
                   "\nFROM word_events WHERE id > ? AND id <= ? AND input_source_id IS NOT NULL",
               from, through);
    });
}

BackgroundFillRun runFill(DatabaseManager& database, std::stop_token stop, std::int64_t idSpan) {
    return runBackgroundFill(
        database, std::move(stop), [](Connection& reader) { return ready(reader); },
        [idSpan](Connection& db) { return fillBatch(db, idSpan); });
}

}  // namespace overview_words

namespace correction_time_summaries {

bool ready(Connection& reader) { return fetchSettingValue(reader, kReadyKey) == "1"; }

bool fillBatch(Connection& db, std::int64_t idSpan) {
    return fillNextIds(db, "correction_time_fill", kReadyKey, idSpan, [&](std::int64_t from, std::int64_t through) {
        // The batch's words as the timing summary holds them; a word it does
        // not hold yet is added by the trigger when it is.
        const std::string rows =
            "\nFROM word_events w CROSS JOIN word_event_hourly_words h\n"
            "  ON h.input_source_id = w.input_source_id AND h.timestamp = w.timestamp AND h.word_event_id = w.id\n"
            "WHERE w.id > ? AND w.id <= ? AND w.input_source_id IS NOT NULL\n"
            "  AND h.duration_ms >= 50 AND h.duration_ms <= 30000";
        db.run("INSERT INTO correction_time_hours (input_source_id, hour, band, clean_words, clean_ms)\n"
               "SELECT h.input_source_id, (h.timestamp - 1) / 3600000,\n"
               "    CASE WHEN h.word_length >= 9 THEN 2 WHEN h.word_length >= 6 THEN 1 ELSE 0 END, COUNT(*),\n"
               "    SUM(h.duration_ms)" + rows + " AND h.was_corrected = 0 AND h.word_length >= 3\n"
               "GROUP BY 1, 2, 3\n"
               "ON CONFLICT (input_source_id, hour, band) DO UPDATE SET\n"
               "    clean_words = clean_words + excluded.clean_words, clean_ms = clean_ms + excluded.clean_ms",
               from, through);
        db.run("INSERT OR REPLACE INTO correction_time_corrected_words\n"
               "    (input_source_id, timestamp, word_event_id, duration_ms, word_length)\n"
               "SELECT h.input_source_id, h.timestamp, h.word_event_id, h.duration_ms, h.word_length" + rows +
                   " AND h.was_corrected = 1",
               from, through);
    });
}

BackgroundFillRun runFill(DatabaseManager& database, std::stop_token stop, std::int64_t idSpan) {
    return runBackgroundFill(
        database, std::move(stop), [](Connection& reader) { return ready(reader); },
        [idSpan](Connection& db) { return fillBatch(db, idSpan); });
}

}  // namespace correction_time_summaries

namespace word_corrected_counts {

bool ready(Connection& reader) { return fetchSettingValue(reader, kReadyKey) == "1"; }

bool fillBatch(Connection& db, std::int64_t idSpan) {
    // Through the corrected-words index: a few in a hundred of the batch's rows are read.
    static const std::string addCorrected =
        "INSERT INTO word_corrected_counts (final_word, corrected_words)\n"
        "SELECT final_word, COUNT(*) FROM word_events INDEXED BY idx_word_events_was_corrected\n"
        "WHERE was_corrected = 1 AND id > ? AND id <= ? AND final_word IS NOT NULL AND " +
        query_conventions::passiveWordEventPredicate() +
        "\nGROUP BY final_word\n"
        "ON CONFLICT(final_word) DO UPDATE SET corrected_words = corrected_words + excluded.corrected_words";
    // The same rows a batch as the other fills', read in a span as many times as long.
    constexpr std::int64_t kSpanPerCorrectedRow = 25;
    return fillNextIds(db, "word_corrected_count_fill", kReadyKey, idSpan * kSpanPerCorrectedRow,
                       [&](std::int64_t from, std::int64_t through) { db.run(addCorrected, from, through); });
}

}  // namespace word_corrected_counts

namespace summary_fills {

BackgroundFillRun runFills(DatabaseManager& database, std::stop_token stop,
                           const std::function<void()>& drillWordsFilled, std::int64_t idSpan) {
    struct Fill {
        bool (*ready)(Connection&);
        bool (*batch)(Connection&, std::int64_t);
        bool complete = false;
    };
    std::array<Fill, 5> fills{{{&word_event_summaries::ready, &word_event_summaries::fillBatch},
                               {&drill_word_summaries::ready, &drill_word_summaries::fillBatch},
                               {&overview_words::ready, &overview_words::fillBatch},
                               {&correction_time_summaries::ready, &correction_time_summaries::fillBatch},
                               {&word_corrected_counts::ready, &word_corrected_counts::fillBatch}}};
    const auto run = runBackgroundFill(
        database, std::move(stop),
        [&](Connection& reader) {
            bool all = true;
            for (auto& fill : fills) all = (fill.complete = fill.ready(reader)) && all;
            return all;
        },
        [&](Connection& db) {
            bool all = true;
            for (auto& fill : fills) {
                if (!fill.complete) fill.complete = fill.batch(db, idSpan);
                all = fill.complete && all;
            }
            return all;
        });
    if (run.finished && drillWordsFilled) drillWordsFilled();
    return run;
}

}  // namespace summary_fills

BackgroundFillRun runBackgroundFill(DatabaseManager& database, std::stop_token stop,
                                    const std::function<bool(Connection&)>& ready,
                                    const std::function<bool(Connection&)>& batch) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kWriterHold = std::chrono::milliseconds(50);
    const std::stop_token quit = database.backgroundStopToken();
    const auto stopped = [&] { return stop.stop_requested() || quit.stop_requested(); };
    const auto milliseconds = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    BackgroundFillRun fill;
    const auto began = Clock::now();
    try {
        if (database.scheduledRead("word_event_summaries.run_background_fill",
                                   [&](Connection& reader) { return ready(reader); })) {
            fill.finished = true;
            return fill;
        }
        while (!fill.finished) {
            user_activity::waitUntilIdle(quit);
            if (stopped()) {
                DatabaseManager::logBackgroundJobStopped();
                return fill;
            }
            database.withCountedPool([&](DatabasePool& pool) {
                pool.write([&](Connection& db) {
                    const auto writeBegan = Clock::now();
                    do {
                        fill.finished = batch(db);
                    } while (!fill.finished && Clock::now() - writeBegan < kWriterHold && !stopped());
                    fill.longestWriteMs = std::max(fill.longestWriteMs, milliseconds(Clock::now() - writeBegan));
                });
            });
            ++fill.writes;
        }
    } catch (const std::exception& error) {
        fill.finished = false;
        // A stop for the quit interrupts the batch: that is no failure.
        if (stopped()) DatabaseManager::logBackgroundJobStopped();
        else logCaughtError("word_event_summaries.background_fill", error);
        return fill;
    }
    fill.totalMs = milliseconds(Clock::now() - began);
    return fill;
}

}  // namespace tarnwick
