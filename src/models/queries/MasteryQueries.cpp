#include "models/queries/MasteryQueries.hpp"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iterator>
#include <limits>
#include <map>
#include <memory>

#include "models/WordObservationMemo.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick::mastery_queries {

std::string recentDaysCutoffKey(std::int64_t days, std::chrono::system_clock::time_point now) {
    // Calendar days, so a change of the clocks in between moves no day.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::TimeZone::createDefault(), status));
    const auto nowMs = query_conventions::millisecondsSince1970(now);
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

std::vector<LetterTransitionDaily> fetchRecentLetterTransitionDailies(std::int64_t days,
                                                                      const std::string& inputSourceId,
                                                                      Connection& db) {
    return fetchRecords<LetterTransitionDaily>(
        db, "SELECT * FROM letter_transitions_daily WHERE input_source_id = ? AND date >= ?", inputSourceId,
        recentDaysCutoffKey(days));
}

std::vector<LetterTransition> fetchLetterTransitions(const std::string& inputSourceId, Connection& db) {
    return fetchRecords<LetterTransition>(db, "SELECT * FROM letter_transitions WHERE input_source_id = ?",
                                          inputSourceId);
}

std::vector<KeyStatDaily> fetchRecentKeyStatDailies(std::int64_t days, Connection& db) {
    return fetchRecords<KeyStatDaily>(db, "SELECT * FROM key_stats_daily WHERE date >= ?", recentDaysCutoffKey(days));
}

void updateBigramMastery(const std::vector<BigramMasteryUpdate>& updates, Connection& db) {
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

void updateKeyMastery(const std::vector<KeyMasteryUpdate>& updates, Connection& db) {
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

void updateWordMastery(const std::vector<WordMasteryUpdate>& updates, Connection& db) {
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

std::vector<WordMasteryDailyRow> fetchWordMasteryDailies(const std::string& firstDayKey, Connection& db) {
    auto statement = db.prepare(
        "SELECT date, word, sum_duration_ms, sum_char_count, correct_count, total_count "
        "FROM user_word_mastery_daily WHERE date >= ?");
    statement.bindAll(firstDayKey);
    std::vector<WordMasteryDailyRow> rows;
    while (statement.step()) {
        rows.push_back({statement.column<std::string>(0), statement.column<std::string>(1),
                        query_conventions::lenientDouble(statement, 2), statement.column<std::int64_t>(3),
                        statement.column<std::int64_t>(4), statement.column<std::int64_t>(5)});
    }
    return rows;
}

std::int64_t backfillWordMasteryObservations(std::int64_t days, std::int64_t nowMs, Connection& db) {
    // The stepped fill in one step, over every stored word.
    WordMasteryFillProgress progress;
    progress.sinceMs = nowMs - days * 86'400'000;
    progress.throughId = std::numeric_limits<std::int64_t>::max();
    progress.afterId = std::numeric_limits<std::int64_t>::min();
    return backfillWordMasteryObservationsStep(db, progress, std::chrono::steady_clock::time_point::max());
}

std::optional<WordMasteryFillProgress> WordMasteryFillProgress::parse(const std::string& text) {
    WordMasteryFillProgress progress;
    std::int64_t* const fields[] = {&progress.sinceMs, &progress.throughId, &progress.afterTimestamp,
                                    &progress.afterId};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) {
            if (at == end || *at != ' ') return std::nullopt;
            ++at;
        }
        const auto [next, error] = std::from_chars(at, end, *fields[i]);
        if (error != std::errc()) return std::nullopt;
        at = next;
    }
    if (at != end) return std::nullopt;
    return progress;
}

std::string WordMasteryFillProgress::text() const {
    return std::to_string(sinceMs) + " " + std::to_string(throughId) + " " + std::to_string(afterTimestamp) + " " +
           std::to_string(afterId);
}

std::int64_t backfillWordMasteryObservationsStep(Connection& db, WordMasteryFillProgress& progress,
                                                 std::chrono::steady_clock::time_point deadline) {
    // Each word is recorded as it is read (a heavy month read whole held some
    // 160 MB of rows), walked on the time index from where the last step ended.
    // The observations write other tables than the one read.
    WordObservationMemo memo;
    auto statement = db.cached(
        "SELECT * FROM word_events WHERE timestamp >= ? AND id <= ?\n"
        "  AND (timestamp, id) > (?, ?) AND " +
        query_conventions::passiveWordEventPredicate() + "\nORDER BY timestamp ASC, id ASC");
    statement->bindAll(progress.sinceMs, progress.throughId, progress.afterTimestamp, progress.afterId);
    const auto indexes = RecordMapping<WordEvent>::columnIndexes(*statement);
    std::int64_t count = 0;
    while (statement->step()) {
        const auto event = RecordMapping<WordEvent>::decode(*statement, indexes);
        word_event_insert_queries::recordWordMasteryObservation(event, db);
        progress.afterTimestamp = event.timestamp;
        progress.afterId = event.id.value_or(progress.afterId);
        ++count;
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    statement->reset();
    return count;
}

void markWordGraduated(const std::string& word, std::int64_t graduatedAtMs, Connection& db) {
    db.run("UPDATE user_word_mastery SET graduated_at_ms = ?, transfer_gap_value = 0 WHERE word = ?", graduatedAtMs,
           word);
}

std::vector<drill_celebration_queries::GraduatedPattern> fetchGraduatedPathologyPatterns(
    const std::string& inputSourceId, Connection& db, std::optional<std::int64_t> nowMs) {
    using drill_celebration_queries::GraduatedPattern;
    const std::int64_t now = nowMs.value_or(currentTimeMs());
    // Databases before the snapshot column have no graduation-time rate.
    const bool hasSnapshot = db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM pragma_table_info('pathology_mastery') "
                                                       "WHERE name = 'error_rate_at_graduation_ms'")
                                 .value_or(0) > 0;
    auto statement = db.prepare(
        std::string("SELECT pm.pathology_class AS glyph, pm.graduated_at_ms, lt.error_rate            AS current_rate, ") +
        (hasSnapshot ? "pm.error_rate_at_graduation_ms AS snapshot_rate" : "NULL AS snapshot_rate") +
        " FROM pathology_mastery pm LEFT JOIN letter_transitions lt"
        " ON lt.input_source_id = pm.input_source_id AND lt.pathology_class = pm.pathology_class"
        " WHERE pm.input_source_id = ? AND pm.severity_flags = 0 AND pm.graduated_at_ms IS NOT NULL");
    statement.bindAll(inputSourceId);
    struct Aggregate {
        std::int64_t graduatedAtMs = 0;
        std::optional<double> maxRate;
        std::optional<double> snapshotRate;
    };
    std::vector<std::string> glyphs;  // in order of first appearance
    std::map<std::string, Aggregate> aggregates;
    while (statement.step()) {
        const auto glyph = statement.column<std::string>(0);
        const auto currentRate = query_conventions::lenientOptionalDouble(statement, 2);
        const auto snapshotRate = query_conventions::lenientOptionalDouble(statement, 3);
        auto [entry, inserted] = aggregates.try_emplace(glyph);
        Aggregate& aggregate = entry->second;
        if (inserted) {
            glyphs.push_back(glyph);
            aggregate = {statement.column<std::int64_t>(1), currentRate, snapshotRate};
            continue;
        }
        if (currentRate && (!aggregate.maxRate || *currentRate > *aggregate.maxRate)) aggregate.maxRate = currentRate;
        if (snapshotRate) aggregate.snapshotRate = snapshotRate;
    }
    std::vector<GraduatedPattern> patterns;
    for (const auto& glyph : glyphs) {
        const Aggregate& a = aggregates.at(glyph);
        GraduatedPattern::Status status;
        if (now - a.graduatedAtMs < kGraduationHoldMs) {
            status = GraduatedPattern::Status::holding;
        } else if (!a.snapshotRate) {
            status = GraduatedPattern::Status::due;
        } else if (!a.maxRate || *a.maxRate < *a.snapshotRate + kGraduationRegressionRate) {
            status = GraduatedPattern::Status::holding;
        } else {
            status = GraduatedPattern::Status::due;
        }
        patterns.push_back({glyph, glyph, status, a.graduatedAtMs});
    }
    std::stable_sort(patterns.begin(), patterns.end(), [](const GraduatedPattern& x, const GraduatedPattern& y) {
        const bool xDue = x.status == GraduatedPattern::Status::due;
        const bool yDue = y.status == GraduatedPattern::Status::due;
        if (xDue != yDue) return xDue;
        return x.graduatedAtMs < y.graduatedAtMs;
    });
    return patterns;
}

}  // namespace tarnwick::mastery_queries
