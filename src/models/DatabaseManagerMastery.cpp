#include <unicode/calendar.h>
#include <unicode/gregocal.h>

#include <memory>

#include "models/DatabaseManager.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/Formatters.hpp"

namespace tarnwick {

std::string DatabaseManager::recentDaysCutoffKey(std::int64_t days, std::chrono::system_clock::time_point now) {
    // Calendar days, so a change of the clocks in between moves no day.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::TimeZone::createDefault(), status));
    const auto nowMs = millisecondsSince1970(now);
    if (U_SUCCESS(status)) {
        calendar->setTime(static_cast<UDate>(nowMs), status);
        calendar->add(UCAL_DATE, static_cast<std::int32_t>(-days), status);
        const UDate cutoff = calendar->getTime(status);
        if (U_SUCCESS(status)) {
            return formatDayKey(std::chrono::system_clock::time_point(
                std::chrono::milliseconds(static_cast<std::int64_t>(cutoff))));
        }
    }
    return formatDayKey(now - std::chrono::hours(24) * days);
}

std::vector<LetterTransitionDaily> DatabaseManager::fetchRecentLetterTransitionDailies(std::int64_t days,
                                                                                       const std::string& inputSourceId,
                                                                                       Connection& db) {
    return fetchRecords<LetterTransitionDaily>(
        db, "SELECT * FROM letter_transitions_daily WHERE input_source_id = ? AND date >= ?", inputSourceId,
        recentDaysCutoffKey(days));
}

std::vector<LetterTransition> DatabaseManager::fetchLetterTransitions(const std::string& inputSourceId,
                                                                      Connection& db) {
    return fetchRecords<LetterTransition>(db, "SELECT * FROM letter_transitions WHERE input_source_id = ?",
                                          inputSourceId);
}

std::vector<KeyStatDaily> DatabaseManager::fetchRecentKeyStatDailies(std::int64_t days, Connection& db) {
    return fetchRecords<KeyStatDaily>(db, "SELECT * FROM key_stats_daily WHERE date >= ?", recentDaysCutoffKey(days));
}

void DatabaseManager::updateBigramMastery(const std::vector<BigramMasteryUpdate>& updates, Connection& db) {
    if (updates.empty()) return;
    auto statement = db.prepare(
        "UPDATE letter_transitions SET mastery_score = ?, ema_flight_ms = ?, recent_mastery = ?, "
        "last_mastery_compute = ? WHERE from_char = ? AND to_char = ? AND input_source_id = ?");
    for (const auto& u : updates) {
        statement.reset();
        statement.bindAll(u.masteryScore, u.emaFlightMs, u.recentMastery, u.computedAtMs, u.fromChar, u.toChar,
                          u.inputSourceId);
        statement.run();
    }
}

void DatabaseManager::updateKeyMastery(const std::vector<KeyMasteryUpdate>& updates, Connection& db) {
    if (updates.empty()) return;
    auto statement = db.prepare(
        "UPDATE key_stats_v2 SET mastery_score = ?, recent_mastery = ?, ema_flight_ms = ?, last_mastery_compute = ? "
        "WHERE key_char = ? AND keycode = ? AND input_source_id = ?");
    for (const auto& u : updates) {
        statement.reset();
        statement.bindAll(u.masteryScore, u.recentMastery, u.emaFlightMs, u.computedAtMs, u.keyChar, u.keycode,
                          u.inputSourceId);
        statement.run();
    }
}

void DatabaseManager::updateWordMastery(const std::vector<WordMasteryUpdate>& updates, Connection& db) {
    if (updates.empty()) return;
    auto statement = db.prepare(
        "UPDATE user_word_mastery SET mastery_score = ?, recent_mastery = ?, frequency_weight_norm = ?, "
        "last_mastery_compute_ms = ? WHERE word = ?");
    for (const auto& u : updates) {
        statement.reset();
        statement.bindAll(u.masteryScore, u.recentMastery, u.frequencyWeightNorm, u.computedAtMs, u.word);
        statement.run();
    }
}

std::vector<DatabaseManager::WordMasteryDailyRow> DatabaseManager::fetchWordMasteryDailies(
    const std::string& firstDayKey, Connection& db) {
    auto statement = db.prepare(
        "SELECT date, word, sum_duration_ms, sum_char_count, correct_count, total_count "
        "FROM user_word_mastery_daily WHERE date >= ?");
    statement.bindAll(firstDayKey);
    std::vector<WordMasteryDailyRow> rows;
    while (statement.step()) {
        rows.push_back({statement.column<std::string>(0), statement.column<std::string>(1),
                        lenientDouble(statement, 2), statement.column<std::int64_t>(3),
                        statement.column<std::int64_t>(4), statement.column<std::int64_t>(5)});
    }
    return rows;
}

std::int64_t DatabaseManager::backfillWordMasteryObservations(std::int64_t days, std::int64_t nowMs,
                                                              Connection& db) {
    const std::int64_t since = nowMs - days * 86'400'000;
    const auto events = fetchRecords<WordEvent>(
        db, "SELECT * FROM word_events WHERE timestamp >= ? AND " + passiveWordEventPredicate() +
                " ORDER BY timestamp ASC",
        since);
    for (const auto& event : events) recordWordMasteryObservation(event, db);
    return static_cast<std::int64_t>(events.size());
}

void DatabaseManager::markWordGraduated(const std::string& word, std::int64_t graduatedAtMs, Connection& db) {
    db.run("UPDATE user_word_mastery SET graduated_at_ms = ?, transfer_gap_value = 0 WHERE word = ?", graduatedAtMs,
           word);
}

}  // namespace tarnwick
