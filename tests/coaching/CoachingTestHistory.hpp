#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "coaching/pipeline/CoachingHistory.hpp"

namespace tarnwick::test {

// Learner history the detectors read, held in memory.
struct FakeCoachingHistory : CoachingHistoryReads {
    std::map<std::string, double> keyMastery, pairMastery;
    std::map<std::string, std::pair<double, double>> ranges;  // by target
    std::map<std::string, std::int64_t> counts;               // by target
    std::vector<double> untargeted;
    std::int64_t streak = 0;
    std::int64_t gains = 0;  // the positive-signal run of every type and target
    std::vector<InsightObservationRow> targeted;

    std::optional<std::pair<double, double>> signalRange(InsightType, const std::string& t) const override {
        if (auto f = ranges.find(t); f != ranges.end()) return f->second;
        return std::nullopt;
    }
    std::int64_t observationCount(InsightType, const std::string& t) const override {
        auto f = counts.find(t);
        return f == counts.end() ? 0 : f->second;
    }
    std::vector<double> untargetedSignalHistory(InsightType) const override { return untargeted; }
    std::int64_t positiveSignalStreak(InsightType, const std::string&) const override { return gains; }
    std::optional<double> currentKeyMastery(const std::string& k) const override {
        if (auto f = keyMastery.find(k); f != keyMastery.end()) return f->second;
        return std::nullopt;
    }
    std::optional<double> currentBigramMastery(const std::string& p) const override {
        if (auto f = pairMastery.find(p); f != pairMastery.end()) return f->second;
        return std::nullopt;
    }
    std::int64_t drillStreakDays() const override { return streak; }
    std::vector<InsightObservationRow> recentTargetedObservations(std::int64_t) const override { return targeted; }
};

}  // namespace tarnwick::test
