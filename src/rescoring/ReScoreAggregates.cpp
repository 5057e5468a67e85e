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
#include "models/queries/OverviewProjectionQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/ReScoreAggregatesQueries.hpp"
#include "models/queries/StatisticsBatchQueries.hpp"
#include "models/records/SettingsRecords.hpp"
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
void addErrorTypes(std::optional<std::string_view> json, ErrorTypeCounts& counts) {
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
    const auto stored = re_score_aggregates_queries::storedKeystrokeTotals(db, date, source);
    if (!stored) return std::nullopt;
    return ReScoreEngine::KeystrokeCounts{stored->total, stored->corrections, stored->backspaces};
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

// The misspelled words a partition's row is written with: counted anew when
// they may have changed since the stats were read, else as read. The
// spelling repairs change the flags of old days and recount them while a run
// reads its days well ahead of writing them, and the row written must not
// put back the count from before a repair.
std::int64_t writtenMisspelledWords(Connection& db, const DailyStatsPartition& partition,
                                    const ReScoreEngine::CanonicalPartitionStats& stats, bool recount) {
    return recount
               ? re_score_aggregates_queries::misspelledPassiveWordsOfDay(db, partition.date, partition.inputSourceId)
               : stats.misspelledWords;
}

// The row a canonical partition is written with.
re_score_aggregates_queries::DailyStatsRow partitionRow(const DailyStatsPartition& partition,
                                                        const ReScoreEngine::CanonicalPartitionStats& stats,
                                                        const ReScoreEngine::KeystrokeCounts& keystrokes,
                                                        std::int64_t misspelledWords) {
    return {.date = partition.date,
            .inputSourceId = partition.inputSourceId,
            .totalWords = stats.totalWords,
            .correctWords = stats.correctWords,
            .accuracyPct = accuracy(stats.correctWords, stats.totalWords),
            .avgWpm = stats.avgWpm,
            .longestStreak = stats.longestStreak,
            .totalCorrections = stats.totalCorrections,
            .currentStreak = stats.currentStreak,
            .totalKeystrokes = keystrokes.total,
            .correctionKeystrokes = keystrokes.corrections,
            .backspaceCount = keystrokes.backspaces,
            .misspelledWords = misspelledWords,
            .substitutionCount = stats.substitutionCount,
            .transpositionCount = stats.transpositionCount,
            .omissionCount = stats.omissionCount,
            .insertionCount = stats.insertionCount,
            .anticipationCount = stats.anticipationCount,
            .doubledKeyCount = stats.doubledKeyCount};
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
    re_score_aggregates_queries::visitWeightedBurstWpmBySource(
        db, date, [&](const auto& row) { wpmBySource[std::string(row.inputSourceId)] = row.weightedWpm; });

    std::map<std::string, DayAccumulator> accumulators;
    std::vector<statistics_batch_queries::KeyStatDailyBatchInput> keyInputs;
    std::map<std::tuple<std::string, std::string, std::string>, TransitionAggregate> transitions;
    bool anyWord = false;
    // Terminal words never had per-key rows, so only the others' replays must
    // all be there for the day's per-key rows to be counted again.
    bool everyKeyedWordReplayed = true;
    re_score_aggregates_queries::visitPassiveWordsOfDay(db, date, [&](const auto& word) {
        anyWord = true;
        const std::optional<std::string> storedSource(word.inputSourceId);
        const std::string source = storedSource ? trimmedSource(*storedSource) : std::string();
        DayAccumulator& day = accumulators[source];
        ++day.totalWords;
        if (word.wasCorrected) {
            ++day.totalCorrections;
            day.currentStreak = 0;
            addErrorTypes(word.errorTypes, day.errors);
        } else {
            ++day.correctWords;
            ++day.currentStreak;
            day.longestStreak = std::max(day.longestStreak, day.currentStreak);
        }
        if (word.wasMisspelled) ++day.misspelledWords;
        const auto replay = word.keystrokeSequence ? decodeReplay(*word.keystrokeSequence) : std::nullopt;
        if (!replay) {
            day.everyWordReplayed = false;
            if (!word.inTerminal) everyKeyedWordReplayed = false;
            return;
        }
        if (replay->empty()) return;
        const auto counts = countReplayKeystrokes(*replay);
        day.keystrokes.total += counts.total;
        day.keystrokes.corrections += counts.corrections;
        day.keystrokes.backspaces += counts.backspaces;
        const auto analyzed = analyzeKeystrokes(*replay);
        const std::string transitionSource = source.empty() ? std::string("unknown") : source;
        for (std::size_t k = 0; k < analyzed.size(); ++k) {
            statistics_batch_queries::KeyStatDailyBatchInput input;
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
            auto& aggregate =
                transitions[{statistics_batch_queries::normalizeTransitionChar(analyzed[k - 1].character),
                             statistics_batch_queries::normalizeTransitionChar(analyzed[k].character), transitionSource}];
            ++aggregate.totalCount;
            if (analyzed[k].wasError) {
                ++aggregate.errorCount;
                continue;
            }
            const double flight = flightMs(analyzed[k - 1].timestamp, analyzed[k].timestamp);
            if (flight > statistics_batch_queries::kMinimumFlightMs) {
                const double capped = std::min(flight, flightCeilingMs);
                ++aggregate.flightCount;
                aggregate.sumFlightMs += capped;
                aggregate.sumSquaredFlightMs += capped * capped;
            }
        }
    });
    if (!anyWord) {
        re_score_aggregates_queries::deleteDailyStatsOfDay(db, date);
        re_score_aggregates_queries::deleteKeyRowsOfDay(db, date);
        overview_projection_queries::reprojectOverviewDays(db, {date});
        return;
    }

    // The stored rows' counts by the source they are rebuilt under.
    std::map<std::string, KeystrokeCounts> stored;
    re_score_aggregates_queries::visitStoredKeystrokeTotals(db, date, [&](const auto& row) {
        KeystrokeCounts& counts = stored[trimmedSource(row.inputSourceId)];
        counts.total += row.totals.total;
        counts.corrections += row.totals.corrections;
        counts.backspaces += row.totals.backspaces;
    });
    // A day some of whose words lost their replays keeps the per-key rows
    // capture wrote; a rebuild from the rest would drop those words' keys.
    const bool keepKeyRows = !everyKeyedWordReplayed && re_score_aggregates_queries::dayHasKeyStats(db, date);
    re_score_aggregates_queries::deleteDailyStatsOfDay(db, date);
    if (!keepKeyRows) re_score_aggregates_queries::deleteKeyRowsOfDay(db, date);

    for (const auto& [source, day] : accumulators) {
        const auto wpm = wpmBySource.find(source);
        const auto storedCounts = stored.find(source);
        const KeystrokeCounts keystrokes =
            keptKeystrokes(day.keystrokes, day.everyWordReplayed,
                           storedCounts == stored.end() ? std::nullopt : std::optional(storedCounts->second));
        re_score_aggregates_queries::insertDailyStats(
            db, {.date = date,
                 .inputSourceId = source,
                 .totalWords = day.totalWords,
                 .correctWords = day.correctWords,
                 .accuracyPct = accuracy(day.correctWords, day.totalWords),
                 .avgWpm = wpm == wpmBySource.end() ? std::optional<double>() : std::optional<double>(wpm->second),
                 .longestStreak = day.longestStreak,
                 .totalCorrections = day.totalCorrections,
                 .currentStreak = day.currentStreak,
                 .totalKeystrokes = keystrokes.total,
                 .correctionKeystrokes = keystrokes.corrections,
                 .backspaceCount = keystrokes.backspaces,
                 .misspelledWords = day.misspelledWords,
                 .substitutionCount = day.errors.substitution,
                 .transpositionCount = day.errors.transposition,
                 .omissionCount = day.errors.omission,
                 .insertionCount = day.errors.insertion,
                 .anticipationCount = day.errors.anticipation,
                 .doubledKeyCount = day.errors.doubledKey});
    }
    if (keepKeyRows) {
        overview_projection_queries::reprojectOverviewDays(db, {date});
        return;
    }
    if (!keyInputs.empty()) statistics_batch_queries::upsertKeyStatsDailyBatch(keyInputs, db, flightCeilingMs);
    for (const auto& [identity, aggregate] : transitions) {
        re_score_aggregates_queries::addLetterTransition(db, {.date = date,
                                                              .fromChar = std::get<0>(identity),
                                                              .toChar = std::get<1>(identity),
                                                              .inputSourceId = std::get<2>(identity),
                                                              .errorCount = aggregate.errorCount,
                                                              .totalCount = aggregate.totalCount,
                                                              .sumFlightMs = aggregate.sumFlightMs,
                                                              .sumSquaredFlightMs = aggregate.sumSquaredFlightMs,
                                                              .flightCount = aggregate.flightCount});
    }
    // The overview's projection of the day follows the rewritten rows.
    overview_projection_queries::reprojectOverviewDays(db, {date});
}

void ReScoreEngine::rebuildDayInSavepoint(Connection& db, const std::string& date, double flightCeilingMs) {
    constexpr std::string_view kSavepoint = "tarnwick_rescore_aggregate";
    db.savepoint(kSavepoint);
    try {
        rebuildDay(db, date, flightCeilingMs);
        db.releaseSavepoint(kSavepoint);
    } catch (...) {
        try {
            db.rollBackToSavepoint(kSavepoint);
            db.releaseSavepoint(kSavepoint);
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
    const auto last = re_score_aggregates_queries::lastDayWithWordsBefore(db, inputSourceId, *before);
    if (!last) return 0;
    // A day without words between them breaks the streak.
    return isPreviousCalendarDay(last->date, *before) ? last->currentStreak : 0;
}

std::int64_t ReScoreEngine::carriedLongestStreak(Connection& db, const std::string& inputSourceId,
                                                 const std::optional<std::string>& before) {
    if (!before) return 0;
    return re_score_aggregates_queries::longestStreakBefore(db, inputSourceId, *before);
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
    std::int64_t& streak = carry.streak;
    std::int64_t& longest = carry.longest;
    std::size_t next = begin;
    while (next < partitions.size()) {
        const auto& partition = partitions[next++];
        CanonicalPartitionStats stats;
        stats.avgWpm = re_score_aggregates_queries::weightedBurstWpm(db, partition.date, source);
        ErrorTypeCounts errors;
        // The day's pipeline companions come in the same walk, only to be counted.
        re_score_aggregates_queries::visitPartitionWordsOfDay(db, partition.date, source, [&](const auto& word) {
            if (!word.passive) {
                ++stats.companionRows;
                return;
            }
            ++stats.totalWords;
            if (!word.wasCorrected) {
                ++stats.correctWords;
                ++streak;
                longest = std::max(longest, streak);
            } else {
                ++stats.totalCorrections;
                addErrorTypes(word.errorTypes, errors);
                streak = 0;
            }
            if (word.wasMisspelled) ++stats.misspelledWords;
            const auto replay = word.keystrokeSequence ? decodeReplay(*word.keystrokeSequence) : std::nullopt;
            if (!replay) {
                stats.everyWordReplayed = false;
                return;
            }
            if (replay->empty()) return;
            const auto counts = countReplayKeystrokes(*replay);
            stats.totalKeystrokes += counts.total;
            stats.backspaceCount += counts.backspaces;
            stats.correctionKeystrokes += counts.corrections;
        });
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
    re_score_aggregates_queries::deleteDailyStatsRow(db, partition.date, partition.inputSourceId);
    if (stats.totalWords < 1) return;
    re_score_aggregates_queries::insertDailyStats(
        db,
        partitionRow(partition, stats, keystrokes, writtenMisspelledWords(db, partition, stats, recountMisspelled)));
}

void ReScoreEngine::updateDailyStatsKeepingWpm(Connection& db, const DailyStatsPartition& partition,
                                               const CanonicalPartitionStats& stats, bool recountMisspelled) {
    if (stats.totalWords < 1) {
        re_score_aggregates_queries::deleteDailyStatsRow(db, partition.date, partition.inputSourceId);
        return;
    }
    if (!re_score_aggregates_queries::dailyStatsRowExists(db, partition.date, partition.inputSourceId)) {
        replaceDailyStatsRow(db, partition, stats, recountMisspelled);
        return;
    }
    const KeystrokeCounts keystrokes = partitionKeystrokes(db, partition, stats);
    re_score_aggregates_queries::updateDailyStatsKeepingWpm(
        db,
        partitionRow(partition, stats, keystrokes, writtenMisspelledWords(db, partition, stats, recountMisspelled)));
}

}  // namespace tarnwick
