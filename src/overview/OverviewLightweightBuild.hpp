#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/records/AggregateStatRecords.hpp"
#include "overview/OverviewData.hpp"
#include "overview/OverviewProjectionEngine.hpp"

namespace tarnwick {

class DatabaseManager;

// The quick overview: all four ranges from the stored daily statistics, two
// burst reads (Today's and the Week's flow WPM) and the graded words' counts
// of the ranges, without the per-burst and per-application reads of the
// canonical build. Speeds come from the daily average WPM, peaks from the best
// daily average; word accuracy is the graded words' (the daily counts only
// where `build` is given none); time lost, the WPM comparison and the apps
// card stay empty.
struct OverviewLightweightBuild {
    using SharedContext = OverviewProjectionEngine::SharedContext;
    using PrefetchedData = OverviewProjectionEngine::PrefetchedData;
    using PeakBurst = OverviewProjectionEngine::PeakBurst;
    using WindowReadPlan = OverviewProjectionEngine::WindowReadPlan;
    using WindowReads = OverviewProjectionEngine::WindowReads;
    using FlowByRange = std::map<OverviewTimeRange, std::optional<double>>;

    // Today's and the Week's flow WPM need this many qualifying bursts.
    static constexpr std::int64_t kMinimumFlowBursts = 5;

    // Σ(words × avgWpm) / Σ words over the rows with a finite WPM and a word.
    static std::optional<double> weightedAverageWpm(const std::vector<DailyStat>& rows);
    // (largest finite avgWpm, rows with a finite avgWpm); none without one.
    static std::optional<PeakBurst> peakFromStats(const std::vector<DailyStat>& rows);
    // The context of the daily rows alone, at `nowMs`.
    static SharedContext buildSharedContext(const std::vector<DailyStat>& rows, std::int64_t nowMs);
    // The prefetched data of the daily rows and `graded`'s word counts, if
    // any; the flow WPM maps are the caller's.
    static PrefetchedData buildPrefetch(const std::vector<DailyStat>& rows, std::int64_t nowMs,
                                        std::optional<double> allTimeWpm, const FlowByRange& flowWpm,
                                        const FlowByRange& ownFlowWpm, const WindowReads* graded = nullptr);
    // Today's flow WPM falls back to the Week's when Today has too few bursts;
    // the own map has no fallback. Month and All Time have no entry.
    static std::pair<FlowByRange, FlowByRange> flowMaps(const std::optional<double>& todayP90,
                                                        std::int64_t todayBursts,
                                                        const std::optional<double>& weekP90,
                                                        std::int64_t weekBursts);
    // The snapshot of `rows` with the flow maps given; the placeholder without rows.
    static OverviewSnapshot build(const std::vector<DailyStat>& rows, std::int64_t nowMs, const FlowByRange& flowWpm,
                                  const FlowByRange& ownFlowWpm, const WindowReads* graded = nullptr);
    // Starts the reads of the ranges' graded words (each window a week at
    // most a read, side by side on the caller's lane); the function returned
    // waits for them and sums the parts, or throws the first read's error.
    static std::function<WindowReads()> startGradedReads(DatabaseManager& db, const std::string& inputSourceId,
                                                         std::int64_t nowMs);
    // Reads the daily statistics of the last ten years and the two burst
    // samples in one scheduled read, the graded words' counts beside it,
    // then builds. Blocks; read errors propagate.
    static OverviewSnapshot load(DatabaseManager& db, const std::string& inputSourceId, std::int64_t nowMs);
};

}  // namespace tarnwick
