#include "dashboard/OverviewCanonicalBuild.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <set>

#include "dashboard/OverviewText.hpp"
#include "models/DatabaseManager.hpp"
#include "models/OrderedScheduledReads.hpp"
#include "models/OverviewSpanQueries.hpp"
#include "models/WordEventSummaries.hpp"
#include "shared/AppLog.hpp"
#include "vocabulary/LocalDayWindow.hpp"

namespace tarnwick {

namespace canonical_build {

using Engine = OverviewProjectionEngine;
template <typename R>
using Pending = OrderedScheduledReads::Pending<R>;

constexpr int kRecentSpanCount = 8;
constexpr int kRecentSpanDays = 46;  // eight of them: the last year and a few days
constexpr int kYearSpanCount = 9;
constexpr int kYearSpanDays = 365;
constexpr std::size_t kAppDayGroups = 10;
// Any stored day key sorts between these two.
constexpr const char* kFirstDayKey = "0000-01-01";
constexpr const char* kLastDayKey = "9999-12-31";

// The day rows of the projection from the reads: one per day of the source
// with stats, bursts or passive words, as `computeOverviewDayRow` makes it
// (the correction columns aside, which no range figure reads).
std::vector<OverviewProjectionDayRow> assembleDayRows(const std::string& inputSourceId,
                                                      const std::vector<std::string>& days,
                                                      const std::vector<DailyStat>& stats,
                                                      const std::vector<OverviewProjectionDayRow>& bursts) {
    std::map<std::string, const DailyStat*> statByDay;
    for (const auto& stat : stats) statByDay.try_emplace(stat.date, &stat);
    std::map<std::string, const OverviewProjectionDayRow*> burstByDay;
    for (const auto& burst : bursts) burstByDay.try_emplace(burst.date, &burst);
    std::vector<OverviewProjectionDayRow> rows;
    rows.reserve(days.size());
    for (const auto& day : days) {
        if (!localDayWindow(day)) continue;
        OverviewProjectionDayRow row;
        row.inputSourceId = inputSourceId;
        row.date = day;
        if (const auto found = statByDay.find(day); found != statByDay.end()) {
            const auto& stat = *found->second;
            row.totalWords = stat.totalWords;
            row.correctWords = stat.correctWords;
            row.misspelledWords = stat.misspelledWords.value_or(0);
            row.totalKeystrokes = stat.totalKeystrokes.value_or(0);
            row.correctionKeystrokes = stat.correctionKeystrokes.value_or(0);
            row.backspaceCount = stat.backspaceCount.value_or(0);
        }
        if (const auto found = burstByDay.find(day); found != burstByDay.end()) {
            row.weightedWpmNumerator = found->second->weightedWpmNumerator;
            row.weightedWpmDenominator = found->second->weightedWpmDenominator;
            row.peakBurstWpm = found->second->peakBurstWpm;
            row.burstCount = found->second->burstCount;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The instants of the spans: from the first day's midnight to the midnight
// after the last day, open where the span is. Contiguous like the spans.
std::vector<OverviewProjectionEngine::InstantWindow> spanInstants(
    const std::vector<OverviewProjectionEngine::DayWindow>& spans) {
    std::vector<OverviewProjectionEngine::InstantWindow> instants;
    for (const auto& span : spans) {
        OverviewProjectionEngine::InstantWindow instant;
        if (span.firstKey) {
            const auto day = localDayWindow(*span.firstKey);
            if (!day) return {OverviewProjectionEngine::InstantWindow{}};  // not splittable: one read
            instant.startMs = day->startMs;
        }
        if (span.lastKey) {
            const auto day = localDayWindow(*span.lastKey);
            if (!day) return {OverviewProjectionEngine::InstantWindow{}};
            instant.endMs = day->endMs;
        }
        instants.push_back(instant);
    }
    return instants;
}

OverviewSnapshot build(DatabaseManager& db, const std::string& inputSourceId, std::int64_t nowMs,
                       const std::set<OverviewTimeRange>& ranges);

}  // namespace canonical_build

std::vector<OverviewCanonicalBuild::DayWindow> OverviewCanonicalBuild::historySpans(std::int64_t nowMs) {
    using namespace canonical_build;
    const auto today = overview_text::dayKeyAt(nowMs);
    std::vector<DayWindow> spans;
    spans.push_back({Engine::addingDays(today, 1), std::nullopt});
    auto last = today;
    const auto add = [&](int count, int days) {
        for (int i = 0; i < count; ++i) {
            const auto first = Engine::addingDays(last, 1 - days);
            spans.push_back({first, last});
            last = Engine::addingDays(first, -1);
        }
    };
    add(kRecentSpanCount, kRecentSpanDays);
    add(kYearSpanCount, kYearSpanDays);
    spans.push_back({std::nullopt, last});
    return spans;
}

OverviewSnapshot OverviewCanonicalBuild::load(DatabaseManager& db, const std::string& inputSourceId,
                                              std::int64_t nowMs) {
    return canonical_build::build(db, inputSourceId, nowMs,
                                  {kAllOverviewTimeRanges.begin(), kAllOverviewTimeRanges.end()});
}

std::map<OverviewTimeRange, OverviewData> OverviewCanonicalBuild::loadRanges(
    DatabaseManager& db, const std::string& inputSourceId, std::int64_t nowMs,
    const std::set<OverviewTimeRange>& ranges) {
    auto byRange = canonical_build::build(db, inputSourceId, nowMs, ranges).byRange;
    std::erase_if(byRange, [&](const auto& entry) { return !ranges.contains(entry.first); });
    return byRange;
}

namespace canonical_build {

// Today alone reads the whole history only where its figures compare with
// it (the day rows, the daily flow); its windowed reads and application rows
// cover today, yesterday and the week it falls back on.
void narrowToToday(Engine::WindowReadPlan& plan) {
    const auto keep = [](auto& windows, std::initializer_list<OverviewTimeRange> kept) {
        std::erase_if(windows, [&](const auto& entry) {
            return std::find(kept.begin(), kept.end(), entry.first) == kept.end();
        });
    };
    keep(plan.flow, {OverviewTimeRange::today, OverviewTimeRange::week});  // a thin today falls back on the week
    keep(plan.previousFlow, {OverviewTimeRange::today});
    keep(plan.wordAccuracy, {OverviewTimeRange::today});
    keep(plan.timeCost, {OverviewTimeRange::today});
    keep(plan.previousTimeCost, {OverviewTimeRange::today});
}

OverviewSnapshot build(DatabaseManager& db, const std::string& inputSourceId, std::int64_t nowMs,
                       const std::set<OverviewTimeRange>& ranges) {
    const auto started = std::chrono::steady_clock::now();
    const bool todayOnly = ranges == std::set<OverviewTimeRange>{OverviewTimeRange::today};
    auto plan = Engine::windowReadPlan(nowMs);
    if (todayOnly) narrowToToday(plan);
    const auto spans = OverviewCanonicalBuild::historySpans(nowMs);
    const std::string source = inputSourceId;
    OrderedScheduledReads reads(db, currentDatabaseQueryIntent());

    // Everything begins here but the application reads, which need the
    // excluded set, and the whole history's word count, which needs to know
    // whether the overview's per-word sums answer it.
    auto copyReady = reads.begin([](Connection& c) { return overview_words::ready(c); });
    auto excluded = reads.begin([](Connection& c) { return DatabaseManager::fetchExcludedAppBundleIDs(c); });
    auto days = reads.begin([source](Connection& c) { return DatabaseManager::fetchOverviewSourceDays(c, source); });
    auto stats = reads.begin([source](Connection& c) {
        return DatabaseManager::fetchSourceDailyStats(c, kFirstDayKey, kLastDayKey, source);
    });
    std::vector<Pending<std::vector<OverviewProjectionDayRow>>> bursts;
    for (const auto& span : spans) {
        bursts.push_back(reads.begin([source, span](Connection& c) {
            return fetchOverviewBurstDayRows(c, source, span.firstKey, span.lastKey);
        }));
    }
    auto dailyFlow = reads.begin([source](Connection& c) {
        return DatabaseManager::fetchDailyPeakWPM(c, source, std::nullopt, std::nullopt, 5);
    });
    std::map<OverviewTimeRange, Pending<Engine::FlowSample>> flow, previousFlow;
    for (const auto& [range, window] : plan.flow) {
        flow[range] = reads.begin([source, window](Connection& c) { return Engine::readFlow(window, source, c); });
    }
    for (const auto& [range, window] : plan.previousFlow) {
        previousFlow[range] =
            reads.begin([source, window](Connection& c) { return Engine::readFlow(window, source, c); });
    }
    // The unbounded word count reads every word without the per-word sums:
    // split into the spans' instants.
    const bool wholeHistoryAtOnce = !source.empty() && reads.take(copyReady);
    std::map<OverviewTimeRange, std::vector<Pending<Engine::WordAccuracyCounts>>> wordAccuracy;
    for (const auto& [range, window] : plan.wordAccuracy) {
        const bool unbounded = !window.startMs && !window.endMs && !wholeHistoryAtOnce;
        for (const auto& part : unbounded ? spanInstants(spans) : std::vector<Engine::InstantWindow>{window}) {
            wordAccuracy[range].push_back(
                reads.begin([source, part](Connection& c) { return Engine::readWordAccuracy(part, source, c); }));
        }
    }
    std::optional<Pending<Engine::WordAccuracyCounts>> previousDayWordAccuracy;
    if (plan.previousDayWordAccuracy) {
        previousDayWordAccuracy = reads.begin([source, window = *plan.previousDayWordAccuracy](Connection& c) {
            return Engine::readWordAccuracy(window, source, c);
        });
    }
    std::map<OverviewTimeRange, Pending<std::optional<Engine::TimeCost>>> timeCost, previousTimeCost;
    for (const auto& [range, window] : plan.timeCost) {
        timeCost[range] =
            reads.begin([source, window](Connection& c) { return Engine::readTimeCost(window, source, c); });
    }
    for (const auto& [range, window] : plan.previousTimeCost) {
        previousTimeCost[range] =
            reads.begin([source, window](Connection& c) { return Engine::readTimeCost(window, source, c); });
    }

    // The application rows are the projection's, in groups of days that run
    // side by side; they need the excluded set and the days.
    const auto excludedIds = reads.take(excluded);
    const auto sourceDays = reads.take(days);
    std::vector<std::string> appDays;
    if (!todayOnly) {
        appDays = sourceDays;
    } else if (const auto today = plan.windows.find(OverviewTimeRange::today); today != plan.windows.end()) {
        const auto last = overview_text::dayKeyAt(nowMs);
        std::copy_if(sourceDays.begin(), sourceDays.end(), std::back_inserter(appDays),
                     [&](const std::string& day) { return day >= today->second.firstKey && day <= last; });
    }
    std::vector<Pending<std::vector<OverviewProjectionAppDayRow>>> apps;
    const std::size_t groupSize = (appDays.size() + kAppDayGroups - 1) / kAppDayGroups;
    for (std::size_t first = 0; first < appDays.size(); first += groupSize) {
        std::vector<std::string> group(appDays.begin() + static_cast<std::ptrdiff_t>(first),
                                       appDays.begin() +
                                           static_cast<std::ptrdiff_t>(std::min(first + groupSize, appDays.size())));
        apps.push_back(reads.begin([source, group = std::move(group), excludedIds](Connection& c) {
            return fetchOverviewAppDayRows(c, source, group, excludedIds);
        }));
    }

    // Taken in this order, whatever order they end in.
    const auto dailyStats = reads.take(stats);
    std::vector<OverviewProjectionDayRow> burstRows;
    for (auto it = bursts.rbegin(); it != bursts.rend(); ++it) {  // oldest span first: date ascending
        auto rows = reads.take(*it);
        burstRows.insert(burstRows.end(), rows.begin(), rows.end());
    }
    std::vector<OverviewProjectionAppDayRow> appRows;
    for (auto& pending : apps) {
        auto rows = reads.take(pending);
        appRows.insert(appRows.end(), rows.begin(), rows.end());
    }
    const auto dailyFlowPairs = reads.take(dailyFlow);
    Engine::WindowReads windowReads;
    for (auto& [range, pending] : flow) windowReads.flow[range] = reads.take(pending);
    for (auto& [range, pending] : previousFlow) windowReads.previousFlow[range] = reads.take(pending);
    for (auto& [range, parts] : wordAccuracy) {
        auto& counts = windowReads.wordAccuracy[range];
        for (auto& pending : parts) {
            const auto part = reads.take(pending);
            counts.gradableWords += part.gradableWords;
            counts.firstPassMisses += part.firstPassMisses;
        }
    }
    if (previousDayWordAccuracy) windowReads.previousDayWordAccuracy = reads.take(*previousDayWordAccuracy);
    for (auto& [range, pending] : timeCost) windowReads.timeCost[range] = reads.take(pending);
    for (auto& [range, pending] : previousTimeCost) windowReads.previousTimeCost[range] = reads.take(pending);

    const auto dayRows = assembleDayRows(inputSourceId, sourceDays, dailyStats, burstRows);
    if (dayRows.empty()) return OverviewSnapshot::placeholder();
    const Engine engine(Engine::Dependencies{});
    const auto context =
        Engine::makeSharedContext(dayRows, nowMs, Engine::burstWpmTexts(dailyFlowPairs, nowMs));
    const auto prefetched = engine.assemblePrefetchedData(nowMs, plan, windowReads, dayRows, appRows);
    OverviewSnapshot snapshot;
    for (const auto range : kAllOverviewTimeRanges) {
        if (!ranges.contains(range)) continue;
        snapshot.byRange[range] = Engine::makeOverviewData(range, nowMs, context, prefetched);
    }
    snapshot.updatedAtMs = nowMs;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    AppLog::info(AppLog::EventID::overviewStoreOverviewComputeMs,
                 {AppLog::Field::integer(AppLog::FieldKey::computeMilliseconds, static_cast<std::int64_t>(elapsed))});
    return snapshot;
}

}  // namespace canonical_build

}  // namespace tarnwick
