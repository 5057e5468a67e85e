#include "models/queries/AnalysisQueries.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "models/DatabaseManager.hpp"
#include "models/QueryRowColumns.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/StatisticsBatchQueries.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::analysis_queries {
namespace {

constexpr std::int64_t kEstablishedTransitionCount = 20;
constexpr std::int64_t kAnalysisDayMs = 86'400'000;
constexpr const char* kWindowStartDay = "date(? / 1000, 'unixepoch', 'localtime')";

// The positions of a JSON array of integers; anything else gives none.
std::set<std::int64_t> analysisErrorPositions(const std::optional<std::string>& json) {
    if (!json) return {};
    const auto parsed = nlohmann::json::parse(*json, nullptr, false);
    if (!parsed.is_array()) return {};
    std::set<std::int64_t> positions;
    for (const auto& element : parsed) {
        if (!element.is_number_integer()) return {};
        positions.insert(element.get<std::int64_t>());
    }
    return positions;
}

bool isTrigramText(const std::string& trigram) {
    return std::all_of(trigram.begin(), trigram.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '\''; });
}

}  // namespace

std::string transitionImpactKey(std::string_view fromChar, std::string_view toChar) {
    std::string key(fromChar);
    key += '\x1f';
    key += toChar;
    return key;
}

std::vector<LetterTransition> fetchEstablishedLetterTransitions(Connection& reader, const std::string& inputSourceId) {
    return fetchRecords<LetterTransition>(
        reader, "SELECT * FROM letter_transitions WHERE input_source_id = ? AND total_count >= ?", inputSourceId,
        kEstablishedTransitionCount);
}

std::vector<LetterTransition> fetchPriorityLetterTransitions(Connection& reader, const std::string& inputSourceId,
                                                             std::int64_t limit) {
    return fetchRecords<LetterTransition>(
        reader,
        "SELECT * FROM letter_transitions WHERE input_source_id = ?\n"
        " AND total_count >= 20\n"
        " AND mastery_score > 0\n"
        "ORDER BY ((1.0 - mastery_score / 100.0) + CASE WHEN mastery_score > recent_mastery THEN "
        "(mastery_score - recent_mastery) / 100.0 * 0.5 ELSE 0 END) DESC\n"
        "LIMIT ?",
        inputSourceId, limit);
}

std::vector<LetterTransition> fetchMasteryScoredLetterTransitions(Connection& reader, const std::string& inputSourceId,
                                                                  std::int64_t minTotalCount) {
    return fetchRecords<LetterTransition>(reader,
                                          "SELECT * FROM letter_transitions WHERE input_source_id = ? AND "
                                          "total_count >= ? AND last_mastery_compute IS NOT NULL",
                                          inputSourceId, minTotalCount);
}

std::vector<KeyStatDaily> fetchKeyStatDailies(Connection& reader, const std::string& inputSourceId) {
    return fetchRecords<KeyStatDaily>(reader, "SELECT * FROM key_stats_daily WHERE input_source_id = ?",
                                      inputSourceId);
}

void visitKeyStatDailyPresses(Connection& reader, const std::string& inputSourceId, std::int64_t minPresses,
                              const std::function<void(const KeyStatDaily&)>& visit) {
    auto statement = reader.prepare(
        "SELECT date, key_char, total_presses, correct_presses FROM key_stats_daily NOT INDEXED\n"
        "WHERE input_source_id = ? AND total_presses >= ?");
    statement.bindAll(inputSourceId, minPresses);
    KeyStatDaily daily;
    daily.inputSourceId = inputSourceId;
    while (statement.step()) {
        daily.date = statement.columnTextView(0);
        daily.keyChar = statement.column<std::optional<std::string>>(1);
        daily.totalPresses = statement.column<std::int64_t>(2);
        daily.correctPresses = statement.column<std::int64_t>(3);
        visit(daily);
    }
}

std::map<std::string, double> fetchWeightedWPMByDate(Connection& reader, const std::string& inputSourceId,
                                                     const std::optional<std::string>& fromDay) {
    auto statement = reader.prepare(
        std::string("SELECT date, SUM(wpm * char_count) / NULLIF(SUM(char_count), 0) AS weighted_wpm\n"
                    "FROM typing_bursts WHERE input_source_id = ?") +
        (fromDay ? " AND date >= ?" : "") + " GROUP BY date");
    statement.bind(1, inputSourceId);
    if (fromDay) statement.bind(2, *fromDay);
    const QueryRowColumns columns(statement);
    std::map<std::string, double> byDate;
    while (statement.step()) {
        auto date = columns.optionalText(statement, "date");
        const auto wpm = columns.optionalReal(statement, "weighted_wpm");
        if (date && wpm) byDate.emplace(std::move(*date), *wpm);
    }
    return byDate;
}

namespace {

// Binds the lowest time, the time above the words, the source and the most words.
std::string recentKeyedWordsSql(std::string_view columns) {
    return "SELECT " + std::string(columns) +
           " FROM word_events WHERE timestamp >= ? AND timestamp < ? AND input_source_id = ? AND " +
           query_conventions::passiveWordEventPredicate() +
           " AND intended_keys IS NOT NULL ORDER BY timestamp DESC LIMIT ?";
}

}  // namespace

std::vector<WordEvent> fetchRecentKeyedWordEvents(Connection& reader, const std::string& inputSourceId,
                                                  std::int64_t sinceMs) {
    return fetchRecords<WordEvent>(reader, recentKeyedWordsSql("*"), sinceMs, std::numeric_limits<std::int64_t>::max(),
                                   inputSourceId, kRecentKeyedWordLimit);
}

void visitRecentKeyedWordEventsForKeyReasons(const KeyedWordPageRead& readPage, const std::string& inputSourceId,
                                             std::int64_t sinceMs, std::int64_t nowMs,
                                             const std::function<void(WordEvent)>& visit, std::int64_t limit) {
    static const std::string sql = recentKeyedWordsSql(
        "id, timestamp, app_bundle_id, input_source_id, '' AS first_attempt, '' AS final_word, was_corrected, "
        "was_misspelled, error_positions, error_keys, intended_keys, is_real_word, error_types, "
        "classification_source, classification_retry_count");
    constexpr std::int64_t kPageMs = 5 * kAnalysisDayMs;
    // The first page is open above: it takes the words stored after `nowMs`,
    // and the later ones, all older, never meet a word stored meanwhile.
    std::int64_t above = std::numeric_limits<std::int64_t>::max();
    std::int64_t left = limit;
    for (std::int64_t from = std::max(sinceMs, nowMs - kPageMs); left > 0; from = std::max(sinceMs, from - kPageMs)) {
        readPage([&](Connection& reader) {
            visitRecords<WordEvent>(
                reader, sql,
                [&](WordEvent word) {
                    --left;
                    visit(std::move(word));
                },
                from, above, inputSourceId, left);
        });
        if (from <= sinceMs) break;
        above = from;
    }
}

std::vector<WordEvent> fetchRecentKeyedWordEvents(DatabaseManager& manager, const std::string& inputSourceId,
                                                  std::int64_t days) {
    const std::int64_t sinceMs = currentTimeMs() - days * kAnalysisDayMs;
    return manager.scheduledRead("database_manager_analysis.fetch_recent_keyed_word_events",
                                 [inputSourceId, sinceMs](Connection& reader) {
                                     return fetchRecentKeyedWordEvents(reader, inputSourceId, sinceMs);
                                 });
}

std::map<std::string, WindowedImpact> fetchWindowedKeyImpacts(
    Connection& reader, const std::string& inputSourceId, std::int64_t sinceMs) {
    auto statement = reader.prepare(std::string(
        "SELECT key_char, SUM(total_presses) AS occurrences_14d, SUM(total_presses - correct_presses) AS errors_14d\n"
        "FROM key_stats_daily WHERE input_source_id = ? AND date >= ") + kWindowStartDay + " GROUP BY key_char");
    statement.bindAll(inputSourceId, sinceMs);
    const QueryRowColumns columns(statement);
    std::map<std::string, WindowedImpact> impacts;
    while (statement.step()) {
        auto key = columns.text(statement, "key_char");
        if (key.empty()) continue;
        impacts[std::move(key)] = {std::max<std::int64_t>(0, columns.integer(statement, "occurrences_14d")),
                                   std::max<std::int64_t>(0, columns.integer(statement, "errors_14d"))};
    }
    return impacts;
}

std::optional<WindowedImpact> fetchWindowedKeyImpact(
    Connection& reader, const std::string& inputSourceId, const std::string& keyChar, std::int64_t sinceMs) {
    auto statement = reader.prepare(std::string(
        "SELECT SUM(total_presses) AS occurrences_14d, SUM(total_presses - correct_presses) AS errors_14d\n"
        "FROM key_stats_daily WHERE input_source_id = ? AND LOWER(key_char) = LOWER(?) AND date >= ") +
        kWindowStartDay);
    statement.bindAll(inputSourceId, keyChar, sinceMs);
    if (!statement.step()) return std::nullopt;
    const QueryRowColumns columns(statement);
    const WindowedImpact impact{std::max<std::int64_t>(0, columns.integer(statement, "occurrences_14d")),
                                std::max<std::int64_t>(0, columns.integer(statement, "errors_14d"))};
    if (impact.occurrences > 0 || impact.errors >= 1) return impact;
    return std::nullopt;
}

std::map<std::string, WindowedImpact> fetchWindowedTransitionImpacts(
    Connection& reader, const std::string& inputSourceId, std::int64_t sinceMs) {
    auto statement = reader.prepare(std::string(
        "SELECT from_char, to_char, SUM(total_count) AS occurrences_14d, SUM(error_count) AS errors_14d\n"
        "FROM letter_transitions_daily WHERE input_source_id = ? AND date >= ") + kWindowStartDay +
        " GROUP BY from_char, to_char");
    statement.bindAll(inputSourceId, sinceMs);
    const QueryRowColumns columns(statement);
    std::map<std::string, WindowedImpact> impacts;
    while (statement.step()) {
        const auto from = columns.text(statement, "from_char");
        const auto to = columns.text(statement, "to_char");
        if (from.empty() || to.empty()) continue;
        const std::int64_t occurrences = std::max<std::int64_t>(0, columns.integer(statement, "occurrences_14d"));
        const std::int64_t errors =
            std::min(std::max<std::int64_t>(0, columns.integer(statement, "errors_14d")), occurrences);
        impacts[transitionImpactKey(from, to)] = {occurrences, errors};
    }
    return impacts;
}

std::optional<WindowedImpact> fetchWindowedTransitionImpact(DatabaseManager& manager, const std::string& fromChar,
                                                            const std::string& toChar, std::int64_t sinceMs,
                                                            const std::string& inputSourceId) {
    const std::string from = statistics_batch_queries::normalizeTransitionChar(text::lowercased(fromChar));
    const std::string to = statistics_batch_queries::normalizeTransitionChar(text::lowercased(toChar));
    if (from.empty() || to.empty()) return std::nullopt;
    const auto impacts = manager.scheduledRead(
        "database_manager_analysis.fetch_windowed_transition_impact", [inputSourceId, sinceMs](Connection& reader) {
            return fetchWindowedTransitionImpacts(reader, inputSourceId, sinceMs);
        });
    const auto found = impacts.find(transitionImpactKey(from, to));
    if (found == impacts.end()) return std::nullopt;
    return found->second;
}

std::map<std::string, WindowedImpact> fetchWindowedTrigramImpacts(
    Connection& reader, const std::string& inputSourceId, std::int64_t sinceMs) {
    auto statement =
        reader.prepare("SELECT final_word, error_positions FROM word_events WHERE input_source_id = ? AND " +
                       query_conventions::passiveWordEventPredicate() +
                       " AND app_bundle_id IS NOT NULL AND app_bundle_id != ''"
                       " AND " +
                       query_conventions::localDayOnOrAfterTime("timestamp", 2) + " AND LENGTH(final_word) >= 3");
    statement.bindAll(inputSourceId, sinceMs, query_conventions::localDayOnOrAfterBound(sinceMs));
    const QueryRowColumns columns(statement);
    std::map<std::string, WindowedImpact> impacts;
    while (statement.step()) {
        const auto characters = text::characters(text::lowercased(columns.text(statement, "final_word")));
        if (characters.size() < 3) continue;
        const auto errors = analysisErrorPositions(columns.optionalText(statement, "error_positions"));
        for (std::size_t i = 0; i + 3 <= characters.size(); ++i) {
            const std::string trigram = characters[i] + characters[i + 1] + characters[i + 2];
            if (!isTrigramText(trigram)) continue;
            auto& impact = impacts[trigram];
            ++impact.occurrences;
            const auto first = errors.lower_bound(static_cast<std::int64_t>(i));
            if (first != errors.end() && *first < static_cast<std::int64_t>(i + 3)) ++impact.errors;
        }
    }
    return impacts;
}

}  // namespace tarnwick::analysis_queries
