#include "models/queries/MasteryEngineQueries.hpp"

#include "models/db/Connection.hpp"
#include "models/records/RecordMapping.hpp"

namespace tarnwick::mastery_engine_queries {

namespace {

std::string limitedDeleteSql(const char* table) {
    return std::string("DELETE FROM ") + table + " WHERE rowid IN (SELECT rowid FROM " + table +
           " WHERE date < ? LIMIT ?)";
}

}  // namespace

std::int64_t deleteDailyRowsBefore(Connection& db, DailyTable table, const std::string& cutoffDayKey,
                                   std::int64_t limit) {
    static const std::string transitionDays = limitedDeleteSql("letter_transitions_daily");
    static const std::string wordDays = limitedDeleteSql("user_word_mastery_daily");
    db.run(table == DailyTable::letterTransitions ? transitionDays : wordDays, cutoffDayKey, limit);
    return db.fetchOne<std::int64_t>("SELECT changes()").value_or(0);
}

void deleteAllDailyRowsBefore(Connection& db, const std::string& cutoffDayKey) {
    db.run("DELETE FROM letter_transitions_daily WHERE date < ?", cutoffDayKey);
    db.run("DELETE FROM user_word_mastery_daily WHERE date < ?", cutoffDayKey);
}

std::vector<LetterTransition> transitions(Connection& db) {
    return fetchRecords<LetterTransition>(db, "SELECT * FROM letter_transitions");
}

std::vector<LetterTransitionDaily> transitionDailiesFrom(Connection& db, const std::string& firstDayKey) {
    return fetchRecords<LetterTransitionDaily>(db, "SELECT * FROM letter_transitions_daily WHERE date >= ?",
                                               firstDayKey);
}

std::vector<KeyStat> keyStats(Connection& db) { return fetchRecords<KeyStat>(db, "SELECT * FROM key_stats_v2"); }

std::vector<StoredWordMastery> storedWordMastery(Connection& db) {
    auto statement = db.prepare(
        "SELECT word, total_observations, total_correct, ema_char_flight_ms, mastery_score, recent_mastery, "
        "frequency_weight_norm, graduated_at_ms FROM user_word_mastery");
    std::vector<StoredWordMastery> words;
    while (statement.step()) {
        words.push_back({statement.column<std::optional<std::string>>(0),
                         statement.column<std::optional<std::int64_t>>(1).value_or(0),
                         statement.column<std::optional<std::int64_t>>(2).value_or(0),
                         statement.column<std::optional<double>>(3), statement.column<std::optional<double>>(4),
                         statement.column<std::optional<double>>(5), statement.column<std::optional<double>>(6),
                         statement.column<std::optional<std::int64_t>>(7)});
    }
    return words;
}

void clearWordGraduation(Connection& db, const std::string& word) {
    db.run("UPDATE user_word_mastery SET graduated_at_ms = NULL WHERE word = ?", word);
}

std::int64_t totalKeyPresses(Connection& db) {
    return db.fetchOne<std::int64_t>("SELECT COALESCE(SUM(total_presses), 0) FROM key_stats_v2").value_or(0);
}

}  // namespace tarnwick::mastery_engine_queries
