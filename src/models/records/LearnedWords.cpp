#include "models/records/LearnedWords.hpp"

#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace LearnedWords {

bool recordMisspelling(Connection& db, std::string_view word, const std::string& today, std::int64_t nowMs,
                       const std::unordered_set<std::string>& neverLearn) {
    const std::string key = text::lowercased(word);
    auto row = fetchRecordByKey<LearnedWord>(db, key);
    if (!row) {
        LearnedWord candidate{key, today, today, 1, 1, std::nullopt, false, std::nullopt};
        insertRecord(db, candidate);
        return false;  // a first sighting never learns a word
    }
    if (row->learnedAt || row->removedAt) return false;
    row->occurrenceCount += 1;
    if (row->lastSeenDate != today) {
        row->distinctDays += 1;
        row->lastSeenDate = today;
    }
    updateRecord(db, *row);
    if (row->occurrenceCount < kPromotionOccurrences || row->distinctDays < kPromotionDistinctDays) return false;
    if (neverLearn.contains(key)) return false;
    db.run("UPDATE learned_words SET learned_at = ?1 WHERE word = ?2 AND learned_at IS NULL", nowMs, key);
    return *db.fetchOne<std::int64_t>("SELECT changes()") > 0;
}

bool addManually(Connection& db, std::string_view word, const std::string& today, std::int64_t nowMs) {
    const std::string key = text::lowercased(text::trimmed(word));
    if (key.empty()) return false;
    LearnedWord learned{key, today, today, 0, 0, nowMs, true, std::nullopt};
    saveRecord(db, learned);
    return true;
}

bool remove(Connection& db, std::string_view word, std::int64_t nowMs) {
    auto row = fetchRecordByKey<LearnedWord>(db, text::lowercased(word));
    if (!row) return false;
    row->removedAt = nowMs;
    row->learnedAt = std::nullopt;
    updateRecord(db, *row);
    return true;
}

std::vector<LearnedWord> fetchLearned(Connection& db) {
    return fetchRecords<LearnedWord>(
        db, "SELECT * FROM learned_words WHERE learned_at IS NOT NULL AND removed_at IS NULL ORDER BY word");
}

}  // namespace LearnedWords

}  // namespace tarnwick
