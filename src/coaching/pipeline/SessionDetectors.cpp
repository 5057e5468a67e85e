#include "coaching/pipeline/SessionDetectors.hpp"

#include <algorithm>
#include <cmath>
#include <future>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

constexpr std::int64_t kTrajectoryDayMs = 86'400'000;

std::int64_t truncatedMs(double seconds) { return static_cast<std::int64_t>(seconds * 1000.0); }

// Whole days between two stamps; anything under a day counts as one.
std::int64_t daySpan(std::int64_t oldestMs, std::int64_t newestMs) {
    const std::int64_t d = newestMs - oldestMs;
    return d <= kTrajectoryDayMs - 1 ? 1 : d / kTrajectoryDayMs;
}

struct LineFit {
    double denominator = 0;
    double slope = 0;
};

LineFit fitLine(const std::vector<double>& y) {
    const double n = static_cast<double>(y.size());
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double x = static_cast<double>(i);
        sx += x;
        sy += y[i];
        sxy += x * y[i];
        sxx += x * x;
    }
    LineFit fit;
    fit.denominator = n * sxx - sx * sx;
    if (fit.denominator != 0) fit.slope = (n * sxy - sx * sy) / fit.denominator;
    return fit;
}

TrajectoryFacts::Direction directionOf(double slope) {
    if (slope > 0.5) return TrajectoryFacts::Direction::improving;
    if (slope < -0.5) return TrajectoryFacts::Direction::declining;
    return TrajectoryFacts::Direction::plateau;
}

// One target of the drill a mastery-delta detector weighs.
struct DeltaFinding {
    std::string target;  // lower-cased
    double errorRate = 0;
    std::int64_t occurrences = 0;
};

std::optional<InsightCandidate> detectMasteryDelta(const CoachingReads& reads, const std::vector<DeltaFinding>& findings,
                                                   bool pairs) {
    if (findings.empty()) return std::nullopt;
    const InsightType type = pairs ? InsightType::perBigramMasteryDelta : InsightType::perKeyMasteryDelta;
    auto mastery = [&](const std::string& target) {
        return pairs ? reads.history.currentBigramMastery(target) : reads.history.currentKeyMastery(target);
    };
    struct Choice {
        const DeltaFinding* finding;
        double before, after, delta;
    };
    std::optional<Choice> chosen;
    std::vector<double> scores;  // every found mastery, for the pair rank
    for (const auto& finding : findings) {
        const auto before = mastery(finding.target);
        if (!before) continue;
        scores.push_back(*before);
        const double after = 1.0 - finding.errorRate;
        const double delta = after - *before;
        if (std::isnan(delta) || delta == 0) continue;
        if (!chosen || std::fabs(delta) > std::fabs(chosen->delta)) chosen = Choice{&finding, *before, after, delta};
    }
    if (!chosen || std::fabs(chosen->delta) < 0.03) return std::nullopt;

    MasteryDeltaFacts facts;
    facts.target = chosen->finding->target;
    facts.beforeScore = chosen->before;
    facts.afterScore = chosen->after;
    facts.deltaPoints = chosen->delta;
    facts.occurrenceCount = chosen->finding->occurrences;
    // Weekly average and best score stay absent: the model keeps no history of
    // a target's mastery to fill them honestly. The gain run is the stored
    // insights' own: how many of the newest in a row saw a gain.
    if (const auto gains = reads.history.positiveSignalStreak(type, facts.target); gains >= 1) {
        facts.consecutiveGainCount = gains;
    }
    if (const auto count = reads.history.observationCount(type, facts.target); count >= 1) {
        facts.sessionsSinceStart = count;
    }
    if (pairs && scores.size() >= 3) {
        std::sort(scores.begin(), scores.end());
        const auto at = std::find_if(scores.begin(), scores.end(), [&](double s) { return s >= chosen->before; });
        const double position = at == scores.end() ? 0.0 : static_cast<double>(at - scores.begin());
        const double fraction = position / static_cast<double>(scores.size());
        if (fraction < 0.33) {
            facts.rankAmongPairs = "weakest";
        } else if (fraction > 0.66) {
            facts.rankAmongPairs = "strongest";
        }
    }
    InsightCandidate candidate;
    candidate.type = type;
    candidate.facts = pairs ? InsightFacts::perBigramMasteryDelta(facts) : InsightFacts::perKeyMasteryDelta(facts);
    candidate.signal = std::fabs(chosen->delta);
    candidate.confidence = std::min(static_cast<double>(chosen->finding->occurrences) / 100.0, 1.0);
    candidate.novelty = 1.0;
    candidate.actionability = 1.0;
    candidate.drillTypeAffinity = {{pairs ? DrillType::bigramFlow : DrillType::keyFocus, 1.5}};
    candidate.attributionTarget =
        AttributionTarget{facts.target, pairs ? MasteryTarget::EntityType::bigram : MasteryTarget::EntityType::key};
    return candidate;
}

}  // namespace

FinishedDrill finishedDrill(const SessionFindings& findings) {
    FinishedDrill drill;
    drill.accuracyPct = findings.result.accuracy;
    drill.wpm = findings.result.wpm;
    drill.drillType = findings.result.drillType;
    drill.wordsCompleted = findings.result.wordsCompleted;
    drill.totalWordCount = static_cast<int>(findings.result.wordResults.size());
    drill.hourOfDay = findings.sessionContext.hourOfDay;
    return drill;
}

std::optional<InsightCandidate> detectHesitation(const CoachingReads& reads, const SessionFindings& findings,
                                                 std::optional<Stage> stage) {
    const auto& events = findings.hesitationEvents;
    if (events.empty()) return std::nullopt;
    const auto& first = events.front();
    const std::string target = text::lowercased(first.key);
    HesitationFacts facts;
    facts.keyName = first.key;
    facts.delayMs = first.delayMs;
    facts.eventCount = std::count_if(events.begin(), events.end(),
                                     [&](const HesitationEvent& e) { return text::lowercased(e.key) == target; });
    facts.stage = stage;

    // The four history reads run together; the model and history are const readers.
    const auto type = InsightType::hesitation;
    auto latest = std::async(std::launch::async, [&] { return reads.model.lastSignal(type, target, reads.database); });
    auto week = std::async(std::launch::async, [&] { return reads.model.signalHistory(type, target, reads.database); });
    auto range = std::async(std::launch::async, [&] { return reads.history.signalRange(type, target); });
    auto count = std::async(std::launch::async, [&] { return reads.history.observationCount(type, target); });
    if (const auto signal = latest.get()) facts.previousDelayMs = truncatedMs(*signal);
    if (const auto signals = week.get(); !signals.empty()) {
        double sum = 0;
        for (double s : signals) sum += s;
        facts.weeklyAvgDelayMs = truncatedMs(sum / static_cast<double>(signals.size()));
    }
    if (const auto minMax = range.get()) {
        facts.pbDelayMs = truncatedMs(minMax->first);
        facts.worstHistoricalDelayMs = truncatedMs(minMax->second);
    }
    facts.observationCount = count.get() + 1;

    InsightCandidate candidate;
    candidate.type = type;
    candidate.facts = facts;
    candidate.signal = static_cast<double>(first.delayMs) / 1000.0;
    candidate.confidence = std::min(static_cast<double>(events.size()) / 10.0, 1.0);
    candidate.novelty = 1.0;
    candidate.actionability = 1.0;
    candidate.drillTypeAffinity = {{DrillType::keyFocus, 1.5}};
    candidate.attributionTarget = AttributionTarget{target, MasteryTarget::EntityType::key};
    return candidate;
}

std::optional<InsightCandidate> detectFirstSession(const SessionFindings& findings) {
    const auto sessionNumber = findings.sessionContext.sessionNumber;
    if (sessionNumber < 1 || sessionNumber > 3) return std::nullopt;
    FirstSessionFacts facts;
    facts.sessionNumber = sessionNumber;
    if (!findings.hesitationEvents.empty()) facts.topHesitationKey = findings.hesitationEvents.front().key;
    // Keys never timed (mean pause 0) are neither fastest nor slowest.
    std::vector<KeyFinding> timed;
    for (const auto& key : findings.weakestKeys) {
        if (key.avgDelayMs > 0) timed.push_back(key);
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const KeyFinding& a, const KeyFinding& b) { return a.avgDelayMs > b.avgDelayMs; });
    if (!timed.empty()) {
        facts.slowestKey = timed.front().key;
        facts.fastestKey = timed.back().key;
    }
    InsightCandidate candidate;
    candidate.type = InsightType::firstSession;
    candidate.facts = facts;
    candidate.signal = 0.5;
    candidate.confidence = 1.0;
    candidate.novelty = 1.0;
    candidate.actionability = 0.5;
    return candidate;
}

std::optional<InsightCandidate> detectPerKeyMasteryDelta(const CoachingReads& reads, const SessionFindings& findings) {
    std::vector<DeltaFinding> list;
    for (const auto& key : findings.weakestKeys) list.push_back({text::lowercased(key.key), key.errorRate, key.totalCount});
    return detectMasteryDelta(reads, list, false);
}

std::optional<InsightCandidate> detectPerBigramMasteryDelta(const CoachingReads& reads,
                                                            const SessionFindings& findings) {
    std::vector<DeltaFinding> list;
    for (const auto& pair : findings.weakestBigrams) {
        list.push_back({text::lowercased(pair.bigram), pair.errorRate, pair.occurrences});
    }
    return detectMasteryDelta(reads, list, true);
}

double leastSquaresSlope(const std::vector<double>& values) {
    if (values.size() < 2) return 0.0;
    const auto fit = fitLine(values);
    return fit.denominator == 0 ? 0.0 : fit.slope;
}

std::optional<InsightCandidate> detectTrajectory(const CoachingReads& reads, std::optional<Stage> stage) {
    const auto rows = reads.model.recentDrillSessions(20, reads.database);
    if (rows.size() < 3) return std::nullopt;
    std::vector<double> y;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) y.push_back(row->accuracyPct);
    const auto fit = fitLine(y);
    if (fit.denominator == 0) return std::nullopt;
    if (std::isnan(fit.slope) || std::fabs(fit.slope) < 0.5) return std::nullopt;
    TrajectoryFacts facts;
    facts.direction = directionOf(fit.slope);
    facts.daysSpan = daySpan(rows.back().timestamp, rows.front().timestamp);
    facts.sessionsCount = static_cast<std::int64_t>(rows.size());
    facts.startScore = y.front();
    facts.endScore = y.back();
    facts.metric = "accuracy";
    facts.stage = stage;
    const double signal = std::fabs(fit.slope) * static_cast<double>(facts.daysSpan) / 100.0;
    // Trajectory observations carry no target, so their history is read as such.
    const auto history = reads.history.untargetedSignalHistory(InsightType::trajectory);
    facts.isNewSteepest = facts.direction == TrajectoryFacts::Direction::improving && !history.empty() &&
                          std::all_of(history.begin(), history.end(), [&](double s) { return s < signal; });
    InsightCandidate candidate;
    candidate.type = InsightType::trajectory;
    candidate.facts = facts;
    candidate.signal = signal;
    candidate.confidence = std::min(static_cast<double>(facts.daysSpan) / 14.0, 1.0) *
                           std::min(static_cast<double>(facts.sessionsCount) / 10.0, 1.0);
    candidate.novelty = 1.0;
    candidate.actionability = 0.5;
    return candidate;
}

std::optional<InsightCandidate> detectTrajectoryReversal(const CoachingReads& reads) {
    const auto rows = reads.model.recentDrillSessions(30, reads.database);
    if (rows.size() < 5) return std::nullopt;
    std::vector<double> y;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) y.push_back(row->accuracyPct);
    const std::int64_t span = rows.front().timestamp - rows.back().timestamp;
    if (span < 14 * kTrajectoryDayMs) return std::nullopt;
    const double slopeAll = leastSquaresSlope(y);
    const double slopeRecent = leastSquaresSlope(std::vector<double>(y.end() - 5, y.end()));
    if (!(std::fabs(slopeAll) >= 0.3) || !(std::fabs(slopeRecent) >= 0.3)) return std::nullopt;
    TrajectoryReversalFacts facts;
    if (slopeAll > 0 && slopeRecent < 0) {
        facts.direction = TrajectoryReversalFacts::Direction::improvingToDecline;
    } else if (slopeAll < 0 && slopeRecent > 0) {
        facts.direction = TrajectoryReversalFacts::Direction::declineToImproving;
    } else {
        return std::nullopt;
    }
    facts.daysBeforeFlip = span / kTrajectoryDayMs;
    facts.metric = "accuracy";
    InsightCandidate candidate;
    candidate.type = InsightType::trajectoryReversal;
    candidate.facts = facts;
    candidate.signal = std::fabs(slopeRecent - slopeAll) / 10.0;
    candidate.confidence = std::min(static_cast<double>(rows.size()) / 10.0, 1.0) *
                           std::min(static_cast<double>(facts.daysBeforeFlip) / 14.0, 1.0);
    candidate.novelty = 1.0;
    candidate.actionability = 0.5;
    return candidate;
}

TrajectoryFit fitTrajectory(const std::vector<DrillSessionRow>& newestFirst) {
    if (newestFirst.size() < 3) return {};
    std::vector<double> y;
    for (auto row = newestFirst.rbegin(); row != newestFirst.rend(); ++row) y.push_back(row->accuracyPct);
    const auto fit = fitLine(y);
    if (fit.denominator == 0) return {};
    TrajectoryFit result;
    result.daysSpan = daySpan(newestFirst.back().timestamp, newestFirst.front().timestamp);
    result.direction = directionOf(fit.slope);
    result.confidence = std::min(static_cast<double>(newestFirst.size()) / 10.0, 1.0) *
                        std::min(static_cast<double>(result.daysSpan) / 14.0, 1.0);
    return result;
}

}  // namespace tarnwick
