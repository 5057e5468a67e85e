#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "learner/MasteryTypes.hpp"
#include "models/queries/UserTypingModelQueries.hpp"
#include "vocabulary/DrillTargetKind.hpp"
#include "vocabulary/InsightType.hpp"

namespace tarnwick {

class DatabaseManager;
class MasteryEngine;
struct KeyStat;
struct LetterTransition;
struct LetterTrigram;

// The drills of one local hour of day.
using HourlyPerformanceRow = user_typing_model_queries::HourlyPerformanceRow;
// A stored drill session as the coaching detectors read it.
using DrillSessionRow = user_typing_model_queries::DrillSessionRow;

// The learner read model: mastery of words, keys, key pairs and key triples,
// ranked practice targets, drill history and coaching signals, and the
// recording of a finished drill. Holds no data: every answer is read from the
// database, every record written to it. Calls block on the database; run them
// off the GUI thread. History and signal reads never throw: without a running
// database, or when a read fails, they give their neutral answer.
class UserTypingModel {
public:
    static constexpr std::int64_t kSignalHistoryWindowMs = 604'800'000;  // seven days
    static constexpr std::int64_t kRecentWindowMs = 1'209'600'000;       // fourteen days
    static constexpr const char* kWordMasteryBackfillKey = "user_word_mastery_backfill_v1_complete";
    // Set in the fill's own transaction, so that a run whose recompute failed
    // is not filled again (which would count every event twice).
    static constexpr const char* kWordMasteryBackfillFilledKey = "user_word_mastery_backfill_v1_filled";
    // Where the fill stands between its writes, until it is filled.
    static constexpr const char* kWordMasteryBackfillProgressKey = "user_word_mastery_backfill_v1_progress";

    static UserTypingModel& shared();

    // The keyboard input source in use; set once by the composition root.
    // Thread-safe; the empty text until one is set.
    static void setCurrentLayoutProvider(std::function<std::string()> provider);
    static std::string currentLayoutID();

    // --- drill outcomes

    // Supersedes an active focus of another input source, then schedules a
    // transfer test of each eligible target of a passed drill and graduates
    // its words, all in one write. Without a running database it does
    // nothing; a failing statement rolls the whole outcome back and throws.
    void recordDrillOutcome(const DrillOutcome& outcome, DatabaseManager* database) const;

    // --- mastery entities

    // Entities of many targets at once, keyed by the target with its value
    // lower-cased. Throws only when the word read fails.
    std::unordered_map<MasteryTarget, MasteryEntity> masteryEntities(const std::vector<MasteryTarget>& targets,
                                                                      const std::string& inputSourceId,
                                                                      std::int64_t nowMs,
                                                                      DatabaseManager* database) const;
    // The stored mastery of one word with its passive window counts; throws its read error.
    std::optional<MasteryEntity> wordEntity(const std::string& word, const std::optional<std::string>& inputSourceId,
                                            std::int64_t nowMs, DatabaseManager* database) const;
    // Fills user_word_mastery once from the last 30 days of word events, in
    // writes of about `step` each with their progress saved, then recomputes
    // mastery; marks each step done. Never throws; logs failures.
    void backfillWordMasteryIfNeeded(DatabaseManager* database, const MasteryEngine& engine,
                                     std::chrono::milliseconds step = std::chrono::milliseconds(50)) const;

    std::optional<MasteryEntity> keyEntity(const std::string& key, const std::string& inputSourceId,
                                           std::int64_t nowMs, DatabaseManager* database) const;
    std::optional<MasteryEntity> bigramEntity(const std::string& pair, const std::string& inputSourceId,
                                              std::int64_t nowMs, DatabaseManager* database) const;
    std::optional<MasteryEntity> trigramEntity(const std::string& triple, const std::string& inputSourceId,
                                               std::int64_t nowMs, DatabaseManager* database) const;

    // The `limit` targets most worth training now, highest priority first.
    // Throws only when the word read fails.
    std::vector<MasteryEntity> priorityCandidates(std::int64_t limit, const std::string& inputSourceId,
                                                  std::int64_t nowMs, DatabaseManager* database) const;
    // The entity of a key or key pair of the current input source; none on any failure.
    std::optional<MasteryEntity> currentKeyEntity(const std::string& key, DatabaseManager* database) const;
    std::optional<MasteryEntity> currentBigramEntity(const std::string& pair, DatabaseManager* database) const;

    // The ranking score of a candidate (scores are fractions; errors dominate).
    static double priorityScore(const MasteryEntity& entity, std::int64_t nowMs);
    // The candidate rules of the statistics rows; `largestCount` is the
    // largest count of the rows considered.
    static bool isKeyCandidateRow(const KeyStat& row);
    static double frequencyWeight(std::int64_t count, std::int64_t largestCount);
    static MasteryEntity keyEntityOf(const KeyStat& row, std::int64_t largestCount);
    static MasteryEntity bigramEntityOf(const LetterTransition& row, std::int64_t largestCount);
    static MasteryEntity trigramEntityOf(const LetterTrigram& row, std::int64_t largestCount);

    // --- drill history and signals

    // The signal of the newest observation of `type` about `target`.
    std::optional<double> lastSignal(InsightType type, const std::string& target, DatabaseManager* database) const;
    // The signals of such observations of the last seven days, newest first.
    std::vector<double> signalHistory(InsightType type, const std::string& target, DatabaseManager* database) const;
    // The lowest and highest signal of such observations.
    std::optional<std::pair<double, double>> signalRange(InsightType type, const std::string& target,
                                                         DatabaseManager* database) const;
    // How many of the newest 20 such signals, from the newest on, are above 0.
    std::int64_t positiveSignalStreak(InsightType type, const std::string& target, DatabaseManager* database) const;
    std::int64_t observationCount(InsightType type, const std::string& target, DatabaseManager* database) const;
    // The newest `limit` observations that name a target, newest first, with their facts.
    std::vector<InsightObservationRow> recentAttributedObservations(std::int64_t limit,
                                                                    DatabaseManager* database) const;
    // The newest `limit` stored drill sessions, newest first.
    std::vector<DrillSessionRow> recentDrillSessions(std::int64_t limit, DatabaseManager* database) const;
    std::int64_t drillSessionCount(DatabaseManager* database) const;
    // Consecutive local days with drills, ending today.
    std::int64_t drillDayStreak(DatabaseManager* database) const;
    // How many of the 20 newest drill sessions, from the newest on, were at
    // 100 % accuracy before the first that was not; 0 without a database.
    std::int64_t perfectAccuracyStreak(DatabaseManager* database) const;
    // One row per local hour of day with drills in the last `days` days, by hour.
    std::vector<HourlyPerformanceRow> hourlyPerformance(int days, DatabaseManager* database) const;
    // The drill sessions since local midnight, newest first.
    std::vector<DrillSessionRow> todayDrillSessions(DatabaseManager* database) const;
    // Every stored personal best by metric name ("wpm", "accuracy", ...).
    std::map<std::string, double> personalBests(DatabaseManager* database) const;

    // --- pre-drill measures of a drill target (kind, main text, components)

    struct DrillTarget {
        DrillTargetKind kind = DrillTargetKind::raw;
        std::string main;
        std::vector<std::string> components;
    };
    using KeyPair = std::pair<std::string, std::string>;
    // "t->h", "t→h" and "th" give (t, h); folded and lower-cased.
    static std::optional<KeyPair> parseKeyPair(const std::string& text);
    static std::vector<KeyPair> consecutivePairs(const std::string& text);
    static std::vector<KeyPair> drillTargetPairs(const DrillTarget& target);

    // Each reads the current input source and throws its read errors.
    static MasteryScore preDrillMasteryScore(const DrillTarget& target, DatabaseManager* database);
    static std::optional<std::int64_t> recentMasteryDelta(const DrillTarget& target, DatabaseManager* database);
    static bool isPlateaued(const DrillTarget& target, std::int64_t minimumSessions, DatabaseManager* database);

    // The local calendar day ("yyyy-MM-dd") of a time in milliseconds since
    // 1970, as the window reads' date(? / 1000, 'unixepoch', 'localtime').
    static std::string localDateKey(std::int64_t ms);
};

}  // namespace tarnwick
