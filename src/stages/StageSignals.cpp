#include "stages/StageSignals.hpp"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <set>

#include "models/queries/QueryConventions.hpp"
#include "models/queries/StageQueries.hpp"
#include "models/queries/StageSignalsQueries.hpp"
#include "models/records/FocusSession.hpp"
#include "shared/Formatters.hpp"

namespace tarnwick {

namespace {

constexpr std::int64_t kStageDayMs = 86'400'000;
constexpr std::int64_t kMinimumSessionWords = 10;
constexpr std::int64_t kMinimumSessionMs = 60'000;
constexpr std::int64_t kMinimumBurstChars = 40;
constexpr std::int64_t kMinimumPairFlights = 5;
constexpr int kGapRowLimit = 2000;
constexpr double kDefaultGapMs = 500.0;

std::string stageDayKey(std::int64_t ms) {
    return formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
}

std::vector<FocusSession> qualifyingSessions(Connection& db, std::int64_t windowStart, std::int64_t asOf) {
    std::vector<FocusSession> sessions;
    stage_signals_queries::forEachClosedSessionInWindow(
        db, windowStart, asOf, kMinimumSessionWords, [&](FocusSession&& session) {
            if (*session.endTime - session.startTime >= kMinimumSessionMs) sessions.push_back(std::move(session));
        });
    return sessions;
}

double rawAccuracy(Connection& db, std::int64_t windowStart, std::int64_t asOf) {
    const auto words = stage_signals_queries::passiveWordCounts(db, windowStart, asOf);
    if (!words || words->total < 1) return 0.0;
    return double(words->uncorrected) / double(words->total);
}

double rhythmCV(Connection& db, std::int64_t windowStart, std::int64_t asOf,
                const std::vector<FocusSession>& sessions) {
    if (auto cv =
            pooledFlightCV(stage_signals_queries::dailyPairFlightSums(db, stageDayKey(windowStart), stageDayKey(asOf))))
        return *cv;
    if (auto cv = pooledFlightCV(stage_signals_queries::pairFlightSums(db, kMinimumPairFlights))) return *cv;

    double sum = 0;
    int count = 0;
    for (const auto& session : sessions) {
        if (session.consistencyScore) {
            sum += *session.consistencyScore;
            ++count;
        }
    }
    return count > 0 ? sum / count : 1.0;
}

int observedDays(const std::vector<FocusSession>& sessions) {
    std::set<std::string> days;
    for (const auto& session : sessions) days.insert(stageDayKey(session.startTime));
    return static_cast<int>(days.size());
}

// The slowest sessions' speed: the 0.1 percentile of the per-session P90 of
// the long bursts that overlap each session. The bursts of the sessions' span
// are read once, a range of the index on their end, and matched in memory
// rather than looked up once per session.
double craterMinWpm(Connection& db, const std::vector<FocusSession>& sessions) {
    if (sessions.empty()) return 0.0;
    std::int64_t spanStart = sessions.front().startTime, spanEnd = *sessions.front().endTime;
    for (const auto& session : sessions) {
        spanStart = std::min(spanStart, session.startTime);
        spanEnd = std::max(spanEnd, *session.endTime);
    }
    using stage_signals_queries::BurstSpeed;
    const auto bursts = stage_signals_queries::burstsOverlapping(db, spanStart, spanEnd, kMinimumBurstChars);
    std::vector<double> perSession;
    for (const auto& session : sessions) {
        std::vector<double> speeds;
        // Bursts are ordered by start: none after the session's end can overlap it.
        const auto last = std::upper_bound(bursts.begin(), bursts.end(), *session.endTime,
                                           [](std::int64_t end, const BurstSpeed& b) { return end < b.startMs; });
        for (auto it = bursts.begin(); it != last; ++it) {
            if (it->endMs >= session.startTime) speeds.push_back(it->wpm);
        }
        if (auto p90 = stagePercentile90(std::move(speeds))) perSession.push_back(*p90);
    }
    if (perSession.empty()) return 0.0;
    std::sort(perSession.begin(), perSession.end());
    const std::size_t n = perSession.size();
    return perSession[std::min(n - 1, static_cast<std::size_t>(0.1 * double(n)))];
}

double pairFlightCV(Connection& db) {
    std::vector<double> means;
    using stage_signals_queries::PairFlight;
    stage_signals_queries::forEachPairFlight(db, kMinimumPairFlights, [&](const PairFlight& pair) {
        const auto& [sum, count] = pair;
        if (sum && count && *count > 0) means.push_back(*sum / *count);
    });
    if (means.size() < 2) return 1.0;
    const double mean = std::accumulate(means.begin(), means.end(), 0.0) / double(means.size());
    if (mean <= 0) return 1.0;
    double variance = 0;
    for (double m : means) variance += (m - mean) * (m - mean);
    variance /= double(means.size());
    return std::sqrt(variance) / mean;
}

double medianInterWordGapMs(Connection& db, std::int64_t windowStart, std::int64_t asOf) {
    const auto stamps = stage_signals_queries::passiveWordTimes(db, windowStart, asOf, kGapRowLimit);
    if (stamps.size() < 2) return kDefaultGapMs;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        const double gap = double(stamps[i] - stamps[i - 1]);
        if (gap >= 50 && gap <= 90'000) gaps.push_back(gap);
    }
    if (gaps.empty()) return kDefaultGapMs;
    std::sort(gaps.begin(), gaps.end());
    const std::size_t mid = gaps.size() / 2;
    return gaps.size() % 2 ? gaps[mid] : (gaps[mid - 1] + gaps[mid]) / 2.0;
}

std::string formatSignal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    return buffer;
}

std::string formatOptionalSignal(const std::optional<double>& value) {
    return value ? formatSignal(*value) : std::string("nil");
}

}  // namespace

std::optional<double> pooledFlightCV(const std::vector<FlightSums>& rows) {
    if (rows.size() < 2) return std::nullopt;
    double total = 0, sum = 0, within = 0;
    for (const auto& row : rows) {
        if (!row.sum || !row.sumOfSquares || !row.count) continue;
        const double n = *row.count, s1 = *row.sum, s2 = *row.sumOfSquares;
        if (n < 2 || s1 <= 0) continue;
        total += n;
        sum += s1;
        within += std::max(s2 - s1 * s1 / n, 0.0);
    }
    if (total < 2) return std::nullopt;
    const double mean = sum / total;
    if (mean <= 0) return std::nullopt;
    return std::sqrt(std::max(within / total, 0.0)) / mean;
}

std::string stageInputFingerprint(const StageSignals& s) {
    const std::vector<std::string> parts{
        formatSignal(s.burstWpmP90),          formatSignal(s.netAccuracy),
        formatSignal(s.rawAccuracy),          formatSignal(s.rhythmCV),
        std::to_string(s.observedDays),       std::to_string(s.observedSessions),
        formatSignal(s.craterMinWpm),         formatSignal(s.pairFlightCV),
        formatSignal(s.medianInterWordGapMs), formatOptionalSignal(s.latestInterWordPauseRatio),
        formatOptionalSignal(s.latestCognitiveLoadDelta)};
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "|" : "") + parts[i];
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : joined) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%" PRIx64, hash);
    return buffer;
}

std::optional<StageSignals> computeStageSignals(Connection& db, const RegimeSignalThresholds& thresholds,
                                                std::int64_t asOfMs) {
    const std::int64_t windowStart = asOfMs - std::int64_t(thresholds.windowMinDays) * kStageDayMs;
    const auto sessions = qualifyingSessions(db, windowStart, asOfMs);
    if (static_cast<int>(sessions.size()) < thresholds.windowMinSessions) return std::nullopt;

    const auto bursts = stage_queries::burstWPMPercentile90(db, windowStart, asOfMs);
    if (bursts.count <= 4 || !bursts.percentile) return std::nullopt;

    StageSignals signals;
    signals.burstWpmP90 = *bursts.percentile;
    double accuracySum = 0;
    int accuracyCount = 0;
    for (const auto& session : sessions) {
        if (session.accuracyPct) {
            accuracySum += *session.accuracyPct;
            ++accuracyCount;
        }
    }
    signals.netAccuracy = accuracyCount > 0 ? accuracySum / accuracyCount / 100.0 : 0.0;
    signals.rawAccuracy = rawAccuracy(db, windowStart, asOfMs);
    signals.rhythmCV = rhythmCV(db, windowStart, asOfMs, sessions);
    signals.observedDays = observedDays(sessions);
    signals.observedSessions = static_cast<int>(sessions.size());
    signals.craterMinWpm = craterMinWpm(db, sessions);
    signals.pairFlightCV = pairFlightCV(db);
    signals.medianInterWordGapMs = medianInterWordGapMs(db, windowStart, asOfMs);
    const auto latest = std::find_if(sessions.begin(), sessions.end(),
                                     [](const FocusSession& s) { return s.interWordPauseRatio.has_value(); });
    if (latest != sessions.end()) {
        signals.latestInterWordPauseRatio = latest->interWordPauseRatio;
        signals.latestCognitiveLoadDelta = latest->cognitiveLoadDelta;
    }
    signals.inputFingerprint = stageInputFingerprint(signals);
    return signals;
}

}  // namespace tarnwick
