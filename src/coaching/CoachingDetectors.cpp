#include "coaching/CoachingDetectors.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

namespace tarnwick {

namespace {

// The finished drill is normally stored already; a row within 0.01 of it in
// both accuracy and speed is taken to be that drill.
bool isFinishedDrill(const DrillSessionRow& row, const FinishedDrill& drill) {
    return std::fabs(row.accuracyPct - drill.accuracyPct) <= 0.01 && std::fabs(row.wpm - drill.wpm) <= 0.01;
}

}  // namespace

std::optional<InsightCandidate> detectTradeOff(const UserTypingModel& model, const FinishedDrill& drill,
                                               DatabaseManager* database) {
    const auto rows = model.recentDrillSessions(2, database);
    if (rows.empty()) return std::nullopt;
    const DrillSessionRow* previous = &rows[0];
    if (isFinishedDrill(rows[0], drill)) {
        if (rows.size() < 2) return std::nullopt;
        previous = &rows[1];
    }
    const double accuracyDelta = drill.accuracyPct - previous->accuracyPct;
    const double speedDelta = drill.wpm - previous->wpm;
    if (!(std::fabs(accuracyDelta) > 2.0 && std::fabs(speedDelta) > 2.0)) return std::nullopt;
    TradeOffFacts facts{accuracyDelta, speedDelta};
    if (accuracyDelta > 0 && speedDelta < 0) {
        facts.direction = TradeOffFacts::Direction::accuracyUpSpeedDown;
    } else if (accuracyDelta < 0 && speedDelta > 0) {
        facts.direction = TradeOffFacts::Direction::speedUpAccuracyDown;
    } else {
        return std::nullopt;
    }
    InsightCandidate candidate;
    candidate.type = InsightType::tradeOff;
    candidate.facts = facts;
    candidate.signal = (std::fabs(accuracyDelta) + std::fabs(speedDelta)) / 20.0;
    candidate.confidence = 0.8;
    candidate.novelty = 1.0;
    candidate.actionability = 0.5;
    return candidate;
}

std::optional<InsightCandidate> detectZeroError(const UserTypingModel& model, const FinishedDrill& drill,
                                                DatabaseManager* database) {
    if (!(drill.accuracyPct >= 100.0)) return std::nullopt;
    const int words = drill.wordsCompleted.value_or(drill.totalWordCount);
    if (words < 5) return std::nullopt;
    if (drill.drillType == DrillType::onboarding) return std::nullopt;
    ZeroErrorFacts facts{words, drill.drillType, std::nullopt};
    if (const auto streak = model.perfectAccuracyStreak(database); streak >= 1) facts.consecutiveCleanRuns = streak;
    InsightCandidate candidate;
    candidate.type = InsightType::zeroError;
    candidate.facts = facts;
    candidate.signal = 1.0;
    candidate.confidence = 1.0;
    candidate.novelty = 1.0;
    candidate.actionability = 0.0;
    return candidate;
}

std::optional<InsightCandidate> detectEnergyCurve(const UserTypingModel& model, const FinishedDrill& drill,
                                                  DatabaseManager* database) {
    const auto rows = model.hourlyPerformance(30, database);
    if (rows.empty()) return std::nullopt;
    double weighted = 0;
    double count = 0;
    for (const auto& row : rows) {
        weighted += row.avgWpm * static_cast<double>(row.count);
        count += static_cast<double>(row.count);
    }
    const double mean = weighted / count;
    if (!(mean > 0)) return std::nullopt;
    const auto current = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.hour == drill.hourOfDay; });
    if (current == rows.end() || current->count < 3) return std::nullopt;
    const double ratio = current->avgWpm / mean;
    const HourlyPerformanceRow* peak = nullptr;
    for (const auto& row : rows) {
        if (row.count >= 3 && (!peak || row.avgWpm > peak->avgWpm)) peak = &row;
    }
    std::string zone;
    if (ratio < 0.75) {
        zone = "fatigue";
    } else if (ratio > 1.1) {
        zone = "peak";
    } else {
        return std::nullopt;
    }
    InsightCandidate candidate;
    candidate.type = InsightType::energyCurve;
    candidate.facts = EnergyCurveFacts{drill.hourOfDay, peak->hour, ratio, zone};
    candidate.signal = std::fabs(1 - ratio);
    candidate.confidence = std::min(static_cast<double>(current->count) / 10.0, 1.0);
    candidate.novelty = 1.0;
    candidate.actionability = 0.5;
    return candidate;
}

std::optional<InsightCandidate> detectFatigue(const UserTypingModel& model, const FinishedDrill& drill,
                                              DatabaseManager* database, std::optional<Stage> stage) {
    const auto today = model.todayDrillSessions(database);
    if (today.size() < 2) return std::nullopt;
    const DrillSessionRow* peak = &today.front();
    const DrillSessionRow* low = &today.front();
    for (const auto& session : today) {
        if (session.wpm > peak->wpm) peak = &session;
        if (session.wpm < low->wpm) low = &session;
    }
    if (!(peak->wpm > 0)) return std::nullopt;
    const double drop = 1 - drill.wpm / peak->wpm;
    if (!(drop >= 0.15)) return std::nullopt;
    auto hourOf = [](std::int64_t timestampMs) {
        const std::time_t seconds = static_cast<std::time_t>(timestampMs / 1000);
        std::tm local{};
        localtime_r(&seconds, &local);
        return static_cast<std::int64_t>(local.tm_hour);
    };
    std::vector<const DrillSessionRow*> oldestFirst;
    for (const auto& session : today) oldestFirst.push_back(&session);
    std::stable_sort(oldestFirst.begin(), oldestFirst.end(),
                     [](const auto* a, const auto* b) { return a->timestamp < b->timestamp; });
    FatigueFacts facts;
    facts.dropPct = static_cast<std::int64_t>(drop * 100);
    facts.peakHour = hourOf(peak->timestamp);
    facts.lowHour = hourOf(low->timestamp);
    for (std::size_t i = 0; i < oldestFirst.size(); ++i) {
        if (oldestFirst[i]->wpm == peak->wpm) {
            facts.peakRound = static_cast<std::int64_t>(i + 1);
            break;
        }
    }
    facts.totalRounds = static_cast<std::int64_t>(today.size());
    facts.stage = stage;
    InsightCandidate candidate;
    candidate.type = InsightType::fatigue;
    candidate.facts = facts;
    candidate.signal = drop;
    candidate.confidence = std::min(static_cast<double>(today.size()) / 3.0, 1.0);
    candidate.novelty = 1.0;
    candidate.actionability = 0.5;
    return candidate;
}

std::optional<InsightCandidate> detectPBProximity(const UserTypingModel& model, const FinishedDrill& drill,
                                                  DatabaseManager* database) {
    const auto bests = model.personalBests(database);
    if (bests.empty()) return std::nullopt;
    std::optional<PBProximityFacts> near;
    double bestDistance = std::numeric_limits<double>::max();
    auto consider = [&](const char* metric, double value) {
        const auto record = bests.find(metric);
        if (record == bests.end() || !(record->second > 0)) return;
        const double distance = (record->second - value) / record->second;
        if (distance < bestDistance && distance >= 0 && distance <= 0.05) {
            near = PBProximityFacts{metric, value, record->second, distance, std::nullopt};
            bestDistance = distance;
        }
    };
    consider("wpm", drill.wpm);
    consider("accuracy", drill.accuracyPct);

    InsightCandidate candidate;
    candidate.type = InsightType::pbProximity;
    candidate.novelty = 1.0;
    candidate.actionability = 0.0;
    if (const auto record = bests.find("wpm"); record != bests.end() && drill.wpm > record->second) {
        PBProximityFacts facts{"wpm", drill.wpm, record->second, 0.0, std::nullopt};
        facts.previousPBValue = record->second;
        candidate.facts = facts;
        candidate.signal = 1.0;
        candidate.confidence = 1.0;
        return candidate;
    }
    if (!near) return std::nullopt;
    candidate.signal = 1 - near->distancePct;
    candidate.confidence = 0.9;
    candidate.facts = *near;
    return candidate;
}

}  // namespace tarnwick
