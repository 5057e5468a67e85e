#include "models/queries/SpellingQueries.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "models/queries/QueryConventions.hpp"
#include "models/records/RecordMapping.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/ApostropheFreeContractions.hpp"
#include "vocabulary/LanguageCode.hpp"

namespace tarnwick::spelling_queries {
namespace {

// Stored contraction (apostrophe dropped) and its written form.
constexpr std::array<std::pair<std::string_view, std::string_view>, 34> kContractionDisplay{{
    {"aint", "ain't"},     {"arent", "aren't"},       {"couldnt", "couldn't"}, {"didnt", "didn't"},
    {"doesnt", "doesn't"}, {"dont", "don't"},         {"hadnt", "hadn't"},     {"hasnt", "hasn't"},
    {"havent", "haven't"}, {"heres", "here's"},       {"hes", "he's"},         {"hows", "how's"},
    {"im", "i'm"},         {"isnt", "isn't"},         {"ive", "i've"},         {"oclock", "o'clock"},
    {"shes", "she's"},     {"shouldnt", "shouldn't"}, {"thats", "that's"},     {"theres", "there's"},
    {"theyll", "they'll"}, {"theyd", "they'd"},       {"theyre", "they're"},   {"theyve", "they've"},
    {"wasnt", "wasn't"},   {"werent", "weren't"},     {"whats", "what's"},     {"wheres", "where's"},
    {"whos", "who's"},     {"wouldnt", "wouldn't"},   {"youll", "you'll"},     {"youd", "you'd"},
    {"youre", "you're"},   {"youve", "you've"},
}};

std::optional<LearnedWord> fetchLearnedWordRow(Connection& db, const std::string& word) {
    return fetchRecordByKey<LearnedWord>(db, word);
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

bool recordMisspelling(Connection& db, std::int64_t wordEventId, const std::string& dayKey,
                       const std::string& inputSourceId, std::string_view word) {
    db.run("UPDATE word_events SET was_misspelled = 1 WHERE id = ?", wordEventId);
    db.run("UPDATE daily_stats SET misspelled_words = COALESCE(misspelled_words, 0) + 1 "
           "WHERE date = ? AND input_source_id = ?",
           dayKey, inputSourceId);

    const std::string w = text::lowercased(word);
    if (db.fetchOne<std::int64_t>(
              "SELECT 1 FROM learned_words WHERE word = ? AND (learned_at IS NOT NULL OR removed_at IS NOT NULL)", w)) {
        return false;
    }
    auto row = fetchLearnedWordRow(db, w);
    if (!row) {
        LearnedWord candidate{w, dayKey, dayKey, 1, 1, std::nullopt, false, std::nullopt};
        insertRecord(db, candidate);
        return false;
    }
    row->occurrenceCount = std::max<std::int64_t>(row->occurrenceCount + 1, 0);
    if (row->lastSeenDate != dayKey) {
        row->distinctDays = std::max<std::int64_t>(row->distinctDays + 1, 0);
        row->lastSeenDate = dayKey;
    }
    updateRecord(db, *row);

    if (apostropheFreeContractions().contains(w)) return false;
    if (row->occurrenceCount < kAutoLearnOccurrences || row->distinctDays < kAutoLearnDistinctDays) return false;
    db.run("UPDATE learned_words SET learned_at = ? WHERE word = ? AND learned_at IS NULL", currentTimeMs(), w);
    return true;
}

void setMatchedLanguage(Connection& db, std::int64_t wordEventId, const LanguageCode& language) {
    db.run("UPDATE word_events SET matched_language = ? WHERE id = ?", language.databaseText(), wordEventId);
}

void decrementMisspelledWords(Connection& db, const std::string& dayKey, const std::string& inputSourceId) {
    db.run("UPDATE daily_stats SET misspelled_words = MAX(0, COALESCE(misspelled_words, 0) - 1) "
           "WHERE date = ? AND input_source_id = ?",
           dayKey, inputSourceId);
}

void markRealWord(Connection& db, std::int64_t wordEventId, const LanguageCode& language) {
    db.run("UPDATE word_events SET is_real_word = 1, was_misspelled = 0, matched_language = ? WHERE id = ?",
           language.databaseText(), wordEventId);
}

void clearMisspelledFlags(Connection& db, const std::vector<std::string>& finalWords) {
    if (finalWords.empty()) return;
    std::string placeholders;
    for (std::size_t i = 0; i < finalWords.size(); ++i) placeholders += i == 0 ? "?" : ",?";
    const std::string sql = "UPDATE word_events SET was_misspelled = 0\nWHERE final_word IN (" + placeholders +
                            ")\n  AND was_misspelled = 1\n  AND " + query_conventions::passiveWordEventPredicate();
    auto statement = db.prepare(sql);
    for (std::size_t i = 0; i < finalWords.size(); ++i) statement.bind(static_cast<int>(i + 1), finalWords[i]);
    statement.run();
}

std::vector<LearnedWord> fetchLearnedWords(Connection& reader) {
    return fetchRecords<LearnedWord>(reader, "SELECT * FROM learned_words WHERE learned_at IS NOT NULL ORDER BY word");
}

void addLearnedWord(Connection& db, std::string_view word) {
    const std::string w = text::trimmed(text::lowercased(word));
    const std::string today = formatDayKey(std::chrono::system_clock::now());
    LearnedWord learned{w, today, today, 0, 0, currentTimeMs(), true, std::nullopt};
    saveRecord(db, learned);
}

void removeLearnedWord(Connection& db, std::string_view word) {
    auto row = fetchLearnedWordRow(db, text::lowercased(word));
    if (!row) return;
    row->learnedAt = std::nullopt;
    row->removedAt = currentTimeMs();
    updateRecord(db, *row);
}

std::string displayWord(std::string_view word) {
    icu::UnicodeString key = unicode(word);
    key.toLower();
    key.findAndReplace(icu::UnicodeString(u'\''), icu::UnicodeString());
    key.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x2019)), icu::UnicodeString());
    const std::string keyText = utf8(key);
    const auto found = std::find_if(kContractionDisplay.begin(), kContractionDisplay.end(),
                                    [&](const auto& entry) { return entry.first == keyText; });
    if (found == kContractionDisplay.end()) return std::string(word);

    const icu::UnicodeString written = unicode(found->second);
    const icu::UnicodeString original = unicode(word);
    if (original == icu::UnicodeString(original).toUpper()) return utf8(icu::UnicodeString(written).toUpper());
    if (original.isEmpty() || !u_isupper(original.char32At(0))) return std::string(found->second);

    const std::int32_t restStart = original.moveIndex32(0, 1);
    const icu::UnicodeString rest(original, restStart);
    if (rest == icu::UnicodeString(rest).toLower()) {
        const std::int32_t writtenRest = written.moveIndex32(0, 1);
        icu::UnicodeString first(written, 0, writtenRest);
        return utf8(first.toUpper() + icu::UnicodeString(written, writtenRest));
    }
    return std::string(found->second);
}

}  // namespace tarnwick::spelling_queries
