#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "learner/MasteryTypes.hpp"
#include "learner/UserTypingModel.hpp"
#include "vocabulary/InsightType.hpp"

namespace tarnwick {

class DatabaseManager;

// What the post-drill detectors read of the learner's history: the learner
// model's own answers for the current input source (`UserTypingModel`), and
// the one read it has no operation for. A seam, so detectors run on fixed
// histories in tests. Reads never throw: without a running database, or when
// a read fails, they answer none, 0 or an empty list.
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
    virtual std::vector<InsightObservationRow> recentTargetedObservations(std::int64_t limit) const = 0;
};

// The reads over the encrypted database: the learner model's, and the
// untargeted signals of `type` on its own.
class StoredCoachingHistory : public CoachingHistoryReads {
public:
    StoredCoachingHistory(const UserTypingModel& model, DatabaseManager* database,
                          std::function<std::int64_t()> nowMs = {});

    std::optional<std::pair<double, double>> signalRange(InsightType type, const std::string& target) const override;
    std::int64_t observationCount(InsightType type, const std::string& target) const override;
    std::vector<double> untargetedSignalHistory(InsightType type) const override;
    std::int64_t positiveSignalStreak(InsightType type, const std::string& target) const override;
    std::optional<double> currentKeyMastery(const std::string& key) const override;
    std::optional<double> currentBigramMastery(const std::string& pair) const override;
    std::int64_t drillStreakDays() const override;
    std::vector<InsightObservationRow> recentTargetedObservations(std::int64_t limit) const override;

private:
    const UserTypingModel& model_;
    DatabaseManager* database_;
    std::function<std::int64_t()> nowMs_;
};

}  // namespace tarnwick
