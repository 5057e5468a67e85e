#include "models/queries/KeptTrainingSnapshotQueries.hpp"

#include <string>
#include <vector>

#include "models/ChangeToken.hpp"
#include "models/db/Connection.hpp"
#include "models/db/Statement.hpp"

namespace tarnwick::kept_training_snapshot_queries {

namespace {

using Kind = MasteryValue::Kind;
// What a column of the mastery tables gives: its value, whether it is set, or nothing.
enum class Part { value, stamp, skipped };

Part partOf(std::string_view column) {
    for (const std::string_view stamp : {"last_mastery_compute", "last_mastery_compute_ms", "last_aggregated_ms"}) {
        if (column == stamp) return Part::stamp;
    }
    for (const std::string_view kind : {"substitution_count", "transposition_count", "omission_count",
                                        "insertion_count", "anticipation_count", "doubled_key_count"}) {
        if (column == kind) return Part::skipped;
    }
    return Part::value;
}

// The keys' error-kind rows (keycode -1) have no presses, so no load reads
// them; the repair sweep adds them as it classifies old words.
std::string whereOf(std::string_view table) { return table == "key_stats_v2" ? " WHERE keycode >= 0" : ""; }

void visitValue(const Statement& statement, int column, Part part, const MasteryStateVisitor& visit) {
    if (part == Part::skipped) return;
    const auto type = statement.columnType(column);
    if (type == Statement::ValueType::null) {
        visit.value({Kind::null, {}});
    } else if (part == Part::stamp) {
        visit.value({Kind::stampSet, {}});
    } else if (type == Statement::ValueType::integer) {
        // Numbers as stored: turning each into text took a quarter of the token's read.
        const std::int64_t number = statement.columnInt64(column);
        visit.value({Kind::integer, {reinterpret_cast<const char*>(&number), sizeof number}});
    } else if (type == Statement::ValueType::real) {
        const double number = statement.columnDouble(column);
        visit.value({Kind::real, {reinterpret_cast<const char*>(&number), sizeof number}});
    } else {
        visit.value({Kind::text, statement.columnTextView(column)});
    }
}

}  // namespace

std::int64_t historyMarks(Connection& db) {
    return readChangeToken(db, {"SELECT COALESCE(MAX(rowid), 0) FROM word_events",
                                "SELECT COALESCE(MAX(rowid), 0) FROM key_stats_v2 WHERE keycode >= 0",
                                "SELECT COALESCE(MAX(rowid), 0) FROM key_stats_daily",
                                "SELECT COALESCE(MAX(rowid), 0) FROM letter_transitions",
                                "SELECT COALESCE(MAX(rowid), 0) FROM letter_trigrams",
                                "SELECT COALESCE(MAX(rowid), 0) FROM daily_stats",
                                "SELECT COALESCE(MAX(rowid), 0) FROM drill_sessions",
                                "SELECT COALESCE(MAX(rowid), 0) FROM drill_attributions",
                                "SELECT COALESCE(MAX(rowid), 0) FROM pathology_mastery",
                                "SELECT COALESCE(MAX(rowid), 0) FROM user_word_mastery",
                                "SELECT COALESCE(MAX(rowid), 0) FROM transfer_tests"});
}

std::int64_t stepOutcomeMarks(Connection& db) {
    return readChangeToken(db, {"SELECT COUNT(completed_at_ms) FROM curriculum_steps",
                                "SELECT COALESCE(MAX(completed_at_ms), 0) FROM curriculum_steps"});
}

std::int64_t planMarks(Connection& db) {
    return readChangeToken(db, {"SELECT COALESCE(MAX(rowid), 0) FROM curriculum_sessions",
                                "SELECT COALESCE(MAX(completed_at_ms), 0) FROM curriculum_sessions",
                                "SELECT COALESCE(MAX(rowid), 0) FROM curriculum_steps"});
}

std::int64_t openSessionsCreatedBefore(Connection& db, std::int64_t createdBeforeMs) {
    return db
        .fetchOne<std::int64_t>(
            "SELECT COUNT(*) FROM curriculum_sessions WHERE completed_at_ms IS NULL AND created_at_ms < ?",
            createdBeforeMs)
        .value_or(0);
}

void walkMasteryState(Connection& db, std::string_view averageFlightKey, std::string_view averageWordCharFlightKey,
                      const MasteryStateVisitor& visit) {
    for (const char* table : {"letter_transitions", "letter_trigrams", "key_stats_v2", "user_word_mastery",
                              "pathology_mastery", "transfer_tests", "bottleneck_focus"}) {
        auto statement = db.prepare(std::string("SELECT * FROM ") + table + whereOf(table) + " ORDER BY rowid");
        std::vector<Part> parts;
        for (int column = 0; column < statement.columnCount(); ++column) {
            parts.push_back(partOf(statement.columnName(column)));
        }
        visit.table(table);
        while (statement.step()) {
            visit.row();
            for (std::size_t column = 0; column < parts.size(); ++column) {
                visitValue(statement, static_cast<int>(column), parts[column], visit);
            }
        }
    }
    auto settings = db.prepare("SELECT value FROM settings WHERE key IN (?, ?) ORDER BY key");
    settings.bind(1, averageFlightKey);
    settings.bind(2, averageWordCharFlightKey);
    while (settings.step()) visitValue(settings, 0, Part::value, visit);
}

}  // namespace tarnwick::kept_training_snapshot_queries
