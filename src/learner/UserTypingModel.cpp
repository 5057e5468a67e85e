#include "learner/UserTypingModel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <tuple>
#include <unordered_map>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "learner/AdaptiveWindowResolver.hpp"
#include "learner/LearnerQueries.hpp"
#include "learner/MasteryEngine.hpp"
#include "models/DatabaseManager.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/db/KeptReads.hpp"
#include "models/records/BottleneckFocus.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/LetterTrigram.hpp"
#include "models/records/MasteryTargetNormalization.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"
#include "shared/UserActivity.hpp"
#include "vocabulary/LocalDayWindow.hpp"

namespace tarnwick {

namespace {

bool userTypingModelCanRead(DatabaseManager* database) {
    return database && database->lifecycleState() == DatabaseManager::LifecycleState::running;
}

constexpr std::string_view kDrillSessionColumns =
    "SELECT id, timestamp, drill_type, targets, duration_ms,\n       total_words, correct_words, accuracy_pct, wpm\n"
    "FROM drill_sessions\n";

std::vector<DrillSessionRow> drillSessionRows(DatabaseManager* database, std::string_view whereAndOrder,
                                              std::int64_t argument) {
    return database->scheduledRead("user_typing_model.drill_session_rows", [&](Connection& db) {
        auto statement = db.cached(std::string(kDrillSessionColumns) + std::string(whereAndOrder));
        statement->bindAll(argument);
        std::vector<DrillSessionRow> rows;
        while (statement->step()) {
            DrillSessionRow row;
            row.id = statement->template column<std::int64_t>(0);
            row.timestamp = statement->template column<std::int64_t>(1);
            row.drillType = statement->template column<std::string>(2);
            row.targets = statement->template column<std::string>(3);
            row.durationMs = statement->template column<std::int64_t>(4);
            row.totalWords = statement->template column<std::int64_t>(5);
            row.correctWords = statement->template column<std::int64_t>(6);
            row.accuracyPct = statement->template column<double>(7);
            row.wpm = statement->template column<double>(8);
            rows.push_back(std::move(row));
        }
        return rows;
    });
}

std::int64_t localMidnightMs(std::int64_t nowMs) {
    const std::time_t seconds = static_cast<std::time_t>(nowMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local)) * 1000;
}


std::mutex& layoutMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<std::string()>& layoutProvider() {
    static std::function<std::string()> provider;
    return provider;
}

bool userTypingModelCanWrite(DatabaseManager* database) { return userTypingModelCanRead(database); }

constexpr std::int64_t kDayMs = 86'400'000;

const std::string& wordMasteryColumns() {
    static const std::string columns =
        "uwm.word, uwm.total_observations, uwm.total_correct, uwm.passive_observation_count,\n"
        "       uwm.sum_duration_ms, uwm.sum_char_count, uwm.ema_char_flight_ms, uwm.mastery_score,\n"
        "       uwm.recent_mastery, uwm.frequency_weight_norm, uwm.transfer_gap_value,\n"
        "       uwm.spacing_interval_index, uwm.next_spacing_due_ms, uwm.first_observed_ms,\n"
        "       uwm.last_observation_ms, uwm.last_mastery_compute_ms, uwm.graduated_at_ms,\n"
        "       uwm.drill_attempt_count,\n"
        "       COALESCE(wwe.occurrences_14d, 0) AS occurrences_14d, COALESCE(wwe.errors_14d, 0) AS errors_14d\n";
    return columns;
}

std::string passiveAppPredicate(std::string_view alias = {}) {
    const std::string p = alias.empty() ? std::string() : std::string(alias) + ".";
    return query_conventions::passiveWordEventPredicate(alias) + " AND " + p + "app_bundle_id IS NOT NULL AND " + p +
           "app_bundle_id != ''";
}

// Takes the window's start twice, as parameters `first` and the next.
std::string localDayAtOrAfter(int first) { return query_conventions::localDayOnOrAfterTime("timestamp", first); }

// The passive events of the mastery row `uwm`'s word, under `alias`. `folded`
// finds them through the index on the folded word, which holds only words of
// up to 25 characters; without, every event is compared.
std::string eventsOfWord(const std::string& alias, bool folded) {
    const std::string e = alias + ".";
    std::string sql = "SELECT 1 FROM word_events " + alias + " WHERE LOWER(" + e + "final_word) = uwm.word AND " +
                      passiveAppPredicate(alias);
    if (folded) {
        sql += " AND LOWER(REPLACE(REPLACE(" + e + "final_word, '''', ''), '\u2019', '')) = "
               "REPLACE(REPLACE(uwm.word, '''', ''), '\u2019', '') AND LENGTH(" + e + "final_word) <= 25";
    }
    return sql;
}

// Whether the word of `uwm` has a passive event (on the source, the parameter,
// or none, when `onSource`; the parameter is taken once). On the folded word,
// the source and the missing source are two lookups of the index on source and
// word: as one test, each event of a word typed on other layouts only would
// be read (seconds for a second layout at five years, minutes for a new one).
std::string wordHasEvents(bool onSource) {
    if (!onSource) {
        return "CASE WHEN LENGTH(uwm.word) <= 25 THEN EXISTS (" + eventsOfWord("awe", true) + ") ELSE EXISTS (" +
               eventsOfWord("awe", false) + ") END";
    }
    const std::string folded = eventsOfWord("swe", true);
    return "CASE WHEN LENGTH(uwm.word) <= 25 THEN EXISTS (" + folded + " AND swe.input_source_id = ?) OR EXISTS (" +
           folded + " AND swe.input_source_id IS NULL) ELSE EXISTS (" + eventsOfWord("swe", false) +
           " AND (swe.input_source_id = ? OR swe.input_source_id IS NULL)) END";
}

// The passive events of a source in the window from ?4 until before ?5,
// counted per lower-cased word on the overview's narrow copy of the words,
// which keeps the same tests as columns in a fraction of the pages.
std::string copiedWindowedWordCountsSql() {
    return "SELECT word_key AS word, COUNT(*) AS occurrences_14d, SUM(missed) AS errors_14d\n"
           "FROM overview_words\n"
           "WHERE input_source_id = ?1 AND passive = 1 AND app_bundle_id IS NOT NULL AND app_bundle_id != ''\n"
           "  AND " + localDayAtOrAfter(2) + "\n  AND timestamp >= ?4 AND timestamp < ?5\nGROUP BY word_key";
}

// The same events themselves, with what the trigram counts take of them.
std::string windowedWordsSql() {
    return "SELECT LOWER(final_word), was_corrected = 1 OR was_misspelled = 1, LENGTH(final_word) >= 3,\n"
           "       final_word, error_positions\n"
           "FROM word_events\n"
           "WHERE " + learner::trigramWindowWordsPredicate() + "\n  AND " + localDayAtOrAfter(2) +
           "\n  AND timestamp >= ?4 AND timestamp < ?5";
}

// The mastery rows of the words that are candidates on the source.
std::string priorityWordRowsWhere() {
    return "WHERE uwm.passive_observation_count >= ? AND uwm.last_mastery_compute_ms IS NOT NULL\n"
           "  AND (NOT (" + wordHasEvents(false) + ")\n"
           "       OR " + wordHasEvents(true) + ")";
}

// The entity of one candidate word (the lower-cased `word`, ?4) with its
// window's counts, or none when it is no candidate. Its events are found
// through the index on source and folded word, which holds words of up to 25
// characters (`folded`), rather than among the window's every event.
const std::string& requestedWordEntitySql(bool folded) {
    const auto make = [](bool folded) {
        std::string events = "SELECT COUNT(*) AS occurrences_14d,\n"
                             "       SUM(CASE WHEN was_corrected = 1 OR was_misspelled = 1 THEN 1 ELSE 0 END) AS errors_14d\n"
                             "FROM word_events\n"
                             "WHERE input_source_id = ?1 AND " + passiveAppPredicate() + "\n  AND " + localDayAtOrAfter(2) +
                             "\n  AND LOWER(final_word) = ?4";
        if (folded) {
            events += "\n  AND LOWER(REPLACE(REPLACE(final_word, '''', ''), '\u2019', '')) = "
                      "REPLACE(REPLACE(?4, '''', ''), '\u2019', '') AND LENGTH(final_word) <= 25";
        }
        return "WITH windowed_word_events AS (\n" + events + ")\n"
               "SELECT " + wordMasteryColumns() +
               "FROM user_word_mastery uwm\nCROSS JOIN windowed_word_events wwe\n" + priorityWordRowsWhere() +
               "\n  AND uwm.word = ?4";
    };
    static const std::string shortWords = make(true), longWords = make(false);
    return folded ? shortWords : longWords;
}

std::optional<MasteryEntity> fetchRequestedWordEntity(const std::string& inputSourceId, std::int64_t windowStartMs,
                                                      const std::string& word, Connection& db) {
    auto statement = db.cached(requestedWordEntitySql(text::scalars(word).size() <= 25));
    statement->bindAll(inputSourceId, windowStartMs, query_conventions::localDayOnOrAfterBound(windowStartMs), word,
                       std::int64_t{20}, inputSourceId, inputSourceId);
    if (!statement->step()) return std::nullopt;
    return MasteryEntity::fromWordMasteryRow(*statement);
}

// The same entities without their window counts, which `fetchWindowedWordCounts` reads.
std::vector<MasteryEntity> fetchPriorityWordRows(const std::string& inputSourceId, Connection& db) {
    static const std::string sql = "SELECT " + wordMasteryColumns() +
                                   "FROM user_word_mastery uwm\n"
                                   // a row of no counts stands in for the window
                                   "LEFT JOIN (SELECT NULL AS occurrences_14d, NULL AS errors_14d) wwe\n" +
                                   priorityWordRowsWhere();
    auto statement = db.cached(sql);
    statement->bindAll(std::int64_t{20}, inputSourceId, inputSourceId);
    std::vector<MasteryEntity> entities;
    while (statement->step()) entities.push_back(MasteryEntity::fromWordMasteryRow(*statement));
    return entities;
}

using WordWindowCounts = std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>>;

// A part of the window, counted by folded word and by trigram. The trigrams'
// read may fail alone; the words' may not.
struct WindowedCounts {
    WordWindowCounts words;
    std::map<std::string, learner::WindowCounts> trigrams;
    std::exception_ptr trigramError;
};

// The window's counts of the events from `fromMs` until before `untilMs`.
// Once the narrow copy holds every word the words are counted there and the
// trigrams, which take the words' texts and error positions, on the words;
// until then both in one pass over the words.
WindowedCounts fetchWindowedCounts(const std::string& inputSourceId, std::int64_t windowStartMs, std::int64_t fromMs,
                                   std::int64_t untilMs, Connection& db) {
    WindowedCounts counts;
    const auto bound = query_conventions::localDayOnOrAfterBound(windowStartMs);
    if (overview_words::ready(db)) {
        static const std::string sql = copiedWindowedWordCountsSql();
        auto statement = db.cached(sql);
        statement->bindAll(inputSourceId, windowStartMs, bound, fromMs, untilMs);
        while (statement->step()) {
            counts.words.emplace(statement->columnText(0),
                                 std::pair{statement->columnInt64(1), statement->columnInt64(2)});
        }
        try {
            counts.trigrams = learner::fetchTrigramWindowCounts(inputSourceId, windowStartMs, db, fromMs, untilMs);
        } catch (...) {
            counts.trigramError = std::current_exception();
        }
        return counts;
    }
    static const std::string sql = windowedWordsSql();
    auto statement = db.cached(sql);
    statement->bindAll(inputSourceId, windowStartMs, bound, fromMs, untilMs);
    learner::TrigramWindowTally trigrams;
    while (statement->step()) {
        auto& word = counts.words[statement->columnText(0)];
        ++word.first;
        word.second += statement->columnInt64(1);
        if (statement->columnInt64(2) == 0) continue;
        std::optional<std::string_view> positions;
        if (statement->columnType(4) != Statement::ValueType::null) positions = statement->columnTextView(4);
        trigrams.add(statement->columnTextView(3), positions);
    }
    counts.trigrams = trigrams.take();
    return counts;
}

// Beside the entity, `legacy_rows`: whether the window holds a legacy event
// of the word, which counts or not by its classification.
const std::string& wordEntitySql() {
    static const std::string passive = query_conventions::passiveWordEventPredicate();
    static const std::string sql =
        "WITH windowed_word_events AS (\n"
        "  SELECT SUM(passive) AS occurrences_14d,\n"
        "         SUM(CASE WHEN passive AND (was_corrected = 1 OR was_misspelled = 1) THEN 1 ELSE 0 END) AS errors_14d,\n"
        "         MAX(legacy) AS legacy_rows\n"
        "  FROM (SELECT " + passive + " AS passive,\n"
        "               event_source IS NULL OR event_source = 'legacy' AS legacy, was_corrected, was_misspelled\n"
        "        FROM word_events\n"
        "        WHERE LOWER(final_word) = ? AND input_source_id = ?\n"
        "          AND app_bundle_id IS NOT NULL AND app_bundle_id != ''\n"
        "          AND (" + passive + " OR event_source IS NULL OR event_source = 'legacy')\n"
        "          AND " + localDayAtOrAfter(3) + "))\n"
        "SELECT " + wordMasteryColumns() + "       , COALESCE(wwe.legacy_rows, 0) AS legacy_rows\n"
        "FROM user_word_mastery uwm\nCROSS JOIN windowed_word_events wwe\n"
        "WHERE uwm.word = ?";
    return sql;
}

template <typename T>
T valueOr(std::future<T>& future, T fallback) {
    try {
        return future.get();
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.concurrent_read", error);
        return fallback;
    }
}

std::int64_t largestKeyPresses(const std::vector<KeyStat>& rows) {
    std::int64_t largest = 0;
    for (const auto& row : rows) largest = std::max(largest, row.totalPresses);
    return largest;
}

template <typename Row>
std::int64_t largestTotalCount(const std::vector<Row>& rows) {
    std::int64_t largest = 0;
    for (const auto& row : rows) largest = std::max(largest, row.totalCount);
    return largest;
}

std::vector<KeyStat> candidateKeyRows(std::vector<KeyStat> rows) {
    std::erase_if(rows, [](const KeyStat& row) { return !UserTypingModel::isKeyCandidateRow(row); });
    return rows;
}

std::vector<KeyStat> readKeyStats(const std::string& inputSourceId, DatabaseManager* database) {
    if (!userTypingModelCanRead(database)) return {};
    try {
        return database->withCountedPool([&](DatabasePool& pool) {
            return pool.read(
                [&](Connection& db) { return diagnosis_history_queries::fetchKeyStats(db, inputSourceId); });
        });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.key_stats", error);
        return {};
    }
}

learner::WindowCounts countsIn(const std::map<std::string, learner::WindowCounts>& map, const std::string& key) {
    const auto found = map.find(key);
    return found == map.end() ? learner::WindowCounts{} : found->second;
}

std::string lowered(std::string_view text) { return text::lowercased(text); }

std::string foldedLower(std::string_view text) { return text::lowercased(text::foldDiacritics(text)); }

std::string localDateKey(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
    return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------
// The shared instance and the current input source

UserTypingModel& UserTypingModel::shared() {
    static UserTypingModel model;
    return model;
}

void UserTypingModel::setCurrentLayoutProvider(std::function<std::string()> provider) {
    std::lock_guard lock(layoutMutex());
    layoutProvider() = std::move(provider);
}

std::string UserTypingModel::currentLayoutID() {
    std::function<std::string()> provider;
    {
        std::lock_guard lock(layoutMutex());
        provider = layoutProvider();
    }
    return provider ? provider() : std::string();
}

// ---------------------------------------------------------------------------
// Drill outcomes

namespace {

// A drilled target as event lines print it: its kind, never its text.
AppLogName targetKindLogName(MasteryTarget::EntityType type) {
    switch (type) {
        case MasteryTarget::EntityType::word: return "word";
        case MasteryTarget::EntityType::key: return "key";
        case MasteryTarget::EntityType::bigram: return "bigram";
        case MasteryTarget::EntityType::trigram: return "trigram";
    }
    return "word";
}

AppLogName belowFloorLogName(const DrillQualityVerdict& verdict) {
    switch (verdict.belowFloor.value_or(DrillQualityVerdict::Reason::sessionTooShort)) {
        case DrillQualityVerdict::Reason::repsBelow50pct: return "reps_below_50pct";
        case DrillQualityVerdict::Reason::accuracyBelow70pct: return "accuracy_below_70pct";
        case DrillQualityVerdict::Reason::sessionTooShort: return "session_too_short";
    }
    return "session_too_short";
}

}  // namespace

void UserTypingModel::recordDrillOutcome(const DrillOutcome& outcome, DatabaseManager* database) const {
    if (!userTypingModelCanWrite(database)) return;
    const std::string inputSourceId = currentLayoutID();
    database->withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& db) {
            auto focus = DatabaseManager::fetchActiveBottleneckFocusAnySource(db);
            if (focus && focus->inputSourceId != inputSourceId) {
                if (focus->id) {
                    db.run("UPDATE bottleneck_focus SET status = ?, resolved_at_ms = ?, transfer_test_id = ? "
                           "WHERE id = ?",
                           std::string("superseded"), outcome.timestampMs, nullptr, *focus->id);
                }
                focus = DatabaseManager::fetchActiveBottleneckFocus(inputSourceId, db);
            }
            if (outcome.targets.empty()) return;
            for (const auto& targetOutcome : outcome.targets) {
                const auto type = targetOutcome.target.type;
                const std::string target = normalizeMasteryTargetValue(targetOutcome.target.value, type);
                std::optional<double> pre;
                std::int64_t preObservations = 0;
                if (type == MasteryTarget::EntityType::word) {
                    if (const auto row = DatabaseManager::fetchWordMasteryRow(target, db)) {
                        pre = row->recentMastery;
                        preObservations = row->passiveObservationCount;
                    }
                } else {
                    const bool eligible = focus && focus->status == "active" && focus->targetType == rawValue(type) &&
                                          normalizeMasteryTargetValue(focus->target, type) == target;
                    if (!eligible) continue;
                }
                if (!outcome.qualityVerdict.passed()) {
                    AppLog::info(AppLogEventID::userTypingModelM34DrillBelowFloorTargetReasonDrillsessionid,
                                 {AppLog::Field::name(AppLog::FieldKey::target, targetKindLogName(type)),
                                  AppLog::Field::name(AppLog::FieldKey::reason,
                                                      belowFloorLogName(outcome.qualityVerdict))});
                    continue;
                }
                const auto window =
                    AdaptiveWindowResolver::resolve(target, type, inputSourceId, outcome.timestampMs, db, database);
                learner::scheduleTransferTest(
                    db, {target, std::string(rawValue(type)), outcome.timestampMs, window.windowMs,
                         std::to_string(outcome.drillSessionId), window.rationale, pre, targetOutcome.inDrillMastery,
                         preObservations});
                if (type == MasteryTarget::EntityType::word) {
                    DatabaseManager::markWordGraduated(target, outcome.timestampMs, db);
                }
            }
        });
    });
}

// ---------------------------------------------------------------------------
// Entity rules

bool UserTypingModel::isKeyCandidateRow(const KeyStat& row) {
    if (row.totalPresses < 20 || !row.lastMasteryCompute) return false;
    const std::string trimmed = text::trimmed(row.keyChar);
    if (text::characterCount(trimmed) != 1 || !text::isLetter(trimmed)) return false;
    const std::string lower = text::lowercased(trimmed);
    return text::characterCount(lower) == 1 && text::isLetter(lower);
}

double UserTypingModel::frequencyWeight(std::int64_t count, std::int64_t largestCount) {
    const double m = std::log1p(static_cast<double>(largestCount));
    if (!(m > 0)) return 0;
    const double weight = std::log1p(static_cast<double>(count)) / m;
    if (weight < 0) return 0;
    return weight >= 1.0 ? 1.0 : weight;
}

MasteryEntity UserTypingModel::keyEntityOf(const KeyStat& row, std::int64_t largestCount) {
    MasteryEntity entity;
    entity.target = {row.keyChar, MasteryTarget::EntityType::key};
    entity.masteryScore = row.masteryScore.value_or(0) / 100.0;
    entity.recentMastery = row.recentMastery.value_or(0) / 100.0;
    entity.frequencyWeightNorm = frequencyWeight(row.totalPresses, largestCount);
    entity.totalObservations = row.totalPresses;
    entity.lastObservationMs = row.lastUpdated.value_or(0);
    return entity;
}

MasteryEntity UserTypingModel::bigramEntityOf(const LetterTransition& row, std::int64_t largestCount) {
    MasteryEntity entity;
    entity.target = {row.fromChar + row.toChar, MasteryTarget::EntityType::bigram};
    entity.masteryScore = row.masteryScore.value_or(0) / 100.0;
    entity.recentMastery = row.recentMastery.value_or(0) / 100.0;
    entity.frequencyWeightNorm = frequencyWeight(row.totalCount, largestCount);
    entity.totalObservations = row.totalCount;
    entity.lastObservationMs = row.lastUpdated.value_or(0);
    return entity;
}

MasteryEntity UserTypingModel::trigramEntityOf(const LetterTrigram& row, std::int64_t largestCount) {
    MasteryEntity entity;
    entity.target = {lowered(row.trigram), MasteryTarget::EntityType::trigram};
    const double mastery = row.totalCount < 1 ? 1.0
                                              : 1.0 - static_cast<double>(row.errorCount) /
                                                          static_cast<double>(row.totalCount);
    entity.masteryScore = entity.recentMastery = mastery;
    entity.frequencyWeightNorm = frequencyWeight(row.totalCount, largestCount);
    entity.totalObservations = row.totalCount;
    entity.lastObservationMs = row.lastObservationMs;
    return entity;
}

// ---------------------------------------------------------------------------
// Single entities

std::optional<MasteryEntity> UserTypingModel::keyEntity(const std::string& key, const std::string& inputSourceId,
                                                        std::int64_t nowMs, DatabaseManager* database) const {
    const auto rows = candidateKeyRows(readKeyStats(inputSourceId, database));
    const std::string wanted = lowered(key);
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const KeyStat& candidate) { return lowered(candidate.keyChar) == wanted; });
    if (row == rows.end()) return std::nullopt;
    MasteryEntity entity = keyEntityOf(*row, largestKeyPresses(rows));
    learner::WindowCounts counts;
    try {
        counts = database->scheduledRead("user_typing_model.key_entity", [&](Connection& db) {
            return learner::fetchKeyWindowCount(inputSourceId, wanted, nowMs - kRecentWindowMs, db);
        });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.key_window_counts", error);
    }
    entity.setWindowCounts(counts.occurrences, counts.errors);
    return entity;
}

std::optional<MasteryEntity> UserTypingModel::bigramEntity(const std::string& pair, const std::string& inputSourceId,
                                                           std::int64_t nowMs, DatabaseManager* database) const {
    const auto characters = text::characters(pair);
    if (characters.size() != 2 || !userTypingModelCanRead(database)) return std::nullopt;
    std::vector<LetterTransition> rows;
    try {
        rows = database->scheduledRead("user_typing_model.bigram_entity", [&](Connection& db) {
            return learner::fetchMasteredTransitions(inputSourceId, 20, db);
        });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.bigram_rows", error);
        return std::nullopt;
    }
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const LetterTransition& candidate) {
        return candidate.fromChar == characters[0] && candidate.toChar == characters[1];
    });
    if (row == rows.end()) return std::nullopt;
    MasteryEntity entity = bigramEntityOf(*row, largestTotalCount(rows));
    learner::WindowCounts counts;
    const std::string from = normalizeMasteryTargetValue(characters[0], MasteryTarget::EntityType::key);
    const std::string to = normalizeMasteryTargetValue(characters[1], MasteryTarget::EntityType::key);
    if (!from.empty() && !to.empty()) {
        try {
            counts = countsIn(database->scheduledRead("user_typing_model.bigram_entity_2",
                                                      [&](Connection& db) {
                                                          return learner::fetchTransitionWindowCounts(
                                                              inputSourceId, nowMs - kRecentWindowMs, db);
                                                      }),
                              from + learner::kPairSeparator + to);
        } catch (const std::exception& error) {
            logCaughtError("user_typing_model.bigram_window_counts", error);
        }
    }
    entity.setWindowCounts(counts.occurrences, counts.errors);
    return entity;
}

std::optional<MasteryEntity> UserTypingModel::trigramEntity(const std::string& triple,
                                                            const std::string& inputSourceId, std::int64_t nowMs,
                                                            DatabaseManager* database) const {
    const std::string wanted = lowered(triple);
    if (text::characterCount(wanted) != 3 || !userTypingModelCanRead(database)) return std::nullopt;
    std::vector<LetterTrigram> rows;
    try {
        rows = database->scheduledRead("user_typing_model.trigram_entity",
                                       [&](Connection& db) { return LetterTrigram::fetchWorst(db, inputSourceId, 8); });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.trigram_rows", error);
        return std::nullopt;
    }
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const LetterTrigram& candidate) { return lowered(candidate.trigram) == wanted; });
    if (row == rows.end()) return std::nullopt;
    MasteryEntity entity = trigramEntityOf(*row, largestTotalCount(rows));
    learner::WindowCounts counts;
    try {
        counts = countsIn(database->scheduledRead("user_typing_model.trigram_entity_2",
                                                  [&](Connection& db) {
                                                      return learner::fetchTrigramWindowCounts(
                                                          inputSourceId, nowMs - kRecentWindowMs, db);
                                                  }),
                          wanted);
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.trigram_window_counts", error);
    }
    entity.setWindowCounts(counts.occurrences, counts.errors);
    return entity;
}

std::optional<MasteryEntity> UserTypingModel::wordEntity(const std::string& word,
                                                         const std::optional<std::string>& inputSourceId,
                                                         std::int64_t nowMs, DatabaseManager* database) const {
    const std::string w = lowered(word);
    const std::string source = inputSourceId ? *inputSourceId : currentLayoutID();
    if (!userTypingModelCanRead(database)) return std::nullopt;
    const std::int64_t windowStart = nowMs - kRecentWindowMs;
    // The window's rows are those of its local days: one result per day.
    struct Read {
        std::optional<MasteryEntity> entity;
        bool legacyRows = false;
    };
    static auto& kept = *new KeptReads<std::tuple<std::string, std::string, std::string>, Read>(
        {wordEntitySql()}, {"word_events", "user_word_mastery"}, 64,
        {updatedColumnMark("word_events", "classification_source")}, [](const Read& read) { return read.legacyRows; });
    return database->withCountedPool([&](DatabasePool& pool) {
        return kept
            .read(pool, {w, source, localDateKey(windowStart)},
                  [&](Connection& db) {
                      auto statement = db.cached(wordEntitySql());
                      statement->bindAll(w, source, windowStart, query_conventions::localDayOnOrAfterBound(windowStart),
                                         w);
                      if (!statement->step()) return Read{};
                      return Read{MasteryEntity::fromWordMasteryRow(*statement),
                                  statement->columnInt64(statement->columnCount() - 1) != 0};
                  })
            .entity;
    });
}

// ---------------------------------------------------------------------------
// Batch entities

std::unordered_map<MasteryTarget, MasteryEntity> UserTypingModel::masteryEntities(
    const std::vector<MasteryTarget>& targets, const std::string& inputSourceId, std::int64_t nowMs,
    DatabaseManager* database) const {
    std::unordered_map<MasteryTarget, MasteryEntity> result;
    std::array<std::set<std::string>, 4> requested;
    for (const auto& target : targets) requested[static_cast<std::size_t>(target.type)].insert(lowered(target.value));
    const auto& words = requested[static_cast<std::size_t>(MasteryTarget::EntityType::word)];
    const auto& keys = requested[static_cast<std::size_t>(MasteryTarget::EntityType::key)];
    const auto& pairs = requested[static_cast<std::size_t>(MasteryTarget::EntityType::bigram)];
    const auto& triples = requested[static_cast<std::size_t>(MasteryTarget::EntityType::trigram)];
    const std::int64_t windowStart = nowMs - kRecentWindowMs;

    if (!words.empty() && userTypingModelCanRead(database)) {
        // A session's few words: each is looked up, not the window's every event.
        const auto entities = database->scheduledRead("user_typing_model.mastery_entities_6", [&](Connection& db) {
            std::vector<MasteryEntity> found;
            for (const auto& word : words) {
                if (auto entity = fetchRequestedWordEntity(inputSourceId, windowStart, word, db)) {
                    found.push_back(std::move(*entity));
                }
            }
            return found;
        });
        for (const auto& entity : entities) result.insert_or_assign(entity.target, entity);
    }
    if (!keys.empty()) {
        const auto rows = candidateKeyRows(readKeyStats(inputSourceId, database));
        std::map<std::string, learner::WindowCounts> counts;
        if (!rows.empty()) {
            try {
                counts = database->scheduledRead("user_typing_model.mastery_entities", [&](Connection& db) {
                    return learner::fetchKeyWindowCounts(inputSourceId, windowStart, db);
                });
            } catch (const std::exception& error) {
                logCaughtError("user_typing_model.entities_key_window_counts", error);
            }
        }
        const std::int64_t largest = largestKeyPresses(rows);
        for (const auto& row : rows) {
            const std::string key = lowered(row.keyChar);
            if (!keys.contains(key)) continue;
            MasteryEntity entity = keyEntityOf(row, largest);
            const auto window = countsIn(counts, row.keyChar);
            entity.setWindowCounts(window.occurrences, window.errors);
            result.insert_or_assign(MasteryTarget{key, MasteryTarget::EntityType::key}, entity);
        }
    }
    if (!pairs.empty() && userTypingModelCanRead(database)) {
        std::vector<LetterTransition> rows;
        std::map<std::string, learner::WindowCounts> counts;
        try {
            rows = database->scheduledRead("user_typing_model.mastery_entities_2", [&](Connection& db) {
                return learner::fetchMasteredTransitions(inputSourceId, 20, db);
            });
        } catch (const std::exception& error) {
            logCaughtError("user_typing_model.entities_bigram_rows", error);
        }
        try {
            counts = database->scheduledRead("user_typing_model.mastery_entities_3", [&](Connection& db) {
                return learner::fetchTransitionWindowCounts(inputSourceId, windowStart, db);
            });
        } catch (const std::exception& error) {
            logCaughtError("user_typing_model.entities_bigram_window_counts", error);
        }
        const std::int64_t largest = largestTotalCount(rows);
        for (const auto& row : rows) {
            const std::string pair = lowered(row.fromChar + row.toChar);
            if (!pairs.contains(pair)) continue;
            MasteryEntity entity = bigramEntityOf(row, largest);
            const auto window = countsIn(counts, row.fromChar + learner::kPairSeparator + row.toChar);
            entity.setWindowCounts(window.occurrences, window.errors);
            result.insert_or_assign(MasteryTarget{pair, MasteryTarget::EntityType::bigram}, entity);
        }
    }
    if (!triples.empty() && userTypingModelCanRead(database)) {
        std::vector<LetterTrigram> rows;
        std::map<std::string, learner::WindowCounts> counts;
        try {
            counts = database->scheduledRead("user_typing_model.mastery_entities_4", [&](Connection& db) {
                return learner::fetchTrigramWindowCounts(inputSourceId, windowStart, db);
            });
        } catch (const std::exception& error) {
            logCaughtError("user_typing_model.entities_trigram_window_counts", error);
        }
        try {
            rows = database->scheduledRead("user_typing_model.mastery_entities_5", [&](Connection& db) {
                return LetterTrigram::fetchWorst(db, inputSourceId, 8);
            });
        } catch (const std::exception& error) {
            logCaughtError("user_typing_model.entities_trigram_rows", error);
        }
        const std::int64_t largest = largestTotalCount(rows);
        for (const auto& row : rows) {
            const std::string triple = lowered(row.trigram);
            if (!triples.contains(triple)) continue;
            MasteryEntity entity = trigramEntityOf(row, largest);
            const auto window = countsIn(counts, triple);
            entity.setWindowCounts(window.occurrences, window.errors);
            result.insert_or_assign(MasteryTarget{triple, MasteryTarget::EntityType::trigram}, entity);
        }
    }
    return result;
}

namespace {

// The saved progress of the word mastery fill, or its start: the last 30 days
// up to the words stored by now.
DatabaseManager::WordMasteryFillProgress loadWordMasteryFillProgress(Connection& db) {
    if (const auto saved = fetchSettingValue(db, UserTypingModel::kWordMasteryBackfillProgressKey)) {
        if (auto progress = DatabaseManager::WordMasteryFillProgress::parse(*saved)) return *progress;
    }
    DatabaseManager::WordMasteryFillProgress progress;
    progress.sinceMs = currentTimeMs() - 30 * 86'400'000LL;
    progress.throughId = db.fetchOne<std::int64_t>("SELECT MAX(id) FROM word_events").value_or(0);
    return progress;
}

}  // namespace

void UserTypingModel::backfillWordMasteryIfNeeded(DatabaseManager* database, const MasteryEngine& engine,
                                                  std::chrono::milliseconds step) const {
    if (!database) return;
    // Quitting interrupts the job's reads and writes: that is a stop, logged
    // once, and the markers left unset make the next launch go on.
    const auto failed = [](AppLogEventID event, const std::exception_ptr& error) {
        if (DatabaseManager::isQuitStop(error)) {
            DatabaseManager::logBackgroundJobStopped();
            return;
        }
        AppLog::error(event, {}, error);
    };
    auto settingValue = [&](const char* key) {
        return database->scheduledRead("user_typing_model.backfill_word_mastery_if_needed", [&](Connection& db) {
            return db.fetchOne<std::optional<std::string>>("SELECT value FROM settings WHERE key = ?",
                                                           std::string(key))
                .value_or(std::nullopt);
        });
    };
    std::optional<std::string> done;
    std::optional<std::string> filled;
    try {
        done = settingValue(kWordMasteryBackfillKey);
        filled = settingValue(kWordMasteryBackfillFilledKey);
    } catch (const std::exception&) {
        failed(AppLogEventID::userTypingModelUsertypingmodelBackfillFailed, std::current_exception());
        return;
    }
    if (done == "1") return;
    if (!userTypingModelCanWrite(database)) return;
    if (filled != "1") {
        // In writes of about `step`, each saving where the fill stands: a
        // month of heavy typing filled in one held the writer for seconds.
        try {
            const std::stop_token quit = database->backgroundStopToken();
            std::int64_t applied = 0;
            for (bool finished = false; !finished;) {
                user_activity::waitUntilIdle(quit);
                if (quit.stop_requested()) {
                    DatabaseManager::logBackgroundJobStopped();
                    return;
                }
                applied += database->withCountedPool([&](DatabasePool& pool) {
                    return pool.write([&](Connection& db) {
                        auto progress = loadWordMasteryFillProgress(db);
                        const auto count = DatabaseManager::backfillWordMasteryObservationsStep(
                            db, progress, std::chrono::steady_clock::now() + step);
                        if (count > 0) {
                            saveSettingValue(db, kWordMasteryBackfillProgressKey, progress.text());
                            return count;
                        }
                        db.run("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')",
                               std::string(kWordMasteryBackfillFilledKey));
                        db.run("DELETE FROM settings WHERE key = ?", std::string(kWordMasteryBackfillProgressKey));
                        finished = true;
                        return count;
                    });
                });
            }
            AppLog::info(AppLogEventID::userTypingModelUsertypingmodelBackfillAppliedWordEvents,
                         {AppLog::Field::integer(AppLog::FieldKey::insertedCount, applied)});
        } catch (const std::exception&) {
            failed(AppLogEventID::userTypingModelUsertypingmodelBackfillFailed, std::current_exception());
            return;
        }
    }
    try {
        engine.recompute(*database, currentTimeMs());
    } catch (const std::exception&) {
        if (DatabaseManager::isQuitStop(std::current_exception())) {
            DatabaseManager::logBackgroundJobStopped();
            return;
        }
        AppLog::error(AppLogEventID::masteryEngineMasteryengineRecomputeFailed, {}, std::current_exception());
        AppLog::error(AppLogEventID::userTypingModelUsertypingmodelBackfillRecomputeFailedMarkerNotSetWillRetryNext);
        return;
    }
    try {
        database->withCountedPool([&](DatabasePool& pool) {
            pool.write([&](Connection& db) {
                db.run("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')",
                       std::string(kWordMasteryBackfillKey));
            });
        });
    } catch (const std::exception&) {
        failed(AppLogEventID::userTypingModelUsertypingmodelBackfillFailed, std::current_exception());
    }
}

// ---------------------------------------------------------------------------
// Priority candidates

double UserTypingModel::priorityScore(const MasteryEntity& entity, std::int64_t nowMs) {
    const double m = entity.masteryScore;
    const double regression = std::max(0.0, m - entity.recentMastery);
    double spacing = 0;
    if (entity.nextSpacingDueMs && nowMs >= *entity.nextSpacingDueMs) {
        const double overdueWeeks = static_cast<double>(nowMs - *entity.nextSpacingDueMs) / 86'400'000.0 / 7.0;
        spacing = std::min(0.6, 0.3 + 0.15 * std::log1p(overdueWeeks));
    }
    const double extras = 0.5 * regression + spacing + entity.transferGapValue;
    double score = (1 - m) * entity.frequencyWeightNorm + extras;
    if (entity.occurrences14d >= 1) {
        const double errors = entity.errorRate14d * static_cast<double>(entity.occurrences14d);
        if (errors > 0 && !(errors < 4.999999 && entity.errorRate14d < 0.05)) {
            score = errors + std::min(0.5 * errors, extras);
        }
    }
    return score;
}

std::vector<MasteryEntity> UserTypingModel::priorityCandidates(std::int64_t limit, const std::string& inputSourceId,
                                                               std::int64_t nowMs, DatabaseManager* database) const {
    if (limit < 1 || !userTypingModelCanRead(database)) return {};
    const std::int64_t windowStart = nowMs - kRecentWindowMs;
    const std::stop_token noStop;
    // The reads run together: the call waits for the slowest, not their sum,
    // so the longest are queued first. The window is counted in three parts of
    // the events it reads (from two days before its start, for the local day),
    // the latest first, since a history's last days are often its busiest;
    // then the words' mastery rows.
    const std::int64_t partSpan = (kRecentWindowMs + query_conventions::kLocalDaySlackMs) / 3;
    const std::array<std::int64_t, 4> partBounds{std::numeric_limits<std::int64_t>::min(), nowMs - 2 * partSpan,
                                                 nowMs - partSpan, std::numeric_limits<std::int64_t>::max()};
    const std::array<AppLogName, 3> partLabels{AppLogName("user_typing_model.priority_candidates_7"),
                                               AppLogName("user_typing_model.priority_candidates_8"),
                                               AppLogName("user_typing_model.priority_candidates_9")};
    std::array<std::future<WindowedCounts>, 3> parts;
    for (std::size_t part = parts.size(); part-- > 0;) {
        parts[part] = database->startScheduledRead(
            partLabels[part],
            [inputSourceId, windowStart, from = partBounds[part], until = partBounds[part + 1]](Connection& db) {
                return fetchWindowedCounts(inputSourceId, windowStart, from, until, db);
            },
            noStop);
    }
    auto words = database->startScheduledRead(
        "user_typing_model.priority_candidates",
        [inputSourceId](Connection& db) { return fetchPriorityWordRows(inputSourceId, db); }, noStop);
    auto keyStats = database->startScheduledRead(
        "user_typing_model.priority_candidates_2",
        [inputSourceId](Connection& db) { return diagnosis_history_queries::fetchKeyStats(db, inputSourceId); },
        noStop);
    auto transitions = database->startScheduledRead(
        "user_typing_model.priority_candidates_3",
        [inputSourceId](Connection& db) { return learner::fetchMasteredTransitions(inputSourceId, 20, db); }, noStop);
    auto trigrams = database->startScheduledRead(
        "user_typing_model.priority_candidates_4",
        [inputSourceId](Connection& db) { return LetterTrigram::fetchWorst(db, inputSourceId, 8); }, noStop);
    auto keyCounts = database->startScheduledRead(
        "user_typing_model.priority_candidates_5",
        [inputSourceId, windowStart](Connection& db) {
            return learner::fetchKeyWindowCounts(inputSourceId, windowStart, db);
        },
        noStop);
    auto pairCounts = database->startScheduledRead(
        "user_typing_model.priority_candidates_6",
        [inputSourceId, windowStart](Connection& db) {
            return learner::fetchTransitionWindowCounts(inputSourceId, windowStart, db);
        },
        noStop);

    std::vector<MasteryEntity> entities;
    std::exception_ptr wordError;
    std::map<std::string, learner::WindowCounts> tripleWindow;
    try {
        entities = words.get();
        std::vector<WindowedCounts> counted;
        for (auto& part : parts) counted.push_back(part.get());
        for (auto& entity : entities) {
            std::int64_t occurrences = 0, errors = 0;
            for (const auto& part : counted) {
                if (const auto found = part.words.find(entity.target.value); found != part.words.end()) {
                    occurrences += found->second.first;
                    errors += found->second.second;
                }
            }
            entity.setWindowCounts(occurrences, errors);
        }
        bool triplesRead = true;
        for (const auto& part : counted) {
            if (part.trigramError) {
                triplesRead = false;
                try {
                    std::rethrow_exception(part.trigramError);
                } catch (const std::exception& error) {
                    logCaughtError("user_typing_model.concurrent_read", error);
                }
                continue;
            }
            for (const auto& [trigram, counts] : part.trigrams) {
                auto& into = tripleWindow[trigram];
                into.occurrences += counts.occurrences;
                into.errors += counts.errors;
            }
        }
        if (!triplesRead) tripleWindow.clear();
    } catch (...) {
        wordError = std::current_exception();
    }
    const auto keyRows = candidateKeyRows(valueOr(keyStats, std::vector<KeyStat>{}));
    const auto pairRows = valueOr(transitions, std::vector<LetterTransition>{});
    const auto tripleRows = valueOr(trigrams, std::vector<LetterTrigram>{});
    const auto keyWindow = valueOr(keyCounts, std::map<std::string, learner::WindowCounts>{});
    const auto pairWindow = valueOr(pairCounts, std::map<std::string, learner::WindowCounts>{});
    if (wordError) std::rethrow_exception(wordError);

    const std::int64_t largestKey = largestKeyPresses(keyRows);
    for (const auto& row : keyRows) {
        MasteryEntity entity = keyEntityOf(row, largestKey);
        const auto window = countsIn(keyWindow, row.keyChar);
        entity.setWindowCounts(window.occurrences, window.errors);
        entities.push_back(std::move(entity));
    }
    const std::int64_t largestPair = largestTotalCount(pairRows);
    for (const auto& row : pairRows) {
        MasteryEntity entity = bigramEntityOf(row, largestPair);
        const auto window = countsIn(pairWindow, row.fromChar + learner::kPairSeparator + row.toChar);
        entity.setWindowCounts(window.occurrences, window.errors);
        entities.push_back(std::move(entity));
    }
    const std::int64_t largestTriple = largestTotalCount(tripleRows);
    for (const auto& row : tripleRows) {
        MasteryEntity entity = trigramEntityOf(row, largestTriple);
        const auto window = countsIn(tripleWindow, lowered(row.trigram));
        entity.setWindowCounts(window.occurrences, window.errors);
        entities.push_back(std::move(entity));
    }

    struct Candidate {
        MasteryEntity entity;
        double score;
        std::string lowerValue;
    };
    std::vector<Candidate> candidates;
    for (auto& entity : entities) {
        // Keys typed recently and cleanly are not worth a drill.
        if (entity.target.type == MasteryTarget::EntityType::key && entity.occurrences14d >= 1 &&
            entity.errorRate14d < 0.05) {
            continue;
        }
        const double score = priorityScore(entity, nowMs);
        std::string lower = lowered(entity.target.value);
        candidates.push_back({std::move(entity), score, std::move(lower)});
    }
    // Text comparison by scalar values: UTF-8 byte order is the same order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score) return a.score > b.score;
        const auto kindA = rawValue(a.entity.target.type);
        const auto kindB = rawValue(b.entity.target.type);
        if (kindA != kindB) return kindA < kindB;
        if (a.lowerValue != b.lowerValue) return a.lowerValue < b.lowerValue;
        return a.entity.target.value < b.entity.target.value;
    });
    if (candidates.size() > static_cast<std::size_t>(limit)) candidates.resize(static_cast<std::size_t>(limit));
    std::vector<MasteryEntity> ranked;
    ranked.reserve(candidates.size());
    for (auto& candidate : candidates) ranked.push_back(std::move(candidate.entity));
    return ranked;
}

std::optional<MasteryEntity> UserTypingModel::currentKeyEntity(const std::string& key,
                                                               DatabaseManager* database) const {
    try {
        return keyEntity(key, currentLayoutID(), currentTimeMs(), database);
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.current_key_entity", error);
        return std::nullopt;
    }
}

std::optional<MasteryEntity> UserTypingModel::currentBigramEntity(const std::string& pair,
                                                                  DatabaseManager* database) const {
    try {
        return bigramEntity(pair, currentLayoutID(), currentTimeMs(), database);
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.current_bigram_entity", error);
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------
// Drill history and signals

std::optional<double> UserTypingModel::lastSignal(InsightType type, const std::string& target,
                                                    DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return std::nullopt;
    try {
        return database->scheduledRead("user_typing_model.last_signal", [&](Connection& db) {
            return db.fetchOne<double>(
                "SELECT signal FROM insight_observations\nWHERE insight_type = ? AND attribution_target = ?\n"
                "ORDER BY timestamp DESC LIMIT 1",
                std::string(storedName(type)), target);
        });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.last_signal", error);
        return std::nullopt;
    }
}

std::vector<double> UserTypingModel::signalHistory(InsightType type, const std::string& target,
                                                   DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return {};
    const std::int64_t since = currentTimeMs() - kSignalHistoryWindowMs;
    try {
        return database->scheduledRead("user_typing_model.signal_history", [&](Connection& db) {
            return db.fetchColumn<double>(
                "SELECT signal FROM insight_observations\nWHERE insight_type = ? AND attribution_target = ?\n"
                "  AND timestamp >= ?\nORDER BY timestamp DESC",
                std::string(storedName(type)), target, since);
        });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.signal_history", error);
        return {};
    }
}

std::vector<DrillSessionRow> UserTypingModel::recentDrillSessions(std::int64_t limit, DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return {};
    try {
        return drillSessionRows(database, "ORDER BY timestamp DESC\nLIMIT ?", limit);
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.recent_drill_sessions", error);
        return {};
    }
}

std::vector<DrillSessionRow> UserTypingModel::todayDrillSessions(DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return {};
    try {
        return drillSessionRows(database, "WHERE timestamp >= ?\nORDER BY timestamp DESC",
                                localMidnightMs(currentTimeMs()));
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.today_drill_sessions", error);
        return {};
    }
}

std::vector<HourlyPerformanceRow> UserTypingModel::hourlyPerformance(int days, DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return {};
    const std::int64_t cutoff = currentTimeMs() - static_cast<std::int64_t>(days) * 86'400'000;
    try {
        return database->scheduledRead("user_typing_model.hourly_performance", [&](Connection& db) {
            auto statement = db.cached(
                "SELECT CAST(strftime('%H', timestamp / 1000, 'unixepoch', 'localtime') AS INTEGER) AS hour,\n"
                "       COALESCE(SUM(wpm * total_words) / NULLIF(SUM(total_words), 0), AVG(wpm)) AS avg_wpm,\n"
                "       AVG(accuracy_pct) AS avg_accuracy, COUNT(*) AS session_count\n"
                "FROM drill_sessions\nWHERE timestamp >= ?\nGROUP BY hour\nORDER BY hour");
            statement->bindAll(cutoff);
            std::vector<HourlyPerformanceRow> rows;
            while (statement->step()) {
                rows.push_back({static_cast<int>(statement->template column<std::int64_t>(0)),
                                statement->template column<double>(1), statement->template column<double>(2),
                                statement->template column<std::int64_t>(3)});
            }
            return rows;
        });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.hourly_performance", error);
        return {};
    }
}

std::int64_t UserTypingModel::perfectAccuracyStreak(DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return 0;
    try {
        const auto accuracies =
            database->scheduledRead("user_typing_model.perfect_accuracy_streak", [](Connection& db) {
                return db.fetchColumn<double>(
                    "SELECT accuracy_pct FROM drill_sessions\nORDER BY timestamp DESC LIMIT 20");
            });
        std::int64_t streak = 0;
        for (double accuracy : accuracies) {
            if (!(accuracy >= 100.0)) break;
            ++streak;
        }
        return streak;
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.perfect_accuracy_streak", error);
        return 0;
    }
}

std::map<std::string, double> UserTypingModel::personalBests(DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return {};
    try {
        return database->scheduledRead("user_typing_model.personal_bests", [](Connection& db) {
            auto statement = db.cached("SELECT metric, value FROM personal_bests");
            std::map<std::string, double> bests;
            while (statement->step()) {
                if (statement->isNull(0) || statement->isNull(1)) continue;
                bests[statement->template column<std::string>(0)] = statement->template column<double>(1);
            }
            return bests;
        });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.personal_bests", error);
        return {};
    }
}

namespace {

// One signal query of a kind and target.
template <typename F>
auto signalRead(DatabaseManager* database, F&& operation, decltype(operation(std::declval<Connection&>())) neutral) {
    if (!userTypingModelCanRead(database)) return neutral;
    try {
        return database->scheduledRead("user_typing_model.signal_read", std::forward<F>(operation));
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.signal_read", error);
        return neutral;
    }
}

constexpr const char* kKindAndTarget = "WHERE insight_type = ? AND attribution_target = ?\n";

}  // namespace

std::optional<std::pair<double, double>> UserTypingModel::signalRange(InsightType type, const std::string& target,
                                                                      DatabaseManager* database) const {
    return signalRead(
        database,
        [&](Connection& db) -> std::optional<std::pair<double, double>> {
            auto statement = db.cached(std::string("SELECT MIN(signal) AS min_signal, MAX(signal) AS max_signal\n"
                                                   "FROM insight_observations\n") +
                                       kKindAndTarget);
            statement->bindAll(std::string(storedName(type)), target);
            if (!statement->step() || statement->isNull(0) || statement->isNull(1)) return std::nullopt;
            return std::pair{statement->template column<double>(0), statement->template column<double>(1)};
        },
        std::optional<std::pair<double, double>>{});
}

std::int64_t UserTypingModel::positiveSignalStreak(InsightType type, const std::string& target,
                                                   DatabaseManager* database) const {
    return signalRead(
        database,
        [&](Connection& db) {
            const auto signals = db.fetchColumn<std::optional<double>>(
                std::string("SELECT signal FROM insight_observations\n") + kKindAndTarget +
                    "ORDER BY timestamp DESC LIMIT 20",
                std::string(storedName(type)), target);
            std::int64_t streak = 0;
            for (const auto& signal : signals) {
                if (!signal || !(*signal > 0.0)) break;
                ++streak;
            }
            return streak;
        },
        std::int64_t{0});
}

std::int64_t UserTypingModel::observationCount(InsightType type, const std::string& target,
                                               DatabaseManager* database) const {
    return signalRead(
        database,
        [&](Connection& db) {
            return db.fetchOne<std::int64_t>(std::string("SELECT COUNT(*) FROM insight_observations\n") +
                                                 kKindAndTarget,
                                             std::string(storedName(type)), target)
                .value_or(0);
        },
        std::int64_t{0});
}

std::vector<InsightObservationRow> UserTypingModel::recentAttributedObservations(std::int64_t limit,
                                                                                 DatabaseManager* database) const {
    return signalRead(
        database,
        [&](Connection& db) {
            auto statement = db.cached(
                "SELECT id, timestamp, insight_type, attribution_target, signal, session_id, facts_json\n"
                "FROM insight_observations\nWHERE attribution_target IS NOT NULL\n"
                "ORDER BY timestamp DESC\nLIMIT ?");
            statement->bindAll(limit);
            std::vector<InsightObservationRow> rows;
            while (statement->step()) rows.push_back(InsightObservationRow::fromRow(*statement));
            return rows;
        },
        std::vector<InsightObservationRow>{});
}

std::int64_t UserTypingModel::drillSessionCount(DatabaseManager* database) const {
    return signalRead(
        database,
        [](Connection& db) { return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM drill_sessions").value_or(0); },
        std::int64_t{0});
}

std::int64_t UserTypingModel::drillDayStreak(DatabaseManager* database) const {
    const auto dates = signalRead(
        database,
        [](Connection& db) {
            return db.fetchColumn<std::optional<std::string>>(
                "SELECT DISTINCT date(timestamp / 1000, 'unixepoch', 'localtime') AS drill_date\n"
                "FROM drill_sessions\nORDER BY drill_date DESC");
        },
        std::vector<std::optional<std::string>>{});
    std::vector<std::string> days;
    for (const auto& date : dates) {
        if (date) days.push_back(*date);
    }
    return consecutiveDaysEndingAt(days, localDateKey(currentTimeMs()));
}

// ---------------------------------------------------------------------------
// Pre-drill measures

namespace {

std::string withArrows(std::string text) {
    for (std::size_t at = text.find("->"); at != std::string::npos; at = text.find("->", at)) {
        text.replace(at, 2, "\u2192");
    }
    return text;
}

std::string pairCondition(std::size_t pairs) {
    std::string condition = "(from_char, to_char) IN (";
    for (std::size_t i = 0; i < pairs; ++i) condition += i == 0 ? "(?, ?)" : ",(?, ?)";
    return condition + ") AND input_source_id = ?";
}

void bindPairs(Statement& statement, const std::vector<UserTypingModel::KeyPair>& pairs, int& index) {
    for (const auto& [from, to] : pairs) {
        statement.bind(++index, from);
        statement.bind(++index, to);
    }
}

std::vector<LetterTransition> readPairRows(const std::vector<UserTypingModel::KeyPair>& pairs,
                                           const std::string& inputSourceId, Connection& db) {
    auto statement = db.prepare("SELECT * FROM letter_transitions WHERE " + pairCondition(pairs.size()));
    int index = 0;
    bindPairs(statement, pairs, index);
    statement.bind(++index, inputSourceId);
    return fetchRecords<LetterTransition>(statement);
}

// Halves away from zero.
std::int64_t roundedHalfAway(double value) { return static_cast<std::int64_t>(std::llround(value)); }

DatabaseManager& requireRunning(DatabaseManager* database) {
    if (!database) throw DatabaseManager::unavailableError(DatabaseManager::LifecycleState::closed);
    return *database;
}

}  // namespace

std::optional<UserTypingModel::KeyPair> UserTypingModel::parseKeyPair(const std::string& text) {
    const std::string folded = foldedLower(withArrows(text));
    const std::string arrow = "\u2192";
    if (const auto at = folded.find(arrow); at != std::string::npos) {
        std::string from = folded.substr(0, at);
        std::string to = folded.substr(at + arrow.size());
        if (from.empty() || to.empty()) return std::nullopt;
        return KeyPair{std::move(from), std::move(to)};
    }
    const auto characters = text::characters(folded);
    if (characters.size() != 2) return std::nullopt;
    return KeyPair{characters[0], characters[1]};
}

std::vector<UserTypingModel::KeyPair> UserTypingModel::consecutivePairs(const std::string& text) {
    const auto characters = text::characters(foldedLower(text));
    std::vector<KeyPair> pairs;
    for (std::size_t i = 1; i < characters.size(); ++i) pairs.emplace_back(characters[i - 1], characters[i]);
    return pairs;
}

std::vector<UserTypingModel::KeyPair> UserTypingModel::drillTargetPairs(const DrillTarget& target) {
    std::vector<KeyPair> pairs;
    switch (target.kind) {
        case DrillTargetKind::bigram:
            if (auto pair = parseKeyPair(target.main)) pairs.push_back(std::move(*pair));
            break;
        case DrillTargetKind::bigramSet:
            for (const auto& component : target.components) {
                if (auto pair = parseKeyPair(component)) pairs.push_back(std::move(*pair));
            }
            break;
        case DrillTargetKind::trigram:
        case DrillTargetKind::word:
            pairs = consecutivePairs(target.main);
            break;
        case DrillTargetKind::wordSet:
            for (const auto& component : target.components) {
                auto more = consecutivePairs(component);
                pairs.insert(pairs.end(), more.begin(), more.end());
            }
            break;
        default:
            break;
    }
    return pairs;
}

MasteryScore UserTypingModel::preDrillMasteryScore(const DrillTarget& target, DatabaseManager* database) {
    const std::string inputSourceId = currentLayoutID();
    const auto pairs = drillTargetPairs(target);
    const bool keyKind = target.kind == DrillTargetKind::key || target.kind == DrillTargetKind::keySet;
    const MasteryScore sparse(0, true, false);
    if (pairs.empty() && !keyKind) return sparse;
    struct Sample {
        double score;
        double weight;
    };
    const auto samples =
        requireRunning(database).scheduledRead("user_typing_model.pre_drill_mastery_score", [&](Connection& db) {
            std::vector<Sample> found;
            if (!pairs.empty()) {
                for (const auto& row : readPairRows(pairs, inputSourceId, db)) {
                    if (row.totalCount < 30) continue;
                    double flight = 0;
                    if (row.emaFlightMs && *row.emaFlightMs > 0) {
                        flight = *row.emaFlightMs;
                    } else if (row.sumFlightMs && row.flightCount && *row.flightCount >= 1 && *row.sumFlightMs > 0) {
                        flight = *row.sumFlightMs / static_cast<double>(*row.flightCount);
                    } else {
                        continue;
                    }
                    const double accuracy = std::clamp((1 - row.errorRate) * 100 / 95, 0.0, 1.0);
                    const double speed = std::min(1.0, 180 / flight);
                    found.push_back({(speed + accuracy) * 0.5 * 100, static_cast<double>(row.totalCount)});
                }
            } else if (keyKind) {
                std::set<std::string> characters;
                const auto texts =
                    target.components.empty() ? std::vector<std::string>{target.main} : target.components;
                for (const auto& text : texts) {
                    for (auto& character : text::characters(foldedLower(text))) characters.insert(character);
                }
                if (characters.empty()) return found;
                std::string sql =
                    "SELECT COALESCE(SUM(correct_presses), 0) AS correct_presses,\n"
                    "       COALESCE(SUM(total_presses), 0) AS total_presses\nFROM key_stats_v2\nWHERE LOWER(key_char) "
                    "IN (";
                for (std::size_t i = 0; i < characters.size(); ++i) sql += i == 0 ? "?" : ",?";
                sql += ") AND input_source_id = ?";
                auto statement = db.prepare(sql);
                int index = 0;
                for (const auto& character : characters) statement.bind(++index, character);
                statement.bind(++index, inputSourceId);
                if (statement.step()) {
                    const auto total = statement.column<std::int64_t>(1);
                    if (total >= 30) {
                        const auto correct = std::clamp<std::int64_t>(statement.column<std::int64_t>(0), 0, total);
                        const double accuracy = static_cast<double>(correct) / static_cast<double>(total);
                        found.push_back({std::min(1.0, accuracy * 100 / 95) * 100, static_cast<double>(total)});
                    }
                }
            }
            return found;
        });
    double weighted = 0, weights = 0;
    for (const auto& sample : samples) {
        weighted += sample.score * sample.weight;
        weights += sample.weight;
    }
    if (samples.empty() || !(weights > 0)) return sparse;
    const auto value = roundedHalfAway(weighted / weights);
    return MasteryScore(value, false, value > 99);
}

std::optional<std::int64_t> UserTypingModel::recentMasteryDelta(const DrillTarget& target,
                                                                DatabaseManager* database) {
    const std::string inputSourceId = currentLayoutID();
    const auto pairs = drillTargetPairs(target);
    if (pairs.empty()) return std::nullopt;
    return requireRunning(database).scheduledRead(
        "user_typing_model.recent_mastery_delta", [&](Connection& db) -> std::optional<std::int64_t> {
            // A local day key, like the daily rows it is compared with.
            const std::string cutoff = localDateKey(currentTimeMs() - 604'800'000);
            auto count = db.prepare("SELECT COUNT(*) FROM letter_transitions_daily WHERE " +
                                    pairCondition(pairs.size()) + " AND date >= ?");
            int index = 0;
            bindPairs(count, pairs, index);
            count.bind(++index, inputSourceId);
            count.bind(++index, cutoff);
            if (!count.step() || count.isNull(0) || count.column<std::int64_t>(0) == 0) return std::nullopt;
            double sum = 0;
            int rows = 0;
            for (const auto& row : readPairRows(pairs, inputSourceId, db)) {
                if (row.totalCount < 30 || !row.masteryScore || !row.recentMastery) continue;
                sum += *row.masteryScore - *row.recentMastery;
                ++rows;
            }
            if (rows == 0) return std::nullopt;
            return roundedHalfAway(sum / rows);
        });
}

bool UserTypingModel::isPlateaued(const DrillTarget& target, std::int64_t minimumSessions, DatabaseManager* database) {
    if (minimumSessions < 1) return false;
    const std::string inputSourceId = currentLayoutID();
    const auto pairs = drillTargetPairs(target);
    if (pairs.empty()) return false;
    return requireRunning(database).scheduledRead("user_typing_model.is_plateaued", [&](Connection& db) {
        const std::string kind(rawValueOf(target.kind));
        const auto sessions = db.fetchOne<std::optional<std::int64_t>>(
                                    "SELECT COUNT(*) FROM drill_sessions\n"
                                    "WHERE (target_kind = ? OR (target_kind IS NULL AND ? = ?))\nAND targets = ?",
                                    kind, kind, kind, target.main)
                                  .value_or(std::nullopt);
        if (!sessions || *sessions < minimumSessions) return false;
        double sum = 0;
        int rows = 0;
        for (const auto& row : readPairRows(pairs, inputSourceId, db)) {
            if (row.totalCount < 30 || !row.masteryScore || !row.recentMastery) continue;
            sum += std::abs(*row.masteryScore - *row.recentMastery);
            ++rows;
        }
        return rows > 0 && sum / rows < 1.0;
    });
}

}  // namespace tarnwick
