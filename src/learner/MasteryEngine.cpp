#include "learner/MasteryEngine.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <stop_token>
#include <unordered_map>

#include "diagnosis/DiagnosisEngine.hpp"
#include "diagnosis/PathologyMasteryStore.hpp"
#include "diagnosis/RolloverEvidenceInPages.hpp"
#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/MasteryEngineQueries.hpp"
#include "models/queries/MasteryQueries.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/StepSize.hpp"

namespace tarnwick {
namespace {

// Reads the rollover evidence a run needs, none when no pair can use it: the
// pages of word ids stored by earlier runs, the rest in short reads on the
// readers, each page stored once read.
DiagnosisEngine::RolloverEvidence readRolloverEvidence(DatabasePool& pool) {
    if (!pool.read([](Connection& db) { return DiagnosisEngine::rolloverEvidenceMatters(db); })) return {};
    return DiagnosisEngine::loadRolloverEvidenceInPages([&](const auto& operation) { pool.read(operation); },
                                                        [&](const auto& operation) { pool.write(operation); });
}

// Deletes the daily rows older than a run keeps in writes of about
// kPruneStepMs each, ahead of the run's own transaction: rows left unpruned
// for long (a first run on a history of years) would otherwise be deleted
// inside it, holding the writer for seconds. The run deletes what is left.
void pruneOldDailyRowsInSteps(DatabasePool& pool, const std::string& cutoff, std::stop_token stop) {
    constexpr double kPruneStepMs = 40.0;
    using mastery_engine_queries::DailyTable;
    for (const DailyTable table : {DailyTable::letterTransitions, DailyTable::userWordMastery}) {
        std::int64_t rows = 2000;
        while (!stop.stop_requested()) {
            const auto started = std::chrono::steady_clock::now();
            const std::int64_t deleted = pool.write(
                [&](Connection& db) { return mastery_engine_queries::deleteDailyRowsBefore(db, table, cutoff, rows); });
            if (deleted < rows) break;
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            rows = nextStepSize(rows, ms, kPruneStepMs, 100, 100'000);
        }
    }
}

std::chrono::system_clock::time_point timePoint(std::int64_t ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

// A settings read inside the run: a failure leaves the default, unless it
// ended the transaction.
std::optional<std::string> readSetting(Connection& db, const char* key) {
    try {
        return Setting::fetchValue(db, key);
    } catch (const DatabaseError&) {
        if (db.isAutocommit()) throw;
        return std::nullopt;
    }
}

double settingDouble(Connection& db, const char* key, double fallback) {
    const auto text = readSetting(db, key);
    if (!text || text->empty()) return fallback;
    double value = 0;
    const auto* end = text->data() + text->size();
    const auto result = std::from_chars(text->data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) return fallback;
    return value;
}

double orZero(const std::optional<double>& value) { return value.value_or(0.0); }
std::int64_t orZero(const std::optional<std::int64_t>& value) { return value.value_or(0); }

// Score of one set of flights, presses and accuracy, before confidence and clamping.
double rawScore(std::int64_t n, double sum, double sumSquared, double accuracy, double flightMs, double averageMs) {
    return MasteryEngine::consistencyTerm(n, sum, sumSquared) + 0.3 * accuracy +
           0.4 * MasteryEngine::speedFactor(flightMs, averageMs);
}

template <typename Row, typename Score, typename Weight>
double weightedRecent(const std::vector<const Row*>& rows, Score score, Weight weight) {
    double total = 0;
    double weights = 0;
    for (const Row* row : rows) {
        const auto w = weight(*row);
        if (!w || *w <= 0) continue;
        total += score(*row) * static_cast<double>(*w);
        weights += static_cast<double>(*w);
    }
    return weights > 0 ? MasteryEngine::clampScore(total / weights) : 0.0;
}

struct BigramKey {
    std::string fromChar;
    std::string toChar;
    std::string inputSourceId;
    bool operator==(const BigramKey&) const = default;
};
struct DestKeyId {
    std::string keyChar;
    std::string inputSourceId;
    bool operator==(const DestKeyId&) const = default;
};
struct DailyKey {
    std::int64_t keycode = 0;
    std::string inputSourceId;
    std::string keyChar;
    bool operator==(const DailyKey&) const = default;
};
// The rows of one key that differ only in their modifier class.
struct KeyIdentity {
    std::string keyChar;
    std::int64_t keycode = 0;
    std::string inputSourceId;
    bool operator==(const KeyIdentity&) const = default;
};

std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
struct KeyHash {
    std::size_t operator()(const BigramKey& k) const {
        std::hash<std::string> h;
        return combine(combine(h(k.fromChar), h(k.toChar)), h(k.inputSourceId));
    }
    std::size_t operator()(const DestKeyId& k) const {
        std::hash<std::string> h;
        return combine(h(k.keyChar), h(k.inputSourceId));
    }
    std::size_t operator()(const DailyKey& k) const {
        std::hash<std::string> h;
        return combine(combine(std::hash<std::int64_t>()(k.keycode), h(k.inputSourceId)), h(k.keyChar));
    }
    std::size_t operator()(const KeyIdentity& k) const {
        std::hash<std::string> h;
        return combine(combine(h(k.keyChar), std::hash<std::int64_t>()(k.keycode)), h(k.inputSourceId));
    }
};

struct BigramForKey {
    double masteryScore = 0;
    double recentMastery = 0;
    std::int64_t totalCount = 0;
};

constexpr const char* kUnknownSource = "unknown";

}  // namespace

MasteryEngine::MasteryEngine(DataQualityRules dataQualityRules, AfterRecompute afterRecompute)
    : dataQualityRules_(std::move(dataQualityRules)), afterRecompute_(std::move(afterRecompute)) {}

double MasteryEngine::speedFactor(double flightMs, double averageMs) {
    if (!(averageMs > 0)) return 0.5;
    return 2.0 / (1.0 + std::exp(2.0 * (flightMs - averageMs) / averageMs));
}

double MasteryEngine::consistencyTerm(std::int64_t count, double sum, double sumSquared) {
    if (count < 5) return 0.15;
    const double n = static_cast<double>(count);
    const double mean = sum / n;
    if (!(mean > 0)) return 0.15;
    const double variance = std::max(0.0, sumSquared / n - mean * mean);
    const double steadiness = 1.0 - std::sqrt(variance) / mean;
    return steadiness >= 0 ? 0.3 * steadiness : 0.0;
}

double MasteryEngine::confidenceFactor(double count) { return 1.0 / (1.0 + std::exp(-0.2 * (count - 15.0))); }

double MasteryEngine::clampScore(double value) {
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0, 100.0);
}

std::string MasteryEngine::dayKey(std::int64_t daysAgo, std::int64_t nowMs) {
    return mastery_queries::recentDaysCutoffKey(daysAgo, timePoint(nowMs));
}

std::string MasteryEngine::doubleText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::optional<std::int64_t> MasteryEngine::parseTimeStamp(const std::string& text) {
    std::string_view digits(text);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Parsed with its sign so that the most negative value fits too.
    const std::string signedText = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto result = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (result.ec != std::errc() || result.ptr != signedText.data() + signedText.size()) return std::nullopt;
    return value;
}

double MasteryEngine::recentBigramMastery(const std::vector<const LetterTransitionDaily*>& rows, double averageMs) {
    return weightedRecent(
        rows,
        [averageMs](const LetterTransitionDaily& row) {
            const std::int64_t n = *row.flightCount;
            const double sum = orZero(row.sumFlightMs);
            const double accuracy = row.totalCount > 0 ? 1.0 - static_cast<double>(row.errorCount) /
                                                                   static_cast<double>(row.totalCount)
                                                       : 0.0;
            return clampScore(rawScore(n, sum, orZero(row.sumSquaredFlightMs), accuracy,
                                       sum / static_cast<double>(n), averageMs) *
                              100.0);
        },
        [](const LetterTransitionDaily& row) { return row.flightCount; });
}

double MasteryEngine::recentKeyMastery(const std::vector<const KeyStatDaily*>& rows, double averageMs) {
    return weightedRecent(
        rows,
        [averageMs](const KeyStatDaily& row) {
            const std::int64_t n = *row.flightCount;
            const double sum = orZero(row.sumFlightMs);
            const double accuracy = row.totalPresses > 0 ? static_cast<double>(row.correctPresses) /
                                                               static_cast<double>(row.totalPresses)
                                                         : 0.0;
            return clampScore(rawScore(n, sum, orZero(row.sumSquaredFlightMs), accuracy,
                                       sum / static_cast<double>(n), averageMs) *
                              100.0);
        },
        [](const KeyStatDaily& row) { return row.flightCount; });
}

bool MasteryEngine::isDue(DatabaseManager& database, std::optional<std::int64_t> now) const {
    const std::int64_t nowMs = now.value_or(currentTimeMs());
    std::optional<std::string> stored;
    try {
        // One setting that the Keyboard and Training tabs' first loads wait
        // on: on the foreground lane, not behind the utility lane's scans.
        stored = database.scheduledRead(
            "mastery_engine.recompute_if_due", [](Connection& db) { return Setting::fetchValue(db, kLastComputeKey); },
            DatabaseQueryIntent::foreground);
    } catch (const std::exception&) {
        if (DatabaseManager::isQuitStop(std::current_exception())) {
            DatabaseManager::logBackgroundJobStopped();
            return false;
        }
        AppLog::error(AppLog::EventID::masteryEngineMasteryengineDebounceCheckFailed, {}, std::current_exception());
        return false;
    }
    const auto last = stored ? parseTimeStamp(*stored) : std::nullopt;
    std::int64_t elapsed = 0;
    // A difference too large for 64 bits counts as due.
    return !(last && !__builtin_sub_overflow(nowMs, *last, &elapsed) && elapsed < kThrottleMs);
}

bool MasteryEngine::recomputeIfDue(DatabaseManager& database, bool force, std::optional<std::int64_t> now) const {
    const std::int64_t nowMs = now.value_or(currentTimeMs());
    if (!force && !isDue(database, nowMs)) return false;
    try {
        recompute(database, nowMs);
        return true;
    } catch (const std::exception&) {
        if (DatabaseManager::isQuitStop(std::current_exception())) {
            DatabaseManager::logBackgroundJobStopped();
            return false;
        }
        AppLog::error(AppLog::EventID::masteryEngineMasteryengineRecomputeFailed, {}, std::current_exception());
        return false;
    }
}

void MasteryEngine::recompute(DatabaseManager& database, std::int64_t nowMs) const {
    if (database.lifecycleState() != DatabaseManager::LifecycleState::running) return;
    // The rollover evidence counts every word with an error, and is needed
    // only when a pair could become a rollover with it. Its pages are read on
    // readers in short id ranges, never on the writer (capture's word queue
    // waits behind it) nor in one long read. An unclassified pair is looked at
    // by every run: what earlier runs read is kept, so a run reads only the
    // pages of words stored or changed since. Words stored meanwhile count at
    // the next run; a pair classified without evidence stays unclassified and
    // is looked at again then.
    const auto evidence = database.withCountedPool([](DatabasePool& pool) { return readRolloverEvidence(pool); });
    database.withCountedPool([&](DatabasePool& pool) {
        pruneOldDailyRowsInSteps(pool, dayKey(kPruneDays, nowMs), database.backgroundStopToken());
        pool.write([&](Connection& db) { recomputeInTransaction(db, nowMs, &evidence); });
    });
    PathologyMasteryStore::shared().recompute(database, nowMs);
    if (!dataQualityRules_) return;
    try {
        dataQualityRules_(database);
    } catch (const std::exception&) {
        AppLog::error(AppLog::EventID::masteryEngineDataqualitymonitorEvaluateallFailed, {},
                      std::current_exception());
    }
}

void MasteryEngine::recomputeInTransaction(Connection& db, std::int64_t nowMs,
                                           const DiagnosisEngine::RolloverEvidence* evidence) const {
    // The mastery steps and the pathology refresh read the current classes.
    // Without evidence given, the sweep reads its own.
    DiagnosisEngine::classifyTransitions(db, nowMs, evidence);
    DiagnosisEngine::classifyShiftedKeys(db);
    computeBigramMastery(db, nowMs);
    computeKeyMastery(db, nowMs);
    computeWordMastery(db, nowMs);
    const std::string cutoff = dayKey(kPruneDays, nowMs);
    mastery_engine_queries::deleteAllDailyRowsBefore(db, cutoff);
    saveSettingValue(db, kLastComputeKey, std::to_string(nowMs));
    if (afterRecompute_) afterRecompute_(db, nowMs);
}

void MasteryEngine::computeBigramMastery(Connection& db, std::int64_t nowMs) {
    const auto transitions = mastery_engine_queries::transitions(db);
    if (transitions.empty()) return;
    // A local day key, like the daily rows it is compared with.
    const auto dailies = mastery_engine_queries::transitionDailiesFrom(db, dayKey(7, nowMs));
    std::unordered_map<BigramKey, std::vector<const LetterTransitionDaily*>, KeyHash> groups;
    for (const auto& row : dailies) groups[{row.fromChar, row.toChar, row.inputSourceId}].push_back(&row);

    const double average = settingDouble(db, kAverageFlightKey, kDefaultFlightMs);
    std::string lastDay = "1970-01-01";
    if (const auto text = readSetting(db, kLastComputeKey)) {
        const auto last = parseTimeStamp(*text);
        if (last && *last > 0) lastDay = formatDayKey(timePoint(*last));
    }

    std::vector<mastery_queries::BigramMasteryUpdate> updates;
    const std::vector<const LetterTransitionDaily*> none;
    for (const auto& row : transitions) {
        if (row.totalCount < kMinimumBigramCount) continue;
        const std::int64_t n = orZero(row.flightCount);
        // A pair smoothed for the first time starts from its own measured
        // flights: the days that hold them may not count as new (a pair that
        // reaches 20 after the day's first run), and the placeholder would be
        // scored as its speed.
        double previous = row.emaFlightMs.value_or(kDefaultFlightMs);
        if (!row.emaFlightMs && n > 0 && orZero(row.sumFlightMs) > 0) {
            previous = orZero(row.sumFlightMs) / static_cast<double>(n);
        }
        const auto found = groups.find({row.fromChar, row.toChar, row.inputSourceId});
        const auto& days = found == groups.end() ? none : found->second;
        std::int64_t newFlights = 0;
        double newSum = 0;
        // The day of the last run was fed in then; only later days are new.
        for (const auto* day : days) {
            if (day->date <= lastDay) continue;
            newFlights += orZero(day->flightCount);
            newSum += orZero(day->sumFlightMs);
        }
        double smoothed = previous;
        if (newFlights > 0) {
            const double alpha = 1.0 - std::pow(0.9, static_cast<double>(newFlights));
            smoothed = alpha * (newSum / static_cast<double>(newFlights)) + (1.0 - alpha) * previous;
        }
        const double accuracy = std::clamp(1.0 - row.errorRate, 0.0, 1.0);
        const double mastery = clampScore(confidenceFactor(static_cast<double>(row.totalCount)) *
                                          rawScore(n, orZero(row.sumFlightMs), orZero(row.sumSquaredFlightMs),
                                                   accuracy, smoothed, average) *
                                          100.0);
        updates.push_back({row.fromChar, row.toChar, row.inputSourceId, mastery, smoothed,
                           recentBigramMastery(days, average), nowMs});
    }
    mastery_queries::updateBigramMastery(updates, db);
}

void MasteryEngine::computeKeyMastery(Connection& db, std::int64_t nowMs) {
    const auto keys = mastery_engine_queries::keyStats(db);
    if (keys.empty()) return;
    const double average = settingDouble(db, kAverageFlightKey, kDefaultFlightMs);

    std::unordered_map<DestKeyId, std::vector<BigramForKey>, KeyHash> incoming;
    for (const auto& row : mastery_engine_queries::transitions(db)) {
        if (row.totalCount < kMinimumBigramCount || !row.masteryScore || !(*row.masteryScore > 0)) continue;
        incoming[{row.toChar, row.inputSourceId}].push_back(
            {*row.masteryScore, orZero(row.recentMastery), row.totalCount});
    }

    const auto dailies = mastery_queries::fetchRecentKeyStatDailies(7, db);
    std::unordered_map<DailyKey, std::vector<const KeyStatDaily*>, KeyHash> dailyGroups;
    for (const auto& row : dailies) {
        dailyGroups[{row.keycode, row.inputSourceId.value_or(kUnknownSource), row.keyChar.value_or("")}].push_back(
            &row);
    }

    // The rows of a key that differ only in modifier_flags share one update,
    // so they are scored from their summed statistics.
    struct KeyTotals {
        KeyIdentity identity;
        std::int64_t totalPresses = 0;
        std::int64_t correctPresses = 0;
        std::int64_t flightCount = 0;
        double sumFlightMs = 0;
        double sumSquaredFlightMs = 0;
        std::optional<double> emaFlightMs;
    };
    std::vector<KeyTotals> totals;
    std::unordered_map<KeyIdentity, std::size_t, KeyHash> index;
    std::int64_t runFlights = 0;
    double runSum = 0;
    for (const auto& row : keys) {
        KeyIdentity identity{row.keyChar, row.keycode.value_or(-1), row.inputSourceId.value_or(kUnknownSource)};
        const auto [found, inserted] = index.try_emplace(identity, totals.size());
        if (inserted) {
            KeyTotals fresh;
            fresh.identity = identity;
            totals.push_back(std::move(fresh));
        }
        KeyTotals& key = totals[found->second];
        const std::int64_t n = orZero(row.flightCount);
        if (n > 0) {
            runFlights += n;
            runSum += orZero(row.sumFlightMs);
        }
        key.totalPresses += row.totalPresses;
        key.correctPresses += row.correctPresses;
        key.flightCount += n;
        key.sumFlightMs += orZero(row.sumFlightMs);
        key.sumSquaredFlightMs += orZero(row.sumSquaredFlightMs);
        if (!key.emaFlightMs) key.emaFlightMs = row.emaFlightMs;
    }

    std::vector<mastery_queries::KeyMasteryUpdate> updates;
    const std::vector<const KeyStatDaily*> none;
    for (const auto& key : totals) {
        const auto& id = key.identity;
        const double previous = key.emaFlightMs.value_or(kDefaultFlightMs);
        const auto bigrams = incoming.find({id.keyChar, id.inputSourceId});
        if (bigrams != incoming.end()) {
            double mastery = 0;
            double recent = 0;
            double count = 0;
            for (const auto& b : bigrams->second) {
                const double weight = static_cast<double>(b.totalCount);
                mastery += b.masteryScore * weight;
                recent += b.recentMastery * weight;
                count += weight;
            }
            updates.push_back({id.keyChar, id.keycode, id.inputSourceId, clampScore(mastery / count),
                               clampScore(recent / count), previous, nowMs});
            continue;
        }
        const std::int64_t n = key.flightCount;
        double smoothed = previous;
        if (n > 0) {
            const double alpha = 1.0 - std::pow(0.9, static_cast<double>(n));
            smoothed = alpha * (key.sumFlightMs / static_cast<double>(n)) + (1.0 - alpha) * previous;
        }
        const double accuracy = key.totalPresses > 0 ? static_cast<double>(key.correctPresses) /
                                                           static_cast<double>(key.totalPresses)
                                                     : 0.0;
        const double mastery =
            clampScore(confidenceFactor(static_cast<double>(key.totalPresses)) *
                       rawScore(n, key.sumFlightMs, key.sumSquaredFlightMs, accuracy, smoothed, average) * 100.0);
        auto group = dailyGroups.find({id.keycode, id.inputSourceId, id.keyChar});
        if (group == dailyGroups.end()) group = dailyGroups.find({id.keycode, id.inputSourceId, ""});
        const double recent = recentKeyMastery(group == dailyGroups.end() ? none : group->second, average);
        updates.push_back({id.keyChar, id.keycode, id.inputSourceId, mastery, recent, smoothed, nowMs});
    }

    if (runFlights >= 1) {
        const double beta = std::pow(0.9, static_cast<double>(std::min<std::int64_t>(runFlights, 1000)));
        double updated = (1.0 - beta) * (runSum / static_cast<double>(runFlights)) + beta * average;
        if (!std::isfinite(updated)) updated = kDefaultFlightMs;
        saveSettingValue(db, kAverageFlightKey, doubleText(std::clamp(updated, 50.0, 2000.0)));
    }
    mastery_queries::updateKeyMastery(updates, db);
}

void MasteryEngine::computeWordMastery(Connection& db, std::int64_t nowMs) {
    const auto words = mastery_engine_queries::storedWordMastery(db);
    if (words.empty()) return;
    const std::string cutoff7 = dayKey(7, nowMs);
    const auto dailies = mastery_queries::fetchWordMasteryDailies(dayKey(14, nowMs), db);
    double durations = 0;
    std::int64_t characters = 0;
    for (const auto& row : dailies) {
        durations += row.sumDurationMs;
        characters += row.sumCharCount;
    }
    double average = settingDouble(db, kAverageWordCharFlightKey, kDefaultFlightMs);
    if (characters >= 1 && durations > 0) {
        average = durations / static_cast<double>(characters);
        if (!std::isfinite(average)) average = kDefaultFlightMs;
        average = std::clamp(average, 10.0, 2000.0);
        saveSettingValue(db, kAverageWordCharFlightKey, doubleText(average));
    }
    std::unordered_map<std::string, std::vector<const mastery_queries::WordMasteryDailyRow*>> recentDays;
    for (const auto& row : dailies) {
        if (row.date >= cutoff7 && !row.word.empty()) recentDays[row.word].push_back(&row);
    }
    double maxLog = 0;
    for (const auto& row : words) maxLog = std::max(maxLog, std::log1p(static_cast<double>(row.totalObservations)));

    std::vector<mastery_queries::WordMasteryUpdate> updates;
    for (const auto& row : words) {
        if (!row.word || row.word->empty()) continue;
        const std::int64_t n = row.totalObservations;
        const double speed = row.emaCharFlightMs && *row.emaCharFlightMs > 0
                                 ? speedFactor(*row.emaCharFlightMs, average)
                                 : 0.5;
        const double accuracy = n >= 1 ? static_cast<double>(row.totalCorrect) / static_cast<double>(n) : 0.0;
        const double mastery =
            clampScore(confidenceFactor(static_cast<double>(n)) * (0.43 * accuracy + 0.57 * speed) * 100.0);

        const auto group = recentDays.find(*row.word);
        double weighted = 0;
        double weights = 0;
        if (group != recentDays.end()) {
            for (const auto* day : group->second) {
                if (day->totalCount < 1) continue;
                const double speedTerm = day->sumCharCount >= 1 && day->sumDurationMs > 0 && average > 0
                                             ? 0.57 * speedFactor(day->sumDurationMs /
                                                                      static_cast<double>(day->sumCharCount),
                                                                  average)
                                             : 0.285;
                const double score = clampScore(
                    confidenceFactor(static_cast<double>(day->totalCount)) *
                    (speedTerm + 0.43 * static_cast<double>(day->correctCount) / static_cast<double>(day->totalCount)) *
                    100.0);
                weighted += score * static_cast<double>(day->totalCount);
                weights += static_cast<double>(day->totalCount);
            }
        }
        const double recent = weights > 0 ? clampScore(weighted / weights) : 0.0;
        if (row.graduatedAtMs && group != recentDays.end() && recent < 90) {
            mastery_engine_queries::clearWordGraduation(db, *row.word);
        }
        const double weight = maxLog > 0 ? std::log1p(static_cast<double>(n)) / maxLog : 0.0;
        const auto same = [](const std::optional<double>& stored, double value) {
            return stored && std::fabs(*stored - value) < 1e-9;
        };
        if (same(row.masteryScore, mastery) && same(row.recentMastery, recent) &&
            same(row.frequencyWeightNorm, weight)) {
            continue;
        }
        updates.push_back({*row.word, mastery, recent, weight, nowMs});
    }
    mastery_queries::updateWordMastery(updates, db);
}

}  // namespace tarnwick
