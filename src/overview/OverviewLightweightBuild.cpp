#include "overview/OverviewLightweightBuild.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>

#include "models/DatabaseManager.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/PeakWpmQueries.hpp"
#include "overview/OverviewText.hpp"
#include "shared/Formatters.hpp"

namespace tarnwick {

namespace lightweight_build {

using overview_text::dayKeyAt;
using overview_text::fixed;

bool finiteWpm(const DailyStat& row) { return row.avgWpm && std::isfinite(*row.avgWpm); }

std::vector<DailyStat> rowsBetween(const std::string& firstKey, const std::string& lastKey,
                                   const std::vector<DailyStat>& rows) {
    std::vector<DailyStat> kept;
    for (const auto& row : rows) {
        if (row.date >= firstKey && row.date <= lastKey) kept.push_back(row);
    }
    return kept;
}

}  // namespace lightweight_build

namespace lb = lightweight_build;

std::optional<double> OverviewLightweightBuild::weightedAverageWpm(const std::vector<DailyStat>& rows) {
    double numerator = 0, words = 0;
    for (const auto& row : rows) {
        if (!lb::finiteWpm(row) || row.totalWords < 1) continue;
        numerator += static_cast<double>(row.totalWords) * *row.avgWpm;
        words += static_cast<double>(row.totalWords);
    }
    if (words <= 0) return std::nullopt;
    return numerator / words;
}

std::optional<OverviewLightweightBuild::PeakBurst> OverviewLightweightBuild::peakFromStats(
    const std::vector<DailyStat>& rows) {
    std::optional<PeakBurst> peak;
    for (const auto& row : rows) {
        if (!lb::finiteWpm(row)) continue;
        if (!peak) peak = PeakBurst{*row.avgWpm, 0};
        peak->maxWpm = std::max(peak->maxWpm, *row.avgWpm);
        ++peak->count;
    }
    return peak;
}

OverviewLightweightBuild::SharedContext OverviewLightweightBuild::buildSharedContext(
    const std::vector<DailyStat>& rows, std::int64_t nowMs) {
    SharedContext context;
    context.allStats = rows;
    context.allTimeWpm = weightedAverageWpm(rows);
    if (context.allTimeWpm) context.wpmAvgStr = lb::fixed(*context.allTimeWpm, 0);

    std::optional<double> best;
    std::int64_t keystrokes = 0, corrections = 0, words = 0, correct = 0, misspelled = 0, bestWords = 0;
    for (const auto& row : rows) {
        if (lb::finiteWpm(row)) {
            best = std::max(best.value_or(*row.avgWpm), *row.avgWpm);
            context.allBurstWpmByDate[row.date] = *row.avgWpm;
        }
        keystrokes += row.totalKeystrokes.value_or(0);
        corrections += row.correctionKeystrokes.value_or(0);
        words += row.totalWords;
        correct += row.correctWords;
        misspelled += row.misspelledWords.value_or(0);
        bestWords = std::max(bestWords, row.totalWords);
    }
    if (best) context.wpmBestStr = lb::fixed(*best, 0);
    if (keystrokes >= 50) {
        context.accAvgStr =
            lb::fixed(static_cast<double>(keystrokes - corrections) / static_cast<double>(keystrokes) * 100.0, 1) + "%";
    }
    if (words >= 1) {
        context.wordAccAvgStr = lb::fixed(static_cast<double>(std::max<std::int64_t>(0, correct - misspelled)) /
                                          static_cast<double>(words) * 100.0,
                                      1) +
                                "%";
    }
    if (bestWords >= 1) context.wordsBestStr = formatCompactCount(static_cast<double>(bestWords));

    // The 30 complete days before today; today never counts.
    const auto today = lb::dayKeyAt(nowMs);
    const auto first = OverviewProjectionEngine::addingDays(today, -30);
    std::vector<double> recentWpm;
    std::int64_t recentWords = 0, activeDays = 0;
    for (const auto& row : rows) {
        if (row.date < first || row.date >= today) continue;
        if (lb::finiteWpm(row)) recentWpm.push_back(*row.avgWpm);
        if (row.totalWords > 0) {
            recentWords += row.totalWords;
            ++activeDays;
        }
    }
    if (recentWpm.size() >= 7) {
        double sum = 0;
        for (const double wpm : recentWpm) sum += wpm;
        context.wpmDailyAvgStr = lb::fixed(sum / static_cast<double>(recentWpm.size()), 0);
    }
    if (activeDays >= 7) {
        context.wordsDailyAvgStr = formatCompactCount(static_cast<double>(recentWords) / static_cast<double>(activeDays));
    }
    return context;
}

OverviewLightweightBuild::PrefetchedData OverviewLightweightBuild::buildPrefetch(const std::vector<DailyStat>& rows,
                                                                                 std::int64_t nowMs,
                                                                                 std::optional<double> allTimeWpm,
                                                                                 const FlowByRange& flowWpm,
                                                                                 const FlowByRange& ownFlowWpm,
                                                                                 const WindowReads* graded) {
    PrefetchedData data;
    const auto today = lb::dayKeyAt(nowMs);
    for (const auto range : {OverviewTimeRange::today, OverviewTimeRange::week, OverviewTimeRange::month}) {
        const auto windows = OverviewProjectionEngine::rangeWindows(range, nowMs);
        if (!windows) continue;
        const auto current = lb::rowsBetween(windows->firstKey, today, rows);
        const auto previous = lb::rowsBetween(windows->prevFirstKey, windows->prevLastKey, rows);
        data.wpmByRange[range] = weightedAverageWpm(current);
        if (auto peak = peakFromStats(current)) data.peakBurstByRange[range] = *peak;
        if (range == OverviewTimeRange::today) {
            if (auto peak = peakFromStats(previous)) data.prevPeakBurst[range] = *peak;
        }
        data.dateRanges[range] = *windows;
    }
    if (graded) {
        data.wordAccuracyByRange = graded->wordAccuracy;
        data.prevWordAccuracyByRange = graded->previousWordAccuracy;
        data.prevDayWordAccuracy = graded->previousDayWordAccuracy;
    }
    data.wpmByRange[OverviewTimeRange::allTime] = allTimeWpm;
    if (auto peak = peakFromStats(rows)) data.peakBurstByRange[OverviewTimeRange::allTime] = *peak;
    data.flowWpmByRange = flowWpm;
    data.ownFlowWpmByRange = ownFlowWpm;
    for (const auto range : kAllOverviewTimeRanges) data.appsCardByRange[range] = AppsCardModel::empty();
    return data;
}

std::pair<OverviewLightweightBuild::FlowByRange, OverviewLightweightBuild::FlowByRange>
OverviewLightweightBuild::flowMaps(const std::optional<double>& todayP90, std::int64_t todayBursts,
                                   const std::optional<double>& weekP90, std::int64_t weekBursts) {
    const auto weekFlow = weekBursts >= kMinimumFlowBursts ? weekP90 : std::nullopt;
    const auto todayOwn = todayBursts >= kMinimumFlowBursts ? todayP90 : std::nullopt;
    FlowByRange flow{{OverviewTimeRange::today, todayBursts >= kMinimumFlowBursts ? todayP90 : weekFlow},
                     {OverviewTimeRange::week, weekFlow}};
    FlowByRange own{{OverviewTimeRange::today, todayOwn}, {OverviewTimeRange::week, weekFlow}};
    return {std::move(flow), std::move(own)};
}

OverviewSnapshot OverviewLightweightBuild::build(const std::vector<DailyStat>& rows, std::int64_t nowMs,
                                                 const FlowByRange& flowWpm, const FlowByRange& ownFlowWpm,
                                                 const WindowReads* graded) {
    if (rows.empty()) return OverviewSnapshot::placeholder();
    const auto context = buildSharedContext(rows, nowMs);
    const auto prefetched = buildPrefetch(rows, nowMs, context.allTimeWpm, flowWpm, ownFlowWpm, graded);
    OverviewSnapshot snapshot;
    for (const auto range : kAllOverviewTimeRanges) {
        snapshot.byRange[range] = OverviewProjectionEngine::makeOverviewData(range, nowMs, context, prefetched);
    }
    snapshot.updatedAtMs = nowMs;
    return snapshot;
}

namespace lightweight_build {

using WordAccuracyCounts = OverviewProjectionEngine::WordAccuracyCounts;
using InstantWindow = OverviewProjectionEngine::InstantWindow;

// A read of a window's graded words spans a week at most.
constexpr std::int64_t kGradedPartMs = 7 * 86'400'000LL;

// `window` cut into parts of a week at most, up to `nowMs` where it runs on;
// an unbounded start (All Time) stays whole.
std::vector<InstantWindow> gradedParts(const InstantWindow& window, std::int64_t nowMs) {
    if (!window.startMs) return {window};
    std::vector<InstantWindow> parts;
    const std::int64_t end = window.endMs.value_or(nowMs + 1);
    for (std::int64_t from = *window.startMs; from < end; from += kGradedPartMs) {
        const bool last = from + kGradedPartMs >= end;
        parts.push_back({from, last ? window.endMs : std::optional(from + kGradedPartMs)});
    }
    if (parts.empty()) parts.push_back(window);
    return parts;
}

}  // namespace lightweight_build

std::function<OverviewLightweightBuild::WindowReads()> OverviewLightweightBuild::startGradedReads(
    DatabaseManager& db, const std::string& inputSourceId, std::int64_t nowMs) {
    using lb::WordAccuracyCounts;
    const auto plan = OverviewProjectionEngine::windowReadPlan(nowMs);
    struct Part {
        WordAccuracyCounts* into;
        std::future<WordAccuracyCounts> read;
    };
    auto reads = std::make_shared<WindowReads>();
    auto parts = std::make_shared<std::vector<Part>>();
    const std::stop_token noStop;
    const auto start = [&](WordAccuracyCounts& into, const lb::InstantWindow& window) {
        for (const auto& part : lb::gradedParts(window, nowMs)) {
            parts->push_back({&into, db.startScheduledRead(
                                         "overview_lightweight_build.word_accuracy",
                                         [inputSourceId, part](Connection& c) {
                                             return OverviewProjectionEngine::readWordAccuracy(part, inputSourceId, c);
                                         },
                                         noStop)});
        }
    };
    for (const auto& [range, window] : plan.wordAccuracy) start(reads->wordAccuracy[range], window);
    for (const auto& [range, window] : plan.previousWordAccuracy) start(reads->previousWordAccuracy[range], window);
    if (plan.previousDayWordAccuracy) start(reads->previousDayWordAccuracy.emplace(), *plan.previousDayWordAccuracy);
    return [reads, parts] {
        std::exception_ptr error;
        for (auto& part : *parts) {
            try {
                const auto counts = part.read.get();
                part.into->gradableWords += counts.gradableWords;
                part.into->firstPassMisses += counts.firstPassMisses;
            } catch (...) {
                if (!error) error = std::current_exception();
            }
        }
        if (error) std::rethrow_exception(error);
        return *reads;
    };
}

OverviewSnapshot OverviewLightweightBuild::load(DatabaseManager& db, const std::string& inputSourceId,
                                                std::int64_t nowMs) {
    const auto today = lb::dayKeyAt(nowMs);
    const auto allTime = OverviewProjectionEngine::rangeWindows(OverviewTimeRange::allTime, nowMs);
    const auto week = OverviewProjectionEngine::rangeWindows(OverviewTimeRange::week, nowMs);
    const auto fetchStart = allTime ? allTime->firstKey : today;
    const auto weekStart = week ? week->firstKey : today;
    struct Reads {
        std::vector<DailyStat> rows;
        peak_wpm_queries::PeakWPMSample today, week;
    };
    // The word accuracy figures are the graded words' of the full build, not
    // the daily rows' counts: one figure whichever build shows it. Read
    // beside the rows, each window a week at most a read (the counts add up).
    const auto graded = startGradedReads(db, inputSourceId, nowMs);
    const auto reads = db.scheduledRead("overview_lightweight_build.load", [&](Connection& c) {
        Reads r;
        r.rows = diagnosis_history_queries::fetchDailyStats(c, fetchStart, today, inputSourceId);
        if (r.rows.empty()) return r;  // an empty history needs no burst read
        r.today = peak_wpm_queries::fetchPeakWPMWithSampleCount(c, inputSourceId, today, today);
        r.week = peak_wpm_queries::fetchPeakWPMWithSampleCount(c, inputSourceId, weekStart, today);
        return r;
    });
    const auto counts = graded();
    if (reads.rows.empty()) return OverviewSnapshot::placeholder();
    const auto [flow, own] =
        flowMaps(reads.today.peak, reads.today.sampleCount, reads.week.peak, reads.week.sampleCount);
    return build(reads.rows, nowMs, flow, own, &counts);
}

}  // namespace tarnwick
