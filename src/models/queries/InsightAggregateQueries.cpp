#include "models/queries/InsightAggregateQueries.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "models/ConsistencyStatistics.hpp"
#include "models/DatabaseManager.hpp"
#include "models/InsightDayTotals.hpp"
#include "models/QueryRowColumns.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/PeakWpmQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/InsightAggregateRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "shared/Formatters.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/LocalDayWindow.hpp"

namespace tarnwick::insight_aggregate_queries {
namespace {

constexpr std::int64_t kAggregateDayMs = 86'400'000;
constexpr const char* kCorrectedRate =
    "CAST(SUM(CASE WHEN was_corrected = 1 THEN 1 ELSE 0 END) AS REAL) /\nNULLIF(COUNT(*), 0) AS rate";
constexpr const char* kNotTerminal = "\n  AND COALESCE(typing_domain, 'unknown') != 'terminal'";

constexpr std::array<std::string_view, 18> kWorkAppMarkers{
    "xcode", "code",  "studio", "terminal", "iterm",    "slack",   "teams", "notion", "docs",
    "excel", "word",  "outlook", "intellij", "pycharm", "webstorm", "clion", "rider",  "datagrip"};

std::string passiveWordsInRange(bool excludeTerminal) {
    return " FROM word_events WHERE input_source_id = ? AND timestamp >= ? AND timestamp < ? AND " +
           query_conventions::passiveWordEventPredicate() + (excludeTerminal ? kNotTerminal : "");
}

// The passive words of a source in a time range, over the compact timing
// summary (the same rows, kept by triggers) once it reflects the whole
// history, else over word_events. Columns: timestamp, word_event_id (as id)
// and was_corrected.
std::string passiveTimingRowsInRange(bool summarized) {
    if (summarized) {
        return " FROM word_event_hourly_words WHERE input_source_id = ? AND timestamp >= ? AND timestamp < ?";
    }
    return passiveWordsInRange(false);
}

std::optional<double> correctionRate(Connection& reader, bool summarized, const std::string& inputSourceId,
                                     std::int64_t startMs, std::int64_t endMs) {
    auto statement = reader.prepare(std::string("SELECT ") + kCorrectedRate + passiveTimingRowsInRange(summarized));
    statement.bindAll(inputSourceId, startMs, endMs);
    if (!statement.step()) return std::nullopt;
    return QueryRowColumns(statement).optionalReal(statement, "rate");
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

// Every spelling whose SQLite LOWER is `lowered`: its ASCII letters in either
// case. Empty where the set would be large, where `lowered` is not ASCII
// lower case, or where this SQLite's LOWER folds more than ASCII.
std::vector<std::string> asciiCaseSpellings(Connection& reader, const std::string& lowered) {
    constexpr std::size_t kMaxLetters = 8;
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < lowered.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(lowered[i]);
        if (c >= 0x80 || (c >= 'A' && c <= 'Z')) return {};
        if (c >= 'a' && c <= 'z') letters.push_back(i);
    }
    if (lowered.empty() || letters.size() > kMaxLetters) return {};
    // The Kelvin sign lowers to "k" where LOWER follows Unicode.
    if (reader.fetchOne<std::int64_t>("SELECT lower(char(8490, 201)) = char(8490, 201)").value_or(0) != 1) return {};
    std::vector<std::string> spellings;
    for (std::size_t mask = 0; mask < (std::size_t{1} << letters.size()); ++mask) {
        std::string spelling = lowered;
        for (std::size_t bit = 0; bit < letters.size(); ++bit) {
            char& letter = spelling[letters[bit]];
            if (mask & (std::size_t{1} << bit)) letter = static_cast<char>(letter - 'a' + 'A');
        }
        spellings.push_back(std::move(spelling));
    }
    return spellings;
}

template <typename Row>
void replaceDayRows(Connection& writer, const char* table, const std::string& inputSourceId,
                    const std::string& dayKey, const std::vector<Row>& rows) {
    writer.run(std::string("DELETE FROM ") + table + " WHERE input_source_id = ? AND date = ?", inputSourceId, dayKey);
    for (Row row : rows) insertRecord(writer, row);
}

}  // namespace

std::int64_t fetchInsightWordEventCount(Connection& reader, const std::string& inputSourceId) {
    return reader
        .fetchOne<std::int64_t>(word_event_summaries::ready(reader)
                                    ? "SELECT word_events FROM word_event_source_counts WHERE input_source_id = ?"
                                    : "SELECT COUNT(*) FROM word_events WHERE input_source_id = ?",
                                inputSourceId)
        .value_or(0);
}

InsightRowCounts fetchInsightRowCounts(Connection& reader, const std::string& inputSourceId,
                                       std::int64_t wordEvents) {
    const auto count = [&](const char* sql) { return reader.fetchOne<std::int64_t>(sql, inputSourceId).value_or(0); };
    InsightRowCounts counts;
    counts.wordEvents = wordEvents;
    counts.typingBursts = count("SELECT COUNT(*) FROM typing_bursts WHERE input_source_id = ?");
    counts.dailyStats = count("SELECT COUNT(*) FROM daily_stats WHERE input_source_id = ?");
    return counts;
}

InsightRowCounts fetchInsightRowCounts(Connection& reader, const std::string& inputSourceId) {
    return fetchInsightRowCounts(reader, inputSourceId, fetchInsightWordEventCount(reader, inputSourceId));
}

InsightRowCounts fetchInsightRowCounts(DatabaseManager& manager, const std::string& inputSourceId) {
    return manager.scheduledRead(
        "database_manager_insight_aggregates.fetch_insight_row_counts",
        [inputSourceId](Connection& reader) { return fetchInsightRowCounts(reader, inputSourceId); });
}

CorrectionRates fetchCorrectionRates(Connection& reader,
                                     const std::string& inputSourceId,
                                     std::int64_t nowMs, std::int64_t windowDays) {
    const std::int64_t window = windowDays * kAggregateDayMs;
    CorrectionRates rates;
    const bool summarized = word_event_summaries::ready(reader);
    rates.recent = correctionRate(reader, summarized, inputSourceId, nowMs - window, nowMs);
    rates.previous = correctionRate(reader, summarized, inputSourceId, nowMs - 2 * window, nowMs - window);
    return rates;
}

CorrectionRates fetchCorrectionRates(DatabaseManager& manager, const std::string& inputSourceId, std::int64_t nowMs,
                                     std::int64_t windowDays) {
    return manager.scheduledRead("database_manager_insight_aggregates.fetch_correction_rates",
                                 [inputSourceId, nowMs, windowDays](Connection& reader) {
                                     return fetchCorrectionRates(reader, inputSourceId, nowMs, windowDays);
                                 });
}

TopErrorWord fetchTopErrorWord(Connection& reader, const std::string& inputSourceId,
                               std::int64_t fromMs, std::int64_t toMs) {
    constexpr const char* kRanked =
        "\nGROUP BY +final_word HAVING error_count > 0 ORDER BY error_count DESC, final_word ASC LIMIT 1";
    // With the summary, only the window's corrected words are looked up in
    // word_events (a small share) rather than every word of the window.
    auto statement = reader.prepare(
        word_event_summaries::ready(reader)
            ? std::string("SELECT w.final_word AS final_word, COUNT(*) AS error_count\n"
                          "FROM word_event_hourly_words AS h CROSS JOIN word_events AS w ON w.id = h.word_event_id\n"
                          "WHERE h.input_source_id = ? AND h.timestamp >= ? AND h.timestamp < ? AND h.was_corrected = 1"
                          "\n  AND COALESCE(w.typing_domain, 'unknown') != 'terminal'") +
                  kRanked
            : "SELECT final_word, SUM(CASE WHEN was_corrected = 1 THEN 1 ELSE 0 END) AS error_count" +
                  passiveWordsInRange(true) + kRanked);
    statement.bindAll(inputSourceId, fromMs, toMs);
    if (!statement.step()) return {};
    const QueryRowColumns columns(statement);
    return {columns.optionalText(statement, "final_word"), columns.optionalInteger(statement, "error_count")};
}

TopErrorWord fetchTopErrorWord(DatabaseManager& manager, const std::string& inputSourceId,
                               std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to) {
    const std::int64_t fromMs = query_conventions::millisecondsSince1970(from),
                       toMs = query_conventions::millisecondsSince1970(to);
    return manager.scheduledRead("database_manager_insight_aggregates.fetch_top_error_word",
                                 [inputSourceId, fromMs, toMs](Connection& reader) {
                                     return fetchTopErrorWord(reader, inputSourceId, fromMs, toMs);
                                 });
}

FlowBurstProfile flowBurstProfile(const std::vector<TypingBurst>& bursts) {
    std::vector<double> speeds, longSpeeds;
    for (const auto& burst : bursts) {
        if (burst.wpm <= 0) continue;
        speeds.push_back(burst.wpm);
        if (burst.charCount >= peak_wpm_queries::kPeakMinimumChars) longSpeeds.push_back(burst.wpm);
    }
    FlowBurstProfile profile;
    // The burst pace the Dashboard and Trends show: long bursts only.
    profile.p90Wpm = peak_wpm_queries::percentile(longSpeeds, 0.9);
    if (speeds.size() >= 3) profile.wpmCoefficientOfVariation = coefficientOfVariation(speeds);
    for (const auto& burst : bursts) {
        const double seconds = std::max<double>(0.0, static_cast<double>(burst.endTs - burst.startTs) / 1000.0);
        profile.longestBurstSeconds = std::max(profile.longestBurstSeconds.value_or(seconds), seconds);
    }
    return profile;
}

FlowBurstProfile fetchFlowBurstProfile(const std::string& inputSourceId,
                                       std::chrono::system_clock::time_point from,
                                       std::chrono::system_clock::time_point to,
                                       const TypingBurstsLoader& loadBursts) {
    return flowBurstProfile(loadBursts(inputSourceId, from, to));
}

std::optional<double> fetchNightWordShare(Connection& reader, const std::string& inputSourceId,
                                          std::int64_t fromMs, std::int64_t toMs) {
    // Converting every word's time to local time was most of the cost. The
    // local hour changes only on quarter hours of UTC (every zone's offset and
    // clock change lies on one), so the words are counted per quarter hour and
    // each quarter's hour converted once, by SQLite as before; a quarter whose
    // first and last second disagree is converted word by word.
    const bool summarized = word_event_summaries::ready(reader);
    auto words = reader.prepare("SELECT timestamp" + passiveTimingRowsInRange(summarized) + " ORDER BY timestamp");
    words.bindAll(inputSourceId, fromMs, toMs);
    auto hours = reader.prepare(
        "SELECT CAST(strftime('%H', ?, 'unixepoch', 'localtime') AS INTEGER),"
        " CAST(strftime('%H', ?, 'unixepoch', 'localtime') AS INTEGER)");
    const auto isNight = [](std::int64_t hour) { return hour >= 20 || hour < 6; };
    constexpr std::int64_t kQuarterSeconds = 900;
    std::int64_t total = 0, night = 0;
    std::optional<std::int64_t> quarter;  // of the words counted in `pending`
    std::optional<bool> quarterIsNight;   // empty where the quarter's hour is not one
    std::int64_t pending = 0;
    const auto settle = [&] {
        if (quarterIsNight.value_or(false)) night += pending;
        pending = 0;
    };
    while (words.step()) {
        const std::int64_t seconds = words.columnInt64(0) / 1000;  // as SQLite's integer division
        const std::int64_t q =
            seconds >= 0 ? seconds / kQuarterSeconds : -((-seconds + kQuarterSeconds - 1) / kQuarterSeconds);
        ++total;
        if (q != quarter) {
            settle();
            quarter = q;
            hours.reset();
            hours.bindAll(q * kQuarterSeconds, q * kQuarterSeconds + kQuarterSeconds - 1);
            hours.step();
            const std::int64_t first = hours.columnInt64(0), last = hours.columnInt64(1);
            quarterIsNight = first == last ? std::optional<bool>(isNight(first)) : std::nullopt;
        }
        if (quarterIsNight) {
            ++pending;
            continue;
        }
        hours.reset();
        hours.bindAll(seconds, seconds);
        hours.step();
        if (isNight(hours.columnInt64(0))) ++night;
    }
    settle();
    if (total == 0) return std::nullopt;
    return static_cast<double>(night) / static_cast<double>(total);
}

std::optional<double> fetchNightWordShare(DatabaseManager& manager, const std::string& inputSourceId,
                                          std::chrono::system_clock::time_point from,
                                          std::chrono::system_clock::time_point to) {
    const std::int64_t fromMs = query_conventions::millisecondsSince1970(from),
                       toMs = query_conventions::millisecondsSince1970(to);
    return manager.scheduledRead("database_manager_insight_aggregates.fetch_night_word_share",
                                 [inputSourceId, fromMs, toMs](Connection& reader) {
                                     return fetchNightWordShare(reader, inputSourceId, fromMs, toMs);
                                 });
}

std::optional<std::int64_t> fetchUniqueVocabularyCount(Connection& reader,
                                                       const std::string& inputSourceId,
                                                       std::int64_t fromMs, std::int64_t toMs) {
    auto statement = reader.prepare("SELECT COUNT(DISTINCT LOWER(final_word))" + passiveWordsInRange(true));
    statement.bindAll(inputSourceId, fromMs, toMs);
    if (!statement.step()) return std::nullopt;
    return statement.column<std::optional<std::int64_t>>(0);
}

std::optional<std::int64_t> fetchUniqueVocabularyCount(DatabaseManager& manager, const std::string& inputSourceId,
                                                       std::chrono::system_clock::time_point from,
                                                       std::chrono::system_clock::time_point to) {
    const std::int64_t fromMs = query_conventions::millisecondsSince1970(from),
                       toMs = query_conventions::millisecondsSince1970(to);
    return manager.scheduledRead("database_manager_insight_aggregates.fetch_unique_vocabulary_count",
                                 [inputSourceId, fromMs, toMs](Connection& reader) {
                                     return fetchUniqueVocabularyCount(reader, inputSourceId, fromMs, toMs);
                                 });
}

StreakMaxima fetchStreakMaxima(Connection& reader, const std::string& inputSourceId,
                               const std::string& sinceDay) {
    auto statement = reader.prepare(
        "SELECT MAX(current_streak) AS current_streak, MAX(longest_streak) AS longest_streak FROM daily_stats "
        "WHERE input_source_id = ? AND date >= ?");
    statement.bindAll(inputSourceId, sinceDay);
    if (!statement.step()) return {};
    const QueryRowColumns columns(statement);
    return {columns.optionalInteger(statement, "current_streak"), columns.optionalInteger(statement, "longest_streak")};
}

TopAppShare fetchTopAppShare(Connection& reader, const std::string& inputSourceId,
                             const std::string& sinceDay) {
    auto total = reader.prepare("SELECT SUM(total_words) FROM insight_app_daily WHERE input_source_id = ? AND date >= ?");
    total.bindAll(inputSourceId, sinceDay);
    const auto totalWords = total.step() ? query_conventions::lenientDouble(total, 0) : 0.0;
    if (!(totalWords >= 1)) return {};
    auto statement = reader.prepare(
        "SELECT app_bundle_id, SUM(total_words) AS words FROM insight_app_daily WHERE input_source_id = ? AND "
        "date >= ? GROUP BY app_bundle_id ORDER BY words DESC, app_bundle_id ASC LIMIT 1");
    statement.bindAll(inputSourceId, sinceDay);
    if (!statement.step()) return {};
    const QueryRowColumns columns(statement);
    TopAppShare top;
    top.bundleId = columns.optionalText(statement, "app_bundle_id");
    const double words = columns.real(statement, "words");
    if (words > 0) top.share = words / totalWords;
    return top;
}

bool isWorkAppBundle(std::string_view bundleId) {
    const std::string lowered = text::lowercased(bundleId);
    return std::any_of(kWorkAppMarkers.begin(), kWorkAppMarkers.end(),
                       [&](std::string_view marker) { return lowered.find(marker) != std::string::npos; });
}

WorkPlayShare fetchWorkPlayShare(Connection& reader, const std::string& inputSourceId,
                                 const std::string& sinceDay) {
    auto statement = reader.prepare(
        "SELECT app_bundle_id, SUM(total_words) AS words FROM insight_app_daily WHERE input_source_id = ? AND "
        "date >= ? GROUP BY app_bundle_id");
    statement.bindAll(inputSourceId, sinceDay);
    const QueryRowColumns columns(statement);
    std::int64_t total = 0, work = 0;
    while (statement.step()) {
        const std::int64_t words = columns.integer(statement, "words");
        if (words <= 0) continue;
        total += words;
        if (isWorkAppBundle(columns.text(statement, "app_bundle_id"))) work += words;
    }
    if (total <= 0) return {};
    const double workShare = static_cast<double>(work) / static_cast<double>(total);
    return {workShare, std::max(0.0, 1.0 - workShare)};
}

WorkPlayShare fetchWorkPlayShare(DatabaseManager& manager, const std::string& inputSourceId,
                                 std::chrono::system_clock::time_point since) {
    const std::string sinceDay = formatDayKey(since);
    return manager.scheduledRead(
        "database_manager_insight_aggregates.fetch_work_play_share",
        [inputSourceId, sinceDay](Connection& reader) { return fetchWorkPlayShare(reader, inputSourceId, sinceDay); });
}

std::map<std::string, double> fetchWordLengthAccuracy(Connection& reader,
                                                      const std::string& inputSourceId,
                                                      const std::string& sinceDay) {
    auto statement = reader.prepare(
        "SELECT length_bucket, CAST(SUM(correct_words) AS REAL) / NULLIF(SUM(total_words), 0) AS accuracy "
        "FROM insight_word_length_daily WHERE input_source_id = ? AND date >= ? GROUP BY length_bucket");
    statement.bindAll(inputSourceId, sinceDay);
    const QueryRowColumns columns(statement);
    std::map<std::string, double> accuracy;
    while (statement.step()) {
        auto bucket = columns.optionalText(statement, "length_bucket");
        const auto value = columns.optionalReal(statement, "accuracy");
        if (bucket && value) accuracy[std::move(*bucket)] = *value * 100.0;
    }
    return accuracy;
}

std::map<std::string, double> fetchInsightPBMetrics(Connection& reader,
                                                    const std::string& inputSourceId) {
    auto statement = reader.prepare("SELECT metric_key, value FROM insight_pb_metrics WHERE input_source_id = ?");
    statement.bind(1, inputSourceId);
    const QueryRowColumns columns(statement);
    std::map<std::string, double> metrics;
    while (statement.step()) {
        auto key = columns.optionalText(statement, "metric_key");
        const auto value = columns.optionalReal(statement, "value");
        if (key && value) metrics[std::move(*key)] = *value;
    }
    return metrics;
}

std::map<std::string, double> fetchInsightPBMetrics(DatabaseManager& manager, const std::string& inputSourceId) {
    return manager.scheduledRead(
        "database_manager_insight_aggregates.fetch_insight_pb_metrics",
        [inputSourceId](Connection& reader) { return fetchInsightPBMetrics(reader, inputSourceId); });
}

std::optional<double> fetchWordCorrectionRateImprovement(Connection& reader, const std::string& word,
                                                         const std::string& inputSourceId,
                                                         std::int64_t recentStartMs,
                                                         std::int64_t nowMs,
                                                         std::int64_t previousStartMs) {
    const std::string lowered = text::lowercased(word);
    // The spellings that lower to the word, for seeks on the word index in
    // place of lowering every word of the two weeks; only where that set is
    // exact (SQLite's LOWER folds ASCII letters alone) and small.
    const auto spellings = asciiCaseSpellings(reader, lowered);
    const auto rate = [&](std::int64_t startMs, std::int64_t endMs) -> std::optional<double> {
        const std::string wordCondition =
            spellings.empty() ? "input_source_id = ? AND LOWER(final_word) = ?"
                              : "+input_source_id = ? AND final_word IN (" +
                                    joined(query_conventions::sqlPlaceholders(spellings.size()), ",") + ")";
        auto statement = reader.prepare(std::string("SELECT ") + kCorrectedRate + " FROM word_events WHERE " +
                                        wordCondition + " AND timestamp >= ? AND timestamp < ? AND " +
                                        query_conventions::passiveWordEventPredicate());
        int index = 0;
        statement.bind(++index, inputSourceId);
        if (spellings.empty()) statement.bind(++index, lowered);
        for (const auto& spelling : spellings) statement.bind(++index, spelling);
        statement.bind(++index, startMs);
        statement.bind(++index, endMs);
        if (!statement.step()) return std::nullopt;
        return QueryRowColumns(statement).optionalReal(statement, "rate");
    };
    const auto recent = rate(recentStartMs, nowMs);
    const auto previous = rate(previousStartMs, recentStartMs);
    if (!recent || !previous) return std::nullopt;
    return *previous - *recent;
}

std::vector<std::string> fetchWordEventDays(Connection& reader, const std::string& inputSourceId,
                                            std::optional<std::int64_t> sinceMs) {
    return query_conventions::fetchLocalDaysOfWordEvents(reader, "input_source_id = ?", {inputSourceId}, sinceMs);
}

// The rows' `current_streak` counts error-free words, not days: the day
// streak counts the days themselves.
std::optional<std::int64_t> fetchActiveDayStreak(Connection& reader,
                                                 const std::string& inputSourceId,
                                                 const std::string& todayKey,
                                                 const std::string& yesterdayKey) {
    const auto days = reader.fetchColumn<std::string>(
        "SELECT date FROM daily_stats WHERE input_source_id = ? AND date <= ? AND total_words > 0 "
        "ORDER BY date DESC",
        inputSourceId, todayKey);
    if (days.empty()) return std::nullopt;
    if (days.front() == todayKey) return consecutiveDaysEndingAt(days, todayKey);
    if (days.front() == yesterdayKey) return consecutiveDaysEndingAt(days, yesterdayKey);
    return std::nullopt;
}

}  // namespace tarnwick::insight_aggregate_queries

namespace tarnwick {
namespace {

std::vector<insight_aggregate_queries::InsightWordTotals> insightWordTotals(Connection& reader,
                                                                            const std::string& keyColumn,
                                                                            const std::string& keyCondition,
                                                                            const std::string& inputSourceId,
                                                                            std::int64_t startMs, std::int64_t endMs) {
    auto statement =
        reader.prepare("SELECT " + keyColumn +
                       " AS grouping_key, COUNT(*) AS total_words,\n"
                       " SUM(CASE WHEN was_corrected = 0 AND COALESCE(was_misspelled, 0) = 0 THEN 1 ELSE 0 END)"
                       " AS correct_real_words,\n"
                       " SUM(COALESCE(duration_ms, 0)) AS sum_duration_ms\n"
                       "FROM word_events WHERE input_source_id = ? AND timestamp >= ? AND timestamp < ? AND " +
                       query_conventions::passiveWordEventPredicate() + keyCondition + "\nGROUP BY grouping_key");
    statement.bindAll(inputSourceId, startMs, endMs);
    const QueryRowColumns columns(statement);
    std::vector<insight_aggregate_queries::InsightWordTotals> totals;
    while (statement.step()) {
        auto key = columns.optionalText(statement, "grouping_key");
        if (!key) continue;
        totals.push_back({std::move(*key), columns.integer(statement, "total_words"),
                          columns.integer(statement, "correct_real_words"),
                          columns.integer(statement, "sum_duration_ms")});
    }
    return totals;
}

using InsightTotalsByKey = std::map<std::string, insight_aggregate_queries::InsightWordTotals, std::less<>>;

void addInsightWords(InsightTotalsByKey& into, std::string_view key, std::int64_t words, std::int64_t correct,
                     std::int64_t durationMs) {
    auto found = into.find(key);
    if (found == into.end())
        found = into.emplace(std::string(key), insight_aggregate_queries::InsightWordTotals{std::string(key)}).first;
    found->second.totalWords += words;
    found->second.correctWords += correct;
    found->second.sumDurationMs += durationMs;
}

const char* lengthBucket(std::int64_t length) {
    if (length >= 9) return "9+";
    if (length >= 6) return "6-8";
    if (length >= 3) return "3-5";
    return nullptr;
}

// The day's passive words from the overview's narrow copy of them (its
// `clean` is the correct-word test here, its length LENGTH(final_word)), each
// matched with its duration in the timing summary: both are kept in the words'
// time order per source, so two short range reads stepped side by side stand
// for the wide history rows. Only once both hold every stored word.
void addNarrowDayTotals(Connection& reader, const std::string& inputSourceId, std::int64_t startMs, std::int64_t endMs,
                        InsightTotalsByKey& apps, InsightTotalsByKey& lengths) {
    auto words = reader.prepare(
        "SELECT timestamp, word_event_id, app_bundle_id, word_length, clean FROM overview_words\n"
        "WHERE input_source_id = ? AND timestamp >= ? AND timestamp < ? AND passive = 1\n"
        "ORDER BY timestamp, word_event_id");
    auto timings = reader.prepare(
        "SELECT timestamp, word_event_id, duration_ms FROM word_event_hourly_words\n"
        "WHERE input_source_id = ? AND timestamp >= ? AND timestamp < ? ORDER BY timestamp, word_event_id");
    words.bindAll(inputSourceId, startMs, endMs);
    timings.bindAll(inputSourceId, startMs, endMs);
    using Key = std::pair<std::int64_t, std::int64_t>;
    std::optional<Key> timed;  // the timing row `timings` stands on
    const auto nextTiming = [&] {
        timed = timings.step() ? std::optional<Key>({timings.columnInt64(0), timings.columnInt64(1)}) : std::nullopt;
    };
    nextTiming();
    while (words.step()) {
        const Key word{words.columnInt64(0), words.columnInt64(1)};
        while (timed && *timed < word) nextTiming();
        const std::int64_t durationMs = timed && *timed == word && !timings.isNull(2) ? timings.columnInt64(2) : 0;
        const std::int64_t correct = words.columnInt64(4) != 0 ? 1 : 0;
        if (!words.isNull(2)) {
            const std::string_view app = words.columnTextView(2);
            if (!app.empty()) addInsightWords(apps, app, 1, correct, durationMs);
        }
        if (words.isNull(3)) continue;
        if (const char* bucket = lengthBucket(words.columnInt64(3)))
            addInsightWords(lengths, bucket, 1, correct, durationMs);
    }
}

}  // namespace

std::string insightLengthBucketSql(const std::string& row) {
    const std::string length = "LENGTH(" + (row.empty() ? std::string() : row + ".") + "final_word)";
    return "CASE WHEN " + length + " BETWEEN 3 AND 5 THEN '3-5' WHEN " + length + " BETWEEN 6 AND 8 THEN '6-8' WHEN " +
           length + " >= 9 THEN '9+' END";
}

InsightDayTotals fetchInsightDayTotals(Connection& reader, const std::string& inputSourceId, std::int64_t startMs,
                                       std::int64_t endMs) {
    InsightTotalsByKey apps, lengths;
    if (overview_words::ready(reader) && word_event_summaries::ready(reader)) {
        addNarrowDayTotals(reader, inputSourceId, startMs, endMs, apps, lengths);
    } else {
        auto statement =
            reader.prepare("SELECT app_bundle_id, " + insightLengthBucketSql() +
                           " AS bucket,\n"
                           " COUNT(*) AS total_words,\n"
                           " SUM(CASE WHEN was_corrected = 0 AND COALESCE(was_misspelled, 0) = 0 THEN 1 ELSE 0 END)"
                           " AS correct_real_words,\n"
                           " SUM(COALESCE(duration_ms, 0)) AS sum_duration_ms\n"
                           "FROM word_events WHERE input_source_id = ? AND timestamp >= ? AND timestamp < ? AND " +
                           query_conventions::passiveWordEventPredicate() + "\nGROUP BY app_bundle_id, bucket");
        statement.bindAll(inputSourceId, startMs, endMs);
        const QueryRowColumns columns(statement);
        const auto add = [&](InsightTotalsByKey& into, std::string_view key) {
            addInsightWords(into, key, columns.integer(statement, "total_words"),
                            columns.integer(statement, "correct_real_words"),
                            columns.integer(statement, "sum_duration_ms"));
        };
        while (statement.step()) {
            const auto app = columns.optionalText(statement, "app_bundle_id");
            if (app && !app->empty()) add(apps, *app);
            if (const auto bucket = columns.optionalText(statement, "bucket")) add(lengths, *bucket);
        }
    }
    InsightDayTotals totals;
    for (auto& [key, value] : apps) totals.apps.push_back(std::move(value));
    for (auto& [key, value] : lengths) totals.wordLengths.push_back(std::move(value));
    return totals;
}

}  // namespace tarnwick

namespace tarnwick::insight_aggregate_queries {

std::vector<InsightWordTotals> fetchInsightAppTotals(Connection& reader,
                                                    const std::string& inputSourceId,
                                                    std::int64_t startMs,
                                                    std::int64_t endMs) {
    return insightWordTotals(reader, "app_bundle_id", "\n  AND app_bundle_id IS NOT NULL AND app_bundle_id != ''",
                             inputSourceId, startMs, endMs);
}

std::vector<InsightWordTotals> fetchInsightWordLengthTotals(
    Connection& reader, const std::string& inputSourceId, std::int64_t startMs, std::int64_t endMs) {
    return insightWordTotals(reader, insightLengthBucketSql(), "\n  AND LENGTH(final_word) >= 3", inputSourceId,
                             startMs, endMs);
}

InsightPersonalBests fetchInsightPersonalBests(Connection& reader,
                                               const std::string& inputSourceId) {
    InsightPersonalBests bests;
    const auto firstRow = [&](const char* sql, auto&& take) {
        auto statement = reader.prepare(sql);
        statement.bind(1, inputSourceId);
        if (statement.step()) take(statement, QueryRowColumns(statement));
    };
    firstRow("SELECT date, avg_wpm FROM daily_stats WHERE input_source_id = ? AND avg_wpm IS NOT NULL "
             "ORDER BY avg_wpm DESC, date ASC LIMIT 1",
             [&](const Statement& row, const QueryRowColumns& columns) {
                 const auto day = columns.optionalText(row, "date");
                 const auto value = columns.optionalReal(row, "avg_wpm");
                 if (day && value) bests.bestDailyWpm.emplace(*day, *value);
             });
    firstRow("SELECT start_ts, wpm FROM typing_bursts WHERE input_source_id = ? "
             "ORDER BY wpm IS NULL, wpm DESC, start_ts ASC LIMIT 1",
             [&](const Statement& row, const QueryRowColumns& columns) {
                 const auto start = columns.optionalInteger(row, "start_ts");
                 const auto value = columns.optionalReal(row, "wpm");
                 if (start && value) bests.bestBurstWpm.emplace(*start, *value);
             });
    firstRow("SELECT date, accuracy_pct FROM daily_stats WHERE input_source_id = ? "
             "ORDER BY accuracy_pct IS NULL, accuracy_pct DESC, date ASC LIMIT 1",
             [&](const Statement& row, const QueryRowColumns& columns) {
                 const auto day = columns.optionalText(row, "date");
                 const auto value = columns.optionalReal(row, "accuracy_pct");
                 if (day && value) bests.bestDailyAccuracy.emplace(*day, *value);
             });
    firstRow("SELECT date, longest_streak AS longest FROM daily_stats WHERE input_source_id = ? "
             "ORDER BY longest IS NULL, longest DESC, date ASC LIMIT 1",
             [&](const Statement& row, const QueryRowColumns& columns) {
                 const auto day = columns.optionalText(row, "date");
                 const auto value = columns.optionalInteger(row, "longest");
                 if (day && value) bests.longestStreak.emplace(*day, *value);
             });
    return bests;
}

void replaceInsightAppDaily(DatabaseManager& manager, const std::string& inputSourceId, const std::string& dayKey,
                            const std::vector<InsightAppDaily>& rows) {
    manager.withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) { replaceInsightAppDaily(writer, inputSourceId, dayKey, rows); });
    });
}

void replaceInsightWordLengthDaily(DatabaseManager& manager, const std::string& inputSourceId,
                                   const std::string& dayKey, const std::vector<InsightWordLengthDaily>& rows) {
    manager.withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) { replaceInsightWordLengthDaily(writer, inputSourceId, dayKey, rows); });
    });
}

void replaceInsightAppDaily(Connection& writer, const std::string& inputSourceId,
                            const std::string& dayKey, const std::vector<InsightAppDaily>& rows) {
    replaceDayRows(writer, "insight_app_daily", inputSourceId, dayKey, rows);
}

void replaceInsightWordLengthDaily(Connection& writer, const std::string& inputSourceId,
                                   const std::string& dayKey,
                                   const std::vector<InsightWordLengthDaily>& rows) {
    replaceDayRows(writer, "insight_word_length_daily", inputSourceId, dayKey, rows);
}

void replaceInsightPBMetrics(DatabaseManager& manager, const std::string& inputSourceId,
                             const std::vector<InsightPBMetric>& metrics) {
    // Only the aggregate's own keys are replaced: the same table holds the
    // stage pipeline's transition markers of the input source.
    manager.withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) { replaceInsightAggregateMetrics(writer, inputSourceId, metrics); });
    });
}

}  // namespace tarnwick::insight_aggregate_queries
