#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vocabulary/InsightType.hpp"

namespace tarnwick {

class DatabaseManager;

// A stored coaching observation that named a key, key pair or word.
struct TargetedObservationRow {
    std::int64_t id = 0;
    std::int64_t timestampMs = 0;
    std::string insightTypeName;  // as stored: the insight type's case name
    std::optional<std::string> attributionTarget;
    double signalAtObservation = 0;
    std::int64_t sessionNumber = 0;  // the row's session id
    std::string factsJson;
};

// The learner-model reads the post-drill detectors need beyond what
// `UserTypingModel` answers. Reads never throw: without a running database,
// or when a read fails, they answer none, 0 or an empty list.
class CoachingHistoryReads {
public:
    virtual ~CoachingHistoryReads() = default;

    // Smallest and largest stored signal of `type` about `target`.
    virtual std::optional<std::pair<double, double>> signalRange(InsightType type, const std::string& target) const = 0;
    virtual std::int64_t observationCount(InsightType type, const std::string& target) const = 0;
    // Signals of the last seven days of `type` stored without a target, newest first.
    virtual std::vector<double> untargetedSignalHistory(InsightType type) const = 0;
    // Of the 20 newest such observations, how many in a row from the newest
    // have a signal above 0.
    virtual std::int64_t positiveSignalStreak(InsightType type, const std::string& target) const = 0;
    // Mastery (0 to 1) of a key or key pair on the current input source.
    virtual std::optional<double> currentKeyMastery(const std::string& key) const = 0;
    virtual std::optional<double> currentBigramMastery(const std::string& pair) const = 0;
    // Consecutive local days, back from today, with at least one drill.
    virtual std::int64_t drillStreakDays() const = 0;
    // The newest observations with an attribution target, newest first.
    virtual std::vector<TargetedObservationRow> recentTargetedObservations(std::int64_t limit) const = 0;
};

// The reads over the encrypted database, for one input source.
class StoredCoachingHistory : public CoachingHistoryReads {
public:
    StoredCoachingHistory(DatabaseManager* database, std::string inputSourceId,
                          std::function<std::int64_t()> nowMs = {});

    std::optional<std::pair<double, double>> signalRange(InsightType type, const std::string& target) const override;
    std::int64_t observationCount(InsightType type, const std::string& target) const override;
    std::vector<double> untargetedSignalHistory(InsightType type) const override;
    std::int64_t positiveSignalStreak(InsightType type, const std::string& target) const override;
    std::optional<double> currentKeyMastery(const std::string& key) const override;
    std::optional<double> currentBigramMastery(const std::string& pair) const override;
    std::int64_t drillStreakDays() const override;
    std::vector<TargetedObservationRow> recentTargetedObservations(std::int64_t limit) const override;

    // Consecutive local days back from the day of `nowMs` among `dayKeys`
    // ("YYYY-MM-DD", any order).
    static std::int64_t streakDays(const std::vector<std::string>& dayKeys, std::int64_t nowMs);

private:
    bool canRead() const;

    DatabaseManager* database_;
    std::string inputSourceId_;
    std::function<std::int64_t()> nowMs_;
};

}  // namespace tarnwick
