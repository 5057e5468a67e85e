// v37: key statistics counted under characters that are not the base letter
// of their key are folded into the base letter's rows.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/migrations/MigrationBodies.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::migration_bodies {

namespace {

// Virtual key code (ANSI positions) to the lower-case letter of the key.
const std::map<std::int64_t, std::string>& keycodeLetterTable() {
    static const std::map<std::int64_t, std::string> table = {
        {0, "a"},  {1, "s"},  {2, "d"},  {3, "f"},  {4, "h"},  {5, "g"},  {6, "z"},  {7, "x"},  {8, "c"},
        {9, "v"},  {11, "b"}, {12, "q"}, {13, "w"}, {14, "e"}, {15, "r"}, {16, "y"}, {17, "t"}, {31, "o"},
        {32, "u"}, {34, "i"}, {35, "p"}, {37, "l"}, {38, "j"}, {40, "k"}, {45, "n"}, {46, "m"},
    };
    return table;
}

// What Option with a letter key types on the US layout, to that letter.
const std::map<std::string, std::string>& optionCharacterLetterTable() {
    static const std::map<std::string, std::string> table = {
        {"\u00E5", "a"}, {"\u00DF", "s"}, {"\u2202", "d"}, {"\u0192", "f"}, {"\u00A9", "g"}, {"\u02D9", "h"},
        {"\u2206", "j"}, {"\u02DC", "n"}, {"\u02DA", "k"}, {"\u00AC", "l"}, {"\u03A9", "z"}, {"\u2248", "x"},
        {"\u00E7", "c"}, {"\u221A", "v"}, {"\u222B", "b"}, {"\u00B5", "m"}, {"\u00F8", "o"}, {"\u0153", "q"},
        {"\u2211", "w"}, {"\u00B4", "e"}, {"\u00AE", "r"}, {"\u2020", "t"}, {"\u00A5", "y"}, {"\u00FC", "u"},
        {"\u02C6", "i"}, {"\u03C0", "p"},
    };
    return table;
}

bool isNativeLetter(const std::string& character) {
    const std::string text = text::composed(character);
    return text.size() == 1 && text[0] >= 'a' && text[0] <= 'z';
}

std::string optionLetterOr(const std::string& character) {
    const auto& table = optionCharacterLetterTable();
    const auto found = table.find(text::composed(character));
    return found == table.end() ? character : found->second;
}

void foldKeyStats(Connection& db) {
    auto rows = db.prepare(R"sql(
SELECT keycode, key_char, input_source_id, total_presses, correct_presses, avg_press_duration_ms,
       last_updated, sum_squared_flight_ms, sum_flight_ms, flight_count, mastery_score, ema_flight_ms,
       recent_mastery
FROM key_stats_v2)sql");
    struct Row {
        std::int64_t keycode;
        std::string keyChar, source;
        std::int64_t total, correct;
        double avgDuration;
        std::optional<std::int64_t> lastUpdated;
        double sumSquared, sum;
        std::int64_t flightCount;
        double mastery;
        std::optional<double> emaFlight;
        double recentMastery;
    };
    std::vector<Row> moved;
    while (rows.step()) {
        Row row{rows.column<std::int64_t>(0), rows.column<std::string>(1), rows.column<std::string>(2),
                rows.column<std::int64_t>(3), rows.column<std::int64_t>(4),
                rows.column<std::optional<double>>(5).value_or(0.0), rows.column<std::optional<std::int64_t>>(6),
                rows.column<std::optional<double>>(7).value_or(0.0), rows.column<std::optional<double>>(8).value_or(0.0),
                rows.column<std::optional<std::int64_t>>(9).value_or(0),
                rows.column<std::optional<double>>(10).value_or(0.0), rows.column<std::optional<double>>(11),
                rows.column<std::optional<double>>(12).value_or(0.0)};
        if (row.keyChar.empty() || isNativeLetter(row.keyChar) || !keycodeLetterTable().count(row.keycode)) continue;
        moved.push_back(std::move(row));
    }
    for (const Row& row : moved) {
        const std::string& letter = keycodeLetterTable().at(row.keycode);
        const bool targetExists = db.fetchOne<int>(R"sql(
SELECT 1 FROM key_stats_v2 WHERE keycode = ?1 AND input_source_id IS ?2 AND key_char = ?3)sql",
                                                   row.keycode, row.source, letter)
                                      .has_value();
        if (targetExists) {
            db.run(R"sql(
UPDATE key_stats_v2 SET
    total_presses = total_presses + ?4,
    correct_presses = correct_presses + ?5,
    confidence_score = CASE WHEN total_presses + ?4 = 0 THEN 0.0
        ELSE CAST(correct_presses + ?5 AS REAL) / (total_presses + ?4) END,
    avg_press_duration_ms = CASE WHEN total_presses + ?4 > 0
        THEN (avg_press_duration_ms * total_presses + ?6 * ?4) / (total_presses + ?4) ELSE 0.0 END,
    last_updated = MAX(COALESCE(last_updated, 0), COALESCE(?7, 0)),
    sum_squared_flight_ms = sum_squared_flight_ms + ?8,
    sum_flight_ms = sum_flight_ms + ?9,
    flight_count = flight_count + ?10,
    mastery_score = NULL,
    ema_flight_ms = NULL,
    recent_mastery = NULL,
    last_mastery_compute = NULL
WHERE keycode = ?1 AND input_source_id IS ?2 AND key_char = ?3)sql",
                   row.keycode, row.source, letter, row.total, row.correct, row.avgDuration, row.lastUpdated,
                   row.sumSquared, row.sum, row.flightCount);
        } else {
            const double confidence = row.total < 1 ? 0.0 : static_cast<double>(row.correct) / row.total;
            db.run(R"sql(
INSERT INTO key_stats_v2 (
    keycode, input_source_id, key_char, total_presses, correct_presses, confidence_score,
    avg_press_duration_ms, last_updated, last_confidence_score, sum_squared_flight_ms, sum_flight_ms,
    flight_count, mastery_score, ema_flight_ms, recent_mastery, last_mastery_compute
) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, NULL, ?9, ?10, ?11, ?12, ?13, ?14, NULL))sql",
                   row.keycode, row.source, letter, row.total, row.correct, confidence, row.avgDuration,
                   row.lastUpdated, row.sumSquared, row.sum, row.flightCount, row.mastery, row.emaFlight,
                   row.recentMastery);
        }
        db.run(R"sql(DELETE FROM key_stats_v2 WHERE keycode = ?1 AND input_source_id IS ?2 AND key_char = ?3)sql",
               row.keycode, row.source, row.keyChar);
    }
}

// Rows whose input_source_id is NULL are matched with IS, so they fold into
// one target per date, key code and missing source instead of being counted twice.
void foldKeyStatsDaily(Connection& db) {
    auto rows = db.prepare(R"sql(
SELECT date, keycode, key_char, input_source_id, total_presses, correct_presses, sum_squared_flight_ms,
       sum_flight_ms, flight_count
FROM key_stats_daily)sql");
    struct Row {
        std::string date;
        std::int64_t keycode;
        std::string keyChar;
        std::optional<std::string> source;
        std::int64_t total, correct;
        double sumSquared, sum;
        std::int64_t flightCount;
    };
    std::vector<Row> moved;
    while (rows.step()) {
        Row row{rows.column<std::string>(0), rows.column<std::int64_t>(1), rows.column<std::string>(2),
                rows.column<std::optional<std::string>>(3), rows.column<std::int64_t>(4),
                rows.column<std::int64_t>(5), rows.column<std::optional<double>>(6).value_or(0.0),
                rows.column<std::optional<double>>(7).value_or(0.0),
                rows.column<std::optional<std::int64_t>>(8).value_or(0)};
        if (row.keyChar.empty() || isNativeLetter(row.keyChar) || !keycodeLetterTable().count(row.keycode)) continue;
        moved.push_back(std::move(row));
    }
    for (const Row& row : moved) {
        const std::string& letter = keycodeLetterTable().at(row.keycode);
        const bool targetExists = db.fetchOne<int>(R"sql(
SELECT 1 FROM key_stats_daily WHERE date = ?1 AND keycode = ?2 AND input_source_id IS ?3 AND key_char = ?4)sql",
                                                   row.date, row.keycode, row.source, letter)
                                      .has_value();
        if (targetExists) {
            db.run(R"sql(
UPDATE key_stats_daily SET
    total_presses = total_presses + ?5,
    correct_presses = correct_presses + ?6,
    sum_squared_flight_ms = sum_squared_flight_ms + ?7,
    sum_flight_ms = sum_flight_ms + ?8,
    flight_count = flight_count + ?9
WHERE date = ?1 AND keycode = ?2 AND input_source_id IS ?3 AND key_char = ?4)sql",
                   row.date, row.keycode, row.source, letter, row.total, row.correct, row.sumSquared, row.sum,
                   row.flightCount);
        } else {
            db.run(R"sql(
INSERT INTO key_stats_daily (
    date, keycode, input_source_id, key_char, total_presses, correct_presses, sum_squared_flight_ms,
    sum_flight_ms, flight_count
) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9))sql",
                   row.date, row.keycode, row.source, letter, row.total, row.correct, row.sumSquared, row.sum,
                   row.flightCount);
        }
        db.run(R"sql(
DELETE FROM key_stats_daily WHERE date = ?1 AND keycode = ?2 AND input_source_id IS ?3 AND key_char = ?4)sql",
               row.date, row.keycode, row.source, row.keyChar);
    }
}

struct TransitionRow {
    std::string date;  // empty for the totals table
    std::string from, to, source;
    std::int64_t errors, total;
    std::optional<std::int64_t> lastUpdated;
    double sum, sumSquared;
    std::int64_t flightCount;
    std::string foldedFrom, foldedTo;
};

// Reads the rows of a transitions table whose characters fold, with their
// folded pair.
std::vector<TransitionRow> foldableTransitions(Statement& rows, bool daily) {
    std::vector<TransitionRow> moved;
    while (rows.step()) {
        int c = 0;
        TransitionRow row;
        if (daily) row.date = rows.column<std::string>(c++);
        row.from = rows.column<std::string>(c++);
        row.to = rows.column<std::string>(c++);
        row.source = rows.column<std::string>(c++);
        row.errors = rows.column<std::int64_t>(c++);
        row.total = rows.column<std::int64_t>(c++);
        if (!daily) row.lastUpdated = rows.column<std::optional<std::int64_t>>(c++);
        row.sum = rows.column<std::optional<double>>(c++).value_or(0.0);
        row.sumSquared = rows.column<std::optional<double>>(c++).value_or(0.0);
        row.flightCount = rows.column<std::optional<std::int64_t>>(c++).value_or(0);
        row.foldedFrom = optionLetterOr(row.from);
        row.foldedTo = optionLetterOr(row.to);
        if (row.foldedFrom == row.from && row.foldedTo == row.to) continue;
        moved.push_back(std::move(row));
    }
    return moved;
}

void foldLetterTransitions(Connection& db) {
    auto rows = db.prepare(R"sql(
SELECT from_char, to_char, input_source_id, error_count, total_count, last_updated, sum_flight_ms,
       sum_squared_flight_ms, flight_count
FROM letter_transitions)sql");
    for (const TransitionRow& row : foldableTransitions(rows, false)) {
        const bool targetExists = db.fetchOne<int>(R"sql(
SELECT 1 FROM letter_transitions WHERE from_char = ?1 AND to_char = ?2 AND input_source_id IS ?3)sql",
                                                   row.foldedFrom, row.foldedTo, row.source)
                                      .has_value();
        if (targetExists) {
            db.run(R"sql(
UPDATE letter_transitions SET
    error_count = error_count + ?4,
    total_count = total_count + ?5,
    error_rate = CASE WHEN total_count + ?5 = 0 THEN 0.0
        ELSE CAST(error_count + ?4 AS REAL) / (total_count + ?5) END,
    last_updated = MAX(COALESCE(last_updated, 0), COALESCE(?6, 0)),
    sum_flight_ms = sum_flight_ms + ?7,
    sum_squared_flight_ms = sum_squared_flight_ms + ?8,
    flight_count = flight_count + ?9,
    mastery_score = NULL,
    ema_flight_ms = NULL,
    recent_mastery = NULL,
    last_mastery_compute = NULL
WHERE from_char = ?1 AND to_char = ?2 AND input_source_id IS ?3)sql",
                   row.foldedFrom, row.foldedTo, row.source, row.errors, row.total, row.lastUpdated, row.sum,
                   row.sumSquared, row.flightCount);
        } else {
            const double errorRate = row.total < 1 ? 0.0 : static_cast<double>(row.errors) / row.total;
            db.run(R"sql(
INSERT INTO letter_transitions (
    from_char, to_char, input_source_id, error_count, total_count, error_rate, last_error_rate, last_updated,
    sum_flight_ms, sum_squared_flight_ms, flight_count, mastery_score, ema_flight_ms, recent_mastery,
    last_mastery_compute
) VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, ?7, ?8, ?9, ?10, NULL, NULL, NULL, NULL))sql",
                   row.foldedFrom, row.foldedTo, row.source, row.errors, row.total, errorRate, row.lastUpdated,
                   row.sum, row.sumSquared, row.flightCount);
        }
        db.run(R"sql(DELETE FROM letter_transitions WHERE from_char = ?1 AND to_char = ?2 AND input_source_id IS ?3)sql",
               row.from, row.to, row.source);
    }
}

void foldLetterTransitionsDaily(Connection& db) {
    auto rows = db.prepare(R"sql(
SELECT date, from_char, to_char, input_source_id, error_count, total_count, sum_flight_ms,
       sum_squared_flight_ms, flight_count
FROM letter_transitions_daily)sql");
    for (const TransitionRow& row : foldableTransitions(rows, true)) {
        const bool targetExists = db.fetchOne<int>(R"sql(
SELECT 1 FROM letter_transitions_daily
WHERE date = ?1 AND from_char = ?2 AND to_char = ?3 AND input_source_id IS ?4)sql",
                                                   row.date, row.foldedFrom, row.foldedTo, row.source)
                                      .has_value();
        if (targetExists) {
            db.run(R"sql(
UPDATE letter_transitions_daily SET
    error_count = error_count + ?5,
    total_count = total_count + ?6,
    sum_flight_ms = sum_flight_ms + ?7,
    sum_squared_flight_ms = sum_squared_flight_ms + ?8,
    flight_count = flight_count + ?9
WHERE date = ?1 AND from_char = ?2 AND to_char = ?3 AND input_source_id IS ?4)sql",
                   row.date, row.foldedFrom, row.foldedTo, row.source, row.errors, row.total, row.sum,
                   row.sumSquared, row.flightCount);
        } else {
            db.run(R"sql(
INSERT INTO letter_transitions_daily (
    date, from_char, to_char, input_source_id, error_count, total_count, sum_flight_ms,
    sum_squared_flight_ms, flight_count
) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9))sql",
                   row.date, row.foldedFrom, row.foldedTo, row.source, row.errors, row.total, row.sum,
                   row.sumSquared, row.flightCount);
        }
        db.run(R"sql(
DELETE FROM letter_transitions_daily
WHERE date = ?1 AND from_char = ?2 AND to_char = ?3 AND input_source_id IS ?4)sql",
               row.date, row.from, row.to, row.source);
    }
}

}  // namespace

void v37_normalize_non_native_characters(Connection& db) {
    foldKeyStats(db);
    foldKeyStatsDaily(db);
    foldLetterTransitions(db);
    foldLetterTransitionsDaily(db);
}

}  // namespace tarnwick::migration_bodies
