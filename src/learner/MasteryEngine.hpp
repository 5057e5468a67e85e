#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "diagnosis/DiagnosisEngine.hpp"

namespace tarnwick {

class DatabaseManager;
struct LetterTransitionDaily;
struct KeyStatDaily;

// Turns the stored typing statistics into mastery values (0-100) of every key
// pair, key and tracked word, with smoothed flights and a recent mastery from
// the last days' rows. One run is one write transaction: classification
// sweeps, bigram, key and word mastery, pruning of old daily rows and the run's
// time stamp; a failing statement rolls all of it back. Unforced runs happen
// at most once a minute.
class MasteryEngine {
public:
    static constexpr const char* kLastComputeKey = "last_mastery_compute_ms";
    static constexpr const char* kAverageFlightKey = "user_avg_flight_ms";
    static constexpr const char* kAverageWordCharFlightKey = "user_avg_word_char_flight_ms";
    static constexpr std::int64_t kThrottleMs = 60'000;
    static constexpr double kDefaultFlightMs = 200;
    static constexpr std::int64_t kMinimumBigramCount = 20;
    static constexpr std::int64_t kPruneDays = 30;

    // Runs after each committed recomputation, given the database; its
    // failure is logged and the run still counts as successful.
    using DataQualityRules = std::function<void(DatabaseManager&)>;

    // Runs inside each recomputation's write, after the mastery values are
    // stored (the scheduled transfer tests resolve there); its error rolls the run back.
    using AfterRecompute = std::function<void(Connection& db, std::int64_t nowMs)>;

    explicit MasteryEngine(DataQualityRules dataQualityRules = {}, AfterRecompute afterRecompute = {});

    // Throttled entry: true when a recomputation ran without an error (also
    // when the database was not running and nothing was done); false when it
    // was skipped, the throttle read failed or the recomputation failed.
    // Never throws; failures are logged.
    bool recomputeIfDue(DatabaseManager& database, bool force,
                        std::optional<std::int64_t> nowMs = std::nullopt) const;
    // The throttle alone: whether an unforced entry would recompute now;
    // false when the throttle read failed (logged).
    bool isDue(DatabaseManager& database, std::optional<std::int64_t> nowMs = std::nullopt) const;
    // One full recomputation stamped with nowMs, then the pathology mastery
    // refresh and the data-quality rules. Throws the first database error.
    void recompute(DatabaseManager& database, std::int64_t nowMs) const;

    // --- scoring building blocks

    // 1 at the average a, towards 2 for faster and 0 for slower flights.
    static double speedFactor(double flightMs, double averageMs);
    // 0.15 for fewer than five flights, else 0.3 x (1 - coefficient of variation), at least 0.
    static double consistencyTerm(std::int64_t count, double sum, double sumSquared);
    // 0.5 at 15 observations; damps sparse rows.
    static double confidenceFactor(double count);
    static double clampScore(double value);

    // The local day key of nowMs minus `days` calendar days.
    static std::string dayKey(std::int64_t daysAgo, std::int64_t nowMs);
    // Shortest decimal text that reads back to the same double.
    static std::string doubleText(double value);
    // An optional sign followed only by digits that fit in 64 bits.
    static std::optional<std::int64_t> parseTimeStamp(const std::string& text);

    static double recentBigramMastery(const std::vector<const LetterTransitionDaily*>& rows, double averageMs);
    static double recentKeyMastery(const std::vector<const KeyStatDaily*>& rows, double averageMs);

private:
    void recomputeInTransaction(Connection& db, std::int64_t nowMs,
                                const DiagnosisEngine::RolloverEvidence* evidence) const;
    static void computeBigramMastery(Connection& db, std::int64_t nowMs);
    static void computeKeyMastery(Connection& db, std::int64_t nowMs);
    static void computeWordMastery(Connection& db, std::int64_t nowMs);

    DataQualityRules dataQualityRules_;
    AfterRecompute afterRecompute_;
};

}  // namespace tarnwick
