// The per-day rebuild of the aggregate tables and the canonical partition
// rebuild: both recompute a day from its stored word events and replays.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/db/Connection.hpp"
#include "models/db/DatabaseError.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/queries/OverviewProjectionQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "rescoring/ReScoreEngine.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/ErrorType.hpp"
#include "vocabulary/KeyboardGeometry.hpp"

namespace tarnwick {

namespace {

constexpr double kDefaultFlightMs = 200.0;
constexpr double kCeilingFactor = 2.5;
constexpr double kCorrectionGapMs = 1000.0;

// The six error kinds a daily row counts; the others count nowhere.
struct ErrorTypeCounts {
    std::int64_t substitution = 0, transposition = 0, omission = 0, insertion = 0, anticipation = 0, doubledKey = 0;
};

// Counts one corrected word's error kinds; text that is not an array of known
// kinds counts nothing.
void addErrorTypes(const std::optional<std::string>& json, ErrorTypeCounts& counts) {
    if (!json) return;
    const auto parsed = nlohmann::json::parse(*json, nullptr, false);
    if (!parsed.is_array()) return;
    std::vector<ErrorType> kinds;
    for (const auto& item : parsed) {
        if (!item.is_string()) return;
        const auto kind = enumFromRawValue<ErrorType>(item.get<std::string>());
        if (!kind) return;
        kinds.push_back(*kind);
    }
    for (const ErrorType kind : kinds) {
        switch (kind) {
            case ErrorType::substitution: ++counts.substitution; break;
            case ErrorType::transposition: ++counts.transposition; break;
            case ErrorType::omission: ++counts.omission; break;
            case ErrorType::insertion: ++counts.insertion; break;
            case ErrorType::anticipation: ++counts.anticipation; break;
            case ErrorType::doubledKey: ++counts.doubledKey; break;
            default: break;
        }
    }
}

struct DayAccumulator {
    std::int64_t totalWords = 0, correctWords = 0, misspelledWords = 0, totalCorrections = 0;
    std::int64_t currentStreak = 0, longestStreak = 0;
    ReScoreEngine::KeystrokeCounts keystrokes;
    bool everyWordReplayed = true;
    ErrorTypeCounts errors;
};

struct TransitionAggregate {
    std::int64_t errorCount = 0, totalCount = 0, flightCount = 0;
    double sumFlightMs = 0, sumSquaredFlightMs = 0;
};

double accuracy(std::int64_t correct, std::int64_t total) {
    return total == 0 ? 0.0 : static_cast<double>(correct) / static_cast<double>(total) * 100.0;
}

std::optional<double> weightedWpm(Connection& db, const std::string& date, const std::string& source) {
    return db
        .fetchOne<std::optional<double>>("SELECT SUM(wpm * char_count) / NULLIF(SUM(char_count), 0) FROM typing_bursts\n"
                                         "WHERE date = ? AND COALESCE(input_source_id, '') = ?",
                                         date, source)
        .value_or(std::nullopt);
}

// Capture counted every word's keystrokes, but a rebuild can count only the
// words that still have a replay: replays go after 30 days, a terminal's words
// never keep one, and the user can turn them off. When some word had none, the
// counts capture stored stay, unless the replays alone count more.
ReScoreEngine::KeystrokeCounts keptKeystrokes(const ReScoreEngine::KeystrokeCounts& counted, bool everyWordReplayed,
                                              const std::optional<ReScoreEngine::KeystrokeCounts>& stored) {
    if (everyWordReplayed || !stored || stored->total < counted.total) return counted;
    return *stored;
}

std::optional<ReScoreEngine::KeystrokeCounts> storedKeystrokes(Connection& db, const std::string& date,
                                                               const std::string& source) {
    auto row = db.cached("SELECT COALESCE(total_keystrokes, 0), COALESCE(correction_keystrokes, 0),\n"
                         "       COALESCE(backspace_count, 0)\n"
                         "FROM daily_stats WHERE date = ? AND COALESCE(input_source_id, '') = ?");
    row->bindAll(date, source);
    if (!row->step()) return std::nullopt;
    ReScoreEngine::KeystrokeCounts counts{row->column<std::int64_t>(0), row->column<std::int64_t>(1),
                                          row->column<std::int64_t>(2)};
    row->reset();
    return counts;
}

// The counts a canonical partition's row is written with; the stored row is
// read only when some word had no replay.
ReScoreEngine::KeystrokeCounts partitionKeystrokes(Connection& db, const DailyStatsPartition& partition,
                                                   const ReScoreEngine::CanonicalPartitionStats& stats) {
    const ReScoreEngine::KeystrokeCounts counted{stats.totalKeystrokes, stats.correctionKeystrokes,
                                                 stats.backspaceCount};
    if (stats.everyWordReplayed) return counted;
    return keptKeystrokes(counted, false, storedKeystrokes(db, partition.date, partition.inputSourceId));
}

// A canonical partition's misspelled words as its write finds them: the
// spelling repairs change the flags of old days and recount them while a run
// reads its days well ahead of writing them, and the row written must not
// put back the count from before a repair.
std::int64_t currentMisspelledWords(Connection& db, const DailyStatsPartition& partition) {
    const auto sql = [](bool withSource) {
        const std::string source =
            withSource ? "we.input_source_id = ?" : "(we.input_source_id IS NULL OR we.input_source_id = '')";
        return "SELECT COUNT(*) FROM word_events we\nWHERE " + query_conventions::localDayMatch("we.timestamp") +
               "\n  AND " + source + "\n  AND " + query_conventions::passiveWordEventPredicate("we") +
               "\n  AND COALESCE(we.was_misspelled, 0) != 0";
    };
    static const std::string bySource = sql(true), withoutSource = sql(false);
    const bool withSource = !partition.inputSourceId.empty();
    auto count = db.cached(withSource ? bySource : withoutSource);
    if (withSource) count->bindAll(partition.date, partition.date, partition.date, partition.inputSourceId);
    else count->bindAll(partition.date, partition.date, partition.date);
    count->step();
    const std::int64_t misspelled = count->columnInt64(0);
    count->reset();
    return misspelled;
}

// The misspelled words a partition's row is written with: counted anew when
// they may have changed since the stats were read, else as read.
std::int64_t writtenMisspelledWords(Connection& db, const DailyStatsPartition& partition,
                                    const ReScoreEngine::CanonicalPartitionStats& stats, bool recount) {
    return recount ? currentMisspelledWords(db, partition) : stats.misspelledWords;
}

}  // namespace

std::string ReScoreEngine::trimmedSource(std::string_view text) { return text::trimmed(text); }

// ---------------------------------------------------------------------------
// Replays

std::optional<std::vector<ReScoreEngine::ReplayKeystroke>> ReScoreEngine::decodeReplay(std::string_view json) {
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (!parsed.is_array()) return std::nullopt;
    std::vector<ReplayKeystroke> keystrokes;
    keystrokes.reserve(parsed.size());
    // The short keys win over the long ones when both are present.
    const auto field = [](const nlohmann::json& item, const char* shortKey, const char* longKey) -> const nlohmann::json* {
        if (shortKey && item.contains(shortKey)) return &item[shortKey];
        if (longKey && item.contains(longKey)) return &item[longKey];
        return nullptr;
    };
    for (const auto& item : parsed) {
        if (!item.is_object()) return std::nullopt;
        ReplayKeystroke keystroke;
        if (const auto* key = field(item, "key", nullptr)) {
            if (!key->is_string()) return std::nullopt;
            keystroke.key = key->get<std::string>();
        }
        if (const auto* code = field(item, "keycode", nullptr); code && !code->is_null()) {
            if (!code->is_number_integer()) return std::nullopt;
            keystroke.keycode = code->get<std::int64_t>();
        }
        if (const auto* ts = field(item, "ts", "timestamp")) {
            if (!ts->is_number_unsigned() && !(ts->is_number_integer() && ts->get<std::int64_t>() >= 0)) return std::nullopt;
            keystroke.timestamp = ts->get<std::uint64_t>();
        }
        if (const auto* bs = field(item, "bs", "isBackspace")) {
            if (!bs->is_boolean()) return std::nullopt;
            keystroke.isBackspace = bs->get<bool>();
        }
        keystrokes.push_back(std::move(keystroke));
    }
    return keystrokes;
}

double ReScoreEngine::flightMs(std::uint64_t from, std::uint64_t to) {
    const std::uint64_t gap = from > to ? from - to : to - from;
    return static_cast<double>(gap) / 1'000'000.0;  // monotonic nanoseconds
}

ReScoreEngine::KeystrokeCounts ReScoreEngine::countReplayKeystrokes(const std::vector<ReplayKeystroke>& keystrokes) {
    KeystrokeCounts counts;
    counts.total = static_cast<std::int64_t>(keystrokes.size());
    for (std::size_t i = 0; i < keystrokes.size(); ++i) {
        if (!keystrokes[i].isBackspace) continue;
        ++counts.backspaces;
        // Only a backspace right after a key, within a second, is a correction.
        if (i >= 1 && !keystrokes[i - 1].isBackspace &&
            flightMs(keystrokes[i - 1].timestamp, keystrokes[i].timestamp) < kCorrectionGapMs) {
            counts.corrections += 2;
        }
    }
    return counts;
}

std::vector<ReScoreEngine::AnalyzedKeystroke> ReScoreEngine::analyzeKeystrokes(
    const std::vector<ReplayKeystroke>& keystrokes) {
    const auto& qwerty = KeyboardGeometry::qwerty();
    std::vector<AnalyzedKeystroke> analyzed;
    for (std::size_t i = 0; i < keystrokes.size(); ++i) {
        const auto& keystroke = keystrokes[i];
        if (keystroke.isBackspace) continue;
        AnalyzedKeystroke result;
        result.timestamp = keystroke.timestamp;
        result.keycode = keystroke.keycode.value_or(-1);
        result.wasError = i + 1 < keystrokes.size() && keystrokes[i + 1].isBackspace;
        result.afterErasure = i > 0 && keystrokes[i - 1].isBackspace;
        std::optional<std::string> letter;
        if (keystroke.keycode && *keystroke.keycode >= 0 && *keystroke.keycode <= 65535) {
            const auto found = qwerty.keyForKeycode.find(static_cast<std::uint16_t>(*keystroke.keycode));
            if (found != qwerty.keyForKeycode.end()) letter = text::lowercased(found->second);
        }
        if (letter) {
            result.character = *letter;
        } else {
            const auto characters = text::characters(keystroke.key);
            result.character = characters.empty() ? std::string(" ") : characters.front();
        }
        analyzed.push_back(std::move(result));
    }
    return analyzed;
}

// ---------------------------------------------------------------------------
// Flight-time ceiling

double ReScoreEngine::flightCeilingFromSetting(const std::optional<std::string>& text) {
    if (!text || text->empty()) return kDefaultFlightMs * kCeilingFactor;
    const std::string& value = *text;
    if (std::isspace(static_cast<unsigned char>(value.front())) || std::isspace(static_cast<unsigned char>(value.back()))) {
        return kDefaultFlightMs * kCeilingFactor;
    }
    char* end = nullptr;
    const double parsed = std::strtod(value.c_str(), &end);
    if (end != value.c_str() + value.size() || std::isnan(parsed) || !(parsed > 0)) {
        return kDefaultFlightMs * kCeilingFactor;
    }
    if (std::isinf(parsed)) return kDefaultFlightMs * kCeilingFactor;
    return parsed * kCeilingFactor;
}

double ReScoreEngine::loadFlightCeilingMs() {
    try {
        const auto value =
            deps_.database->scheduledRead("re_score_aggregates.load_flight_ceiling_ms",
                                          [](Connection& db) { return Setting::fetchValue(db, "user_avg_flight_ms"); });
        return flightCeilingFromSetting(value);
    } catch (const std::exception& error) {
        logCaughtError("re_score_aggregates.flight_ceiling_setting", error);
        return kDefaultFlightMs * kCeilingFactor;
    }
}

// ---------------------------------------------------------------------------
// One day

void ReScoreEngine::rebuildDay(Connection& db, const std::string& date, double flightCeilingMs) {
    std::map<std::string, double> wpmBySource;
    {
        auto rows = db.cached("SELECT COALESCE(input_source_id, '') AS input_source_id,\n"
                              "       SUM(wpm * char_count) / NULLIF(SUM(char_count), 0) AS weighted_wpm\n"
                              "FROM typing_bursts\n"
                              "WHERE date = ?\n"
                              "GROUP BY COALESCE(input_source_id, '')");
        rows->bindAll(date);
        while (rows->step()) {
            if (const auto wpm = rows->column<std::optional<double>>(1)) {
                wpmBySource[rows->column<std::string>(0)] = *wpm;
            }
        }
    }

    std::map<std::string, DayAccumulator> accumulators;
    std::vector<DatabaseManager::KeyStatDailyBatchInput> keyInputs;
    std::map<std::tuple<std::string, std::string, std::string>, TransitionAggregate> transitions;
    bool anyWord = false;
    // Terminal words never had per-key rows, so only the others' replays must
    // all be there for the day's per-key rows to be counted again.
    bool everyKeyedWordReplayed = true;
    {
        auto words = db.cached(
            "SELECT we.timestamp,\n"
            "       we.input_source_id,\n"
            "       we.was_corrected,\n"
            "       COALESCE(we.was_misspelled, 0) AS was_misspelled,\n"
            "       kr.keystroke_sequence,\n"
            "       we.error_types,\n"
            "       COALESCE(we.typing_domain, '') = 'terminal' AS in_terminal\n"
            "FROM word_events we\n"
            "LEFT JOIN keystroke_replay kr ON kr.word_event_id = we.id\n"
            "WHERE " +
            query_conventions::localDayMatch("we.timestamp") + "\n  AND " +
            query_conventions::passiveWordEventPredicate("we") + "\nORDER BY we.timestamp ASC, we.id ASC");
        words->bindAll(date, date, date);
        while (words->step()) {
            anyWord = true;
            const auto storedSource = words->column<std::optional<std::string>>(1);
            const std::string source = storedSource ? trimmedSource(*storedSource) : std::string();
            DayAccumulator& day = accumulators[source];
            ++day.totalWords;
            const bool corrected = words->column<std::optional<std::int64_t>>(2).value_or(0) != 0;
            if (corrected) {
                ++day.totalCorrections;
                day.currentStreak = 0;
                addErrorTypes(words->column<std::optional<std::string>>(5), day.errors);
            } else {
                ++day.correctWords;
                ++day.currentStreak;
                day.longestStreak = std::max(day.longestStreak, day.currentStreak);
            }
            if (words->column<std::int64_t>(3) != 0) ++day.misspelledWords;
            const auto sequence = words->column<std::optional<std::string>>(4);
            const auto replay = sequence ? decodeReplay(*sequence) : std::nullopt;
            if (!replay) {
                day.everyWordReplayed = false;
                if (words->column<std::int64_t>(6) == 0) everyKeyedWordReplayed = false;
                continue;
            }
            if (replay->empty()) continue;
            const auto counts = countReplayKeystrokes(*replay);
            day.keystrokes.total += counts.total;
            day.keystrokes.corrections += counts.corrections;
            day.keystrokes.backspaces += counts.backspaces;
            const auto analyzed = analyzeKeystrokes(*replay);
            const std::string transitionSource = source.empty() ? std::string("unknown") : source;
            for (std::size_t k = 0; k < analyzed.size(); ++k) {
                DatabaseManager::KeyStatDailyBatchInput input;
                input.date = date;
                input.keycode = analyzed[k].keycode;
                input.character = analyzed[k].character;
                input.inputSourceId = storedSource;
                input.correct = !analyzed[k].wasError;
                input.isRealWord = true;
                if (k > 0) input.durationMs = flightMs(analyzed[k - 1].timestamp, analyzed[k].timestamp);
                keyInputs.push_back(std::move(input));
                // Keys on either side of an erasure were never typed one after the other.
                if (k == 0 || analyzed[k].afterErasure) continue;
                auto& aggregate = transitions[{DatabaseManager::normalizeTransitionChar(analyzed[k - 1].character),
                                               DatabaseManager::normalizeTransitionChar(analyzed[k].character),
                                               transitionSource}];
                ++aggregate.totalCount;
                if (analyzed[k].wasError) {
                    ++aggregate.errorCount;
                    continue;
                }
                const double flight = flightMs(analyzed[k - 1].timestamp, analyzed[k].timestamp);
                if (flight > DatabaseManager::kMinimumFlightMs) {
                    const double capped = std::min(flight, flightCeilingMs);
                    ++aggregate.flightCount;
                    aggregate.sumFlightMs += capped;
                    aggregate.sumSquaredFlightMs += capped * capped;
                }
            }
        }
    }
    if (!anyWord) {
        db.run("DELETE FROM daily_stats WHERE date = ?", date);
        db.run("DELETE FROM key_stats_daily WHERE date = ?", date);
        db.run("DELETE FROM letter_transitions_daily WHERE date = ?", date);
        overview_projection_queries::reprojectOverviewDays(db, {date});
        return;
    }

    // The stored rows' counts by the source they are rebuilt under.
    std::map<std::string, KeystrokeCounts> stored;
    {
        auto rows = db.cached("SELECT COALESCE(input_source_id, ''), COALESCE(total_keystrokes, 0),\n"
                              "       COALESCE(correction_keystrokes, 0), COALESCE(backspace_count, 0)\n"
                              "FROM daily_stats WHERE date = ?");
        rows->bindAll(date);
        while (rows->step()) {
            KeystrokeCounts& counts = stored[trimmedSource(rows->column<std::string>(0))];
            counts.total += rows->column<std::int64_t>(1);
            counts.corrections += rows->column<std::int64_t>(2);
            counts.backspaces += rows->column<std::int64_t>(3);
        }
    }
    // A day some of whose words lost their replays keeps the per-key rows
    // capture wrote; a rebuild from the rest would drop those words' keys.
    const bool keepKeyRows =
        !everyKeyedWordReplayed &&
        db.fetchOne<std::int64_t>("SELECT EXISTS(SELECT 1 FROM key_stats_daily WHERE date = ?)", date).value_or(0) == 1;
    db.run("DELETE FROM daily_stats WHERE date = ?", date);
    if (!keepKeyRows) {
        db.run("DELETE FROM key_stats_daily WHERE date = ?", date);
        db.run("DELETE FROM letter_transitions_daily WHERE date = ?", date);
    }

    for (const auto& [source, day] : accumulators) {
        const auto wpm = wpmBySource.find(source);
        const auto storedCounts = stored.find(source);
        const KeystrokeCounts keystrokes =
            keptKeystrokes(day.keystrokes, day.everyWordReplayed,
                           storedCounts == stored.end() ? std::nullopt : std::optional(storedCounts->second));
        db.run("INSERT INTO daily_stats (\n"
               "    date, input_source_id, total_words, correct_words, accuracy_pct,\n"
               "    avg_wpm, consistency_score, longest_streak, total_corrections, current_streak,\n"
               "    total_keystrokes, correction_keystrokes, backspace_count, misspelled_words,\n"
               "    substitution_count, transposition_count, omission_count, insertion_count,\n"
               "    anticipation_count, doubled_key_count\n"
               ") VALUES (?, ?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               date, source, day.totalWords, day.correctWords, accuracy(day.correctWords, day.totalWords),
               wpm == wpmBySource.end() ? std::optional<double>() : std::optional<double>(wpm->second),
               day.longestStreak, day.totalCorrections, day.currentStreak, keystrokes.total,
               keystrokes.corrections, keystrokes.backspaces, day.misspelledWords, day.errors.substitution,
               day.errors.transposition, day.errors.omission, day.errors.insertion, day.errors.anticipation,
               day.errors.doubledKey);
    }
    if (keepKeyRows) {
        overview_projection_queries::reprojectOverviewDays(db, {date});
        return;
    }
    if (!keyInputs.empty()) DatabaseManager::upsertKeyStatsDailyBatch(keyInputs, db, flightCeilingMs);
    for (const auto& [identity, aggregate] : transitions) {
        db.run("INSERT INTO letter_transitions_daily (\n"
               "    date, from_char, to_char, input_source_id,\n"
               "    error_count, total_count, sum_flight_ms, sum_squared_flight_ms, flight_count\n"
               ")\n"
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
               "ON CONFLICT (date, from_char, to_char, input_source_id) DO UPDATE SET\n"
               "    error_count = error_count + excluded.error_count,\n"
               "    total_count = total_count + excluded.total_count,\n"
               "    sum_flight_ms = sum_flight_ms + excluded.sum_flight_ms,\n"
               "    sum_squared_flight_ms = sum_squared_flight_ms + excluded.sum_squared_flight_ms,\n"
               "    flight_count = flight_count + excluded.flight_count",
               date, std::get<0>(identity), std::get<1>(identity), std::get<2>(identity), aggregate.errorCount,
               aggregate.totalCount, aggregate.sumFlightMs, aggregate.sumSquaredFlightMs, aggregate.flightCount);
    }
    // The overview's projection of the day follows the rewritten rows.
    overview_projection_queries::reprojectOverviewDays(db, {date});
}

void ReScoreEngine::rebuildDayInSavepoint(Connection& db, const std::string& date, double flightCeilingMs) {
    db.execute("SAVEPOINT tarnwick_rescore_aggregate");
    try {
        rebuildDay(db, date, flightCeilingMs);
        db.execute("RELEASE SAVEPOINT tarnwick_rescore_aggregate");
    } catch (...) {
        try {
            db.execute("ROLLBACK TO SAVEPOINT tarnwick_rescore_aggregate");
            db.execute("RELEASE SAVEPOINT tarnwick_rescore_aggregate");
        } catch (const std::exception& error) {
            // The day's own failure goes on; the rollback's is only logged.
            logCaughtError("re_score_aggregates.savepoint_rollback", error);
        }
        throw;
    }
}

void ReScoreEngine::retryLockedOrBusy(const std::function<void()>& attempt, int limit,
                                      std::chrono::milliseconds delay) {
    for (int tried = 0;; ++tried) {
        try {
            attempt();
            return;
        } catch (const DatabaseError& error) {
            const bool contended = error.isBusyOrLocked();
            if (!contended || tried >= limit - 1) throw;
        }
        std::this_thread::sleep_for(delay);
    }
}

void ReScoreEngine::rebuildDayWithRetry(const std::string& date, double flightCeilingMs) {
    retryLockedOrBusy(
        [&] {
            deps_.database->withCountedPool([&](DatabasePool& pool) {
                pool.write([&](Connection& db) { rebuildDayInSavepoint(db, date, flightCeilingMs); });
            });
        },
        kAggregateRetryLimit, deps_.aggregateRetryDelay);
}

// ---------------------------------------------------------------------------
// Canonical partitions

bool ReScoreEngine::isPreviousCalendarDay(const std::string& day, const std::string& of) {
    const auto parse = [](const std::string& text) -> std::optional<std::tm> {
        int y = 0, m = 0, d = 0;
        char tail = 0;
        if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
        tm.tm_hour = 12;  // clear of any daylight-saving gap
        tm.tm_isdst = -1;
        std::tm check = tm;
        if (std::mktime(&check) == -1 || check.tm_mday != d || check.tm_mon != m - 1) return std::nullopt;
        return tm;
    };
    auto first = parse(day);
    const auto second = parse(of);
    if (!first || !second) return false;
    first->tm_mday += 1;
    if (std::mktime(&*first) == -1) return false;
    return first->tm_year == second->tm_year && first->tm_mon == second->tm_mon && first->tm_mday == second->tm_mday;
}

std::int64_t ReScoreEngine::carriedStreak(Connection& db, const std::string& inputSourceId,
                                          const std::optional<std::string>& before) {
    if (!before) return 0;
    auto row = db.cached("SELECT date, COALESCE(current_streak, 0) FROM daily_stats\n"
                         "WHERE COALESCE(input_source_id, '') = ? AND date < ? AND total_words > 0\n"
                         "ORDER BY date DESC LIMIT 1");
    row->bindAll(inputSourceId, *before);
    if (!row->step()) return 0;
    const auto date = row->column<std::optional<std::string>>(0);
    const auto streak = row->column<std::int64_t>(1);
    row->reset();
    if (!date) return 0;
    // A day without words between them breaks the streak.
    return isPreviousCalendarDay(*date, *before) ? streak : 0;
}

std::int64_t ReScoreEngine::carriedLongestStreak(Connection& db, const std::string& inputSourceId,
                                                 const std::optional<std::string>& before) {
    if (!before) return 0;
    return db
        .fetchOne<std::optional<std::int64_t>>("SELECT COALESCE(MAX(longest_streak), 0) FROM daily_stats\n"
                                               "WHERE COALESCE(input_source_id, '') = ? AND date < ?",
                                               inputSourceId, *before)
        .value_or(std::nullopt)
        .value_or(0);
}

ReScoreEngine::PartitionStats ReScoreEngine::computeCanonicalPartitionStats(
    Connection& db, const std::map<std::string, std::vector<DailyStatsPartition>>& partitionsBySource) {
    PartitionStats result;
    for (const auto& [source, unordered] : partitionsBySource) {  // std::map: ascending, "" first
        if (unordered.empty()) continue;
        std::vector<DailyStatsPartition> partitions = unordered;
        std::sort(partitions.begin(), partitions.end(), DailyStatsPartition::applyOrder);
        StreakCarry carry = carriedStreaks(db, source, partitions.front().date);
        computeSourcePartitionStats(db, source, partitions, 0, carry, std::chrono::steady_clock::time_point::max(),
                                    result);
    }
    return result;
}

ReScoreEngine::StreakCarry ReScoreEngine::carriedStreaks(Connection& db, const std::string& inputSourceId,
                                                         const std::string& before) {
    return {carriedStreak(db, inputSourceId, before), carriedLongestStreak(db, inputSourceId, before)};
}

std::size_t ReScoreEngine::computeSourcePartitionStats(Connection& db, const std::string& source,
                                                       const std::vector<DailyStatsPartition>& partitions,
                                                       std::size_t begin, StreakCarry& carry,
                                                       std::chrono::steady_clock::time_point deadline,
                                                       PartitionStats& into) {
    // The source's own words by the source and time index; the words without
    // a source are those stored without one or with an empty one. The day's
    // pipeline companions come in the same walk, only to be counted.
    const std::string passive = query_conventions::passiveWordEventPredicate("we");
    const std::string wordsSql =
        "SELECT we.was_corrected, COALESCE(we.was_misspelled, 0) AS was_misspelled, we.error_types,\n"
        "       kr.keystroke_sequence, " +
        passive +
        " AS passive\n"
        "FROM word_events we\n"
        "LEFT JOIN keystroke_replay kr ON kr.word_event_id = we.id\n"
        "WHERE " +
        query_conventions::localDayMatch("we.timestamp") + "\n  AND " +
        (source.empty() ? "(we.input_source_id IS NULL OR we.input_source_id = '')" : "we.input_source_id = ?") +
        "\n  AND (" + passive + " OR we.event_source = 'pipeline_v1_legacy')\nORDER BY we.timestamp ASC, we.id ASC";
    std::int64_t& streak = carry.streak;
    std::int64_t& longest = carry.longest;
    std::size_t next = begin;
    while (next < partitions.size()) {
        const auto& partition = partitions[next++];
        CanonicalPartitionStats stats;
        stats.avgWpm = weightedWpm(db, partition.date, source);
        ErrorTypeCounts errors;
        auto rows = db.cached(wordsSql);
        if (source.empty()) rows->bindAll(partition.date, partition.date, partition.date);
        else rows->bindAll(partition.date, partition.date, partition.date, source);
        while (rows->step()) {
            if (rows->columnInt64(4) == 0) {
                ++stats.companionRows;
                continue;
            }
            ++stats.totalWords;
            const bool corrected = rows->column<std::optional<std::int64_t>>(0).value_or(0) != 0;
            if (!corrected) {
                ++stats.correctWords;
                ++streak;
                longest = std::max(longest, streak);
            } else {
                ++stats.totalCorrections;
                addErrorTypes(rows->column<std::optional<std::string>>(2), errors);
                streak = 0;
            }
            if (rows->column<std::int64_t>(1) != 0) ++stats.misspelledWords;
            const auto sequence = rows->column<std::optional<std::string>>(3);
            const auto replay = sequence ? decodeReplay(*sequence) : std::nullopt;
            if (!replay) {
                stats.everyWordReplayed = false;
                continue;
            }
            if (replay->empty()) continue;
            const auto counts = countReplayKeystrokes(*replay);
            stats.totalKeystrokes += counts.total;
            stats.backspaceCount += counts.backspaces;
            stats.correctionKeystrokes += counts.corrections;
        }
        rows->reset();
        stats.currentStreak = streak;
        stats.longestStreak = longest;
        stats.substitutionCount = errors.substitution;
        stats.transpositionCount = errors.transposition;
        stats.omissionCount = errors.omission;
        stats.insertionCount = errors.insertion;
        stats.anticipationCount = errors.anticipation;
        stats.doubledKeyCount = errors.doubledKey;
        // A day without canonical words keeps no row and breaks the streak.
        if (stats.totalWords == 0) streak = 0;
        into.insert_or_assign(partition, stats);
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    return next;
}

void ReScoreEngine::replaceDailyStatsRow(Connection& db, const DailyStatsPartition& partition,
                                         const CanonicalPartitionStats& stats, bool recountMisspelled) {
    const KeystrokeCounts keystrokes = partitionKeystrokes(db, partition, stats);
    db.run("DELETE FROM daily_stats WHERE date = ? AND COALESCE(input_source_id, '') = ?", partition.date,
           partition.inputSourceId);
    if (stats.totalWords < 1) return;
    db.run("INSERT INTO daily_stats (date, input_source_id, total_words, correct_words, accuracy_pct, avg_wpm,\n"
           "  consistency_score, longest_streak, total_corrections, current_streak, total_keystrokes,\n"
           "  correction_keystrokes, backspace_count, misspelled_words, substitution_count, transposition_count,\n"
           "  omission_count, insertion_count, anticipation_count, doubled_key_count)\n"
           "VALUES (?, ?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           partition.date, partition.inputSourceId, stats.totalWords, stats.correctWords,
           accuracy(stats.correctWords, stats.totalWords), stats.avgWpm, stats.longestStreak, stats.totalCorrections,
           stats.currentStreak, keystrokes.total, keystrokes.corrections, keystrokes.backspaces,
           writtenMisspelledWords(db, partition, stats, recountMisspelled), stats.substitutionCount,
           stats.transpositionCount, stats.omissionCount, stats.insertionCount, stats.anticipationCount,
           stats.doubledKeyCount);
}

void ReScoreEngine::updateDailyStatsKeepingWpm(Connection& db, const DailyStatsPartition& partition,
                                               const CanonicalPartitionStats& stats, bool recountMisspelled) {
    if (stats.totalWords < 1) {
        db.run("DELETE FROM daily_stats WHERE date = ? AND COALESCE(input_source_id, '') = ?", partition.date,
               partition.inputSourceId);
        return;
    }
    const bool existed = db.fetchOne<std::int64_t>("SELECT EXISTS(SELECT 1 FROM daily_stats\n"
                                                   "WHERE date = ? AND COALESCE(input_source_id, '') = ?)",
                                                   partition.date, partition.inputSourceId)
                             .value_or(0) == 1;
    if (!existed) {
        replaceDailyStatsRow(db, partition, stats, recountMisspelled);
        return;
    }
    const KeystrokeCounts keystrokes = partitionKeystrokes(db, partition, stats);
    db.run("UPDATE daily_stats SET total_words = ?, correct_words = ?, accuracy_pct = ?, longest_streak = ?,\n"
           "  total_corrections = ?, current_streak = ?, total_keystrokes = ?, correction_keystrokes = ?,\n"
           "  backspace_count = ?, misspelled_words = ?, substitution_count = ?, transposition_count = ?,\n"
           "  omission_count = ?, insertion_count = ?, anticipation_count = ?, doubled_key_count = ?\n"
           "WHERE date = ? AND COALESCE(input_source_id, '') = ?",
           stats.totalWords, stats.correctWords, accuracy(stats.correctWords, stats.totalWords), stats.longestStreak,
           stats.totalCorrections, stats.currentStreak, keystrokes.total, keystrokes.corrections,
           keystrokes.backspaces, writtenMisspelledWords(db, partition, stats, recountMisspelled),
           stats.substitutionCount, stats.transpositionCount, stats.omissionCount, stats.insertionCount,
           stats.anticipationCount, stats.doubledKeyCount, partition.date, partition.inputSourceId);
}

}  // namespace tarnwick
