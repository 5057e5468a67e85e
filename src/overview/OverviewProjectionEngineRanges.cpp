#include "overview/OverviewProjectionEngine.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/ConsistencyStatistics.hpp"
#include "models/OrderedScheduledReads.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/OverviewSpanQueries.hpp"
#include "models/queries/OverviewProjectionEngineQueries.hpp"
#include "models/queries/OverviewProjectionQueries.hpp"
#include "models/queries/OverviewSourceQueries.hpp"
#include "models/queries/PeakWpmQueries.hpp"
#include "models/queries/WordAccuracyQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "overview/OverviewSnapshotCodec.hpp"
#include "overview/OverviewText.hpp"
#include "shared/Formatters.hpp"
#include "shared/StepSize.hpp"
#include "view_components/AppDisplayNames.hpp"
#include "vocabulary/LocalDayWindow.hpp"
#include "vocabulary/OverviewProjectionSnapshotCodec.hpp"

// The engine's figures of a range: the windows its reads cover, and the
// overview data made from the projected rows.

namespace tarnwick {

namespace {

using overview_text::dayKeyAt;
using overview_text::fixed;

constexpr std::int64_t kMinimumKeystrokes = 50;
constexpr std::int64_t kMinimumAppWords = 5;
constexpr std::size_t kMinimumDailyAverageDays = 7;

std::string percentText(double value) { return fixed(value, 1) + "%"; }

bool inWindow(const std::string& date, const OverviewProjectionEngine::DayWindow& window) {
    if (window.firstKey && date < *window.firstKey) return false;
    if (window.lastKey && date > *window.lastKey) return false;
    return true;
}

std::vector<const OverviewProjectionDayRow*> rowsIn(const OverviewProjectionEngine::DayWindow& window,
                                                   const std::vector<OverviewProjectionDayRow>& rows) {
    std::vector<const OverviewProjectionDayRow*> kept;
    for (const auto& row : rows) {
        if (inWindow(row.date, window)) kept.push_back(&row);
    }
    return kept;  // the rows arrive date ascending
}

std::optional<double> weightedWpm(const std::vector<const OverviewProjectionDayRow*>& rows) {
    double numerator = 0, denominator = 0;
    for (const auto* row : rows) {
        numerator += row->weightedWpmNumerator;
        denominator += row->weightedWpmDenominator;
    }
    if (denominator > 0) return numerator / denominator;
    return std::nullopt;
}

std::optional<OverviewProjectionEngine::PeakBurst> peakBurst(const std::vector<const OverviewProjectionDayRow*>& rows) {
    std::int64_t count = 0;
    double maxWpm = 0;
    for (const auto* row : rows) {
        count += row->burstCount;
        maxWpm = std::max(maxWpm, row->peakBurstWpm);
    }
    if (count > 0 && maxWpm > 0) return OverviewProjectionEngine::PeakBurst{maxWpm, count};
    return std::nullopt;
}

// A day of the daily figures holds typing: words, keystrokes or a speed. The
// projection also keeps days of passive words alone (words whose local day has
// no daily row, as after a change of zone), which the lightweight build never
// reads: counted, they would add a zero point to the correction line and a day
// to Today's and yesterday's figures in one build and not the other.
bool holdsTyping(const DailyStat& stat) {
    return stat.totalWords > 0 || stat.totalKeystrokes.value_or(0) > 0 || stat.avgWpm.has_value();
}

std::vector<const DailyStat*> statsIn(const std::string& firstKey, const std::string& lastKey,
                                      const std::vector<DailyStat>& stats) {
    std::vector<const DailyStat*> kept;
    for (const auto& stat : stats) {
        if (stat.date >= firstKey && stat.date <= lastKey && holdsTyping(stat)) kept.push_back(&stat);
    }
    return kept;
}

std::vector<DailyStat> copies(const std::vector<const DailyStat*>& stats) {
    std::vector<DailyStat> out;
    out.reserve(stats.size());
    for (const auto* stat : stats) out.push_back(*stat);
    return out;
}

std::string wordsPerActiveDay(const std::vector<const DailyStat*>& stats) {
    std::int64_t words = 0, activeDays = 0;
    for (const auto* stat : stats) {
        if (stat->totalWords > 0) {
            words += stat->totalWords;
            ++activeDays;
        }
    }
    if (activeDays == 0) return "--";
    return formatCompactCount(static_cast<double>(words) / static_cast<double>(activeDays));
}

std::string_view comparisonLabel(OverviewTimeRange range) {
    switch (range) {
        case OverviewTimeRange::today: return "vs yesterday";
        case OverviewTimeRange::week: return "vs last week";
        case OverviewTimeRange::month: return "vs last month";
        case OverviewTimeRange::allTime: return "";
    }
    return "";
}

TrendComparison comparison(double delta, OverviewTimeRange range, std::optional<std::string> unit) {
    return TrendComparison{delta, delta >= 0, std::string(comparisonLabel(range)), std::move(unit), std::nullopt,
                           std::nullopt};
}

double keystrokeAccuracy(std::int64_t keystrokes, std::int64_t corrections) {
    return static_cast<double>(std::max<std::int64_t>(0, keystrokes - corrections)) /
           static_cast<double>(keystrokes) * 100.0;
}

template <typename Map, typename Key>
auto lookup(const Map& map, const Key& key) -> std::optional<typename Map::mapped_type> {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

}  // namespace

// ---------------------------------------------------------------- prefetched range data

AppsCardModel OverviewProjectionEngine::appsCard(const DayWindow& window,
                                                 const std::vector<OverviewProjectionAppDayRow>& rows) const {
    struct Aggregate {
        std::int64_t wordCount = 0, cleanWordCount = 0;
        double numerator = 0, denominator = 0;
    };
    std::map<std::string, Aggregate> byApp;
    for (const auto& row : rows) {
        if (!inWindow(row.date, window)) continue;
        auto& sum = byApp[row.appBundleId];
        sum.wordCount += row.wordCount;
        sum.cleanWordCount += row.cleanWordCount;
        sum.numerator += row.weightedWpmNumerator;
        sum.denominator += row.weightedWpmDenominator;
    }
    std::vector<AppCardData> lines;
    for (const auto& [id, sum] : byApp) {
        if (sum.wordCount < kMinimumAppWords) continue;
        AppCardData line;
        line.id = id;
        line.wpm = sum.denominator > 0 ? sum.numerator / sum.denominator : 0;
        line.accuracy = static_cast<double>(sum.cleanWordCount) / static_cast<double>(sum.wordCount) * 100.0;
        line.wordCount = static_cast<int>(sum.wordCount);
        lines.push_back(std::move(line));
    }
    if (lines.empty()) return AppsCardModel::empty();
    // Most words first; the map already ordered equal counts by bundle id.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const AppCardData& a, const AppCardData& b) { return a.wordCount > b.wordCount; });
    // An application without a closed burst has no speed yet (0): it neither
    // counts toward the mean nor gets a difference from it.
    AppsCardModel card;
    int timed = 0;
    for (const auto& line : lines) {
        if (line.wpm <= 0) continue;
        card.avgWpm += line.wpm;
        ++timed;
    }
    if (timed > 0) card.avgWpm /= static_cast<double>(timed);
    card.totalAppCount = static_cast<int>(lines.size());
    for (std::size_t i = 0; i < lines.size() && i < 5; ++i) {
        auto app = lines[i];
        app.displayName = dependencies_.displayName ? dependencies_.displayName(app.id)
                                                    : AppDisplayNames::fallbackName(app.id);
        app.deltaWpm = app.wpm > 0 ? app.wpm - card.avgWpm : 0;
        card.topApps.push_back(std::move(app));
    }
    return card;
}

OverviewProjectionEngine::WindowReadPlan OverviewProjectionEngine::windowReadPlan(std::int64_t nowMs) {
    WindowReadPlan plan;
    for (const auto range : kAllOverviewTimeRanges) {
        if (auto w = rangeWindows(range, nowMs)) plan.windows[range] = *w;
    }
    const auto today = dayKeyAt(nowMs);
    const bool hasToday = plan.windows.count(OverviewTimeRange::today) > 0;
    for (const auto range : kAllOverviewTimeRanges) {
        const auto found = plan.windows.find(range);
        const bool compares = range != OverviewTimeRange::allTime;
        if (!compares || found == plan.windows.end()) {
            plan.flow[range] = DayWindow{};
        } else {
            plan.flow[range] = DayWindow{found->second.firstKey, today};
            plan.previousFlow[range] = DayWindow{found->second.prevFirstKey, found->second.prevLastKey};
        }
        if (found == plan.windows.end()) continue;
        // Time lost: current windows from the start of their first day to now,
        // previous ones up to the start of the current.
        if (hasToday) {
            plan.timeCost[range] = InstantWindow{found->second.startMs, nowMs};
            if (compares) plan.previousTimeCost[range] = InstantWindow{found->second.prevStartMs, found->second.startMs};
        }
        if (compares) plan.wordAccuracy[range] = InstantWindow{found->second.startMs, std::nullopt};
        if (compares && range != OverviewTimeRange::today) {
            plan.previousWordAccuracy[range] = InstantWindow{found->second.prevStartMs, found->second.startMs};
        }
    }
    plan.wordAccuracy[OverviewTimeRange::allTime] = InstantWindow{};
    if (hasToday) {
        const auto& t = plan.windows[OverviewTimeRange::today];
        plan.previousDayWordAccuracy = InstantWindow{t.prevStartMs, t.startMs};
    }
    return plan;
}

OverviewProjectionEngine::FlowSample OverviewProjectionEngine::readFlow(const DayWindow& window,
                                                                        const std::string& inputSourceId,
                                                                        Connection& db) {
    const auto sample =
        peak_wpm_queries::fetchPeakWPMWithSampleCount(db, inputSourceId, window.firstKey, window.lastKey);
    return FlowSample{sample.peak, sample.sampleCount};
}

OverviewProjectionEngine::WordAccuracyCounts OverviewProjectionEngine::readWordAccuracy(
    const InstantWindow& window, const std::string& inputSourceId, Connection& db) {
    const auto found = word_accuracy_queries::fetchGradableWordCounts(db, inputSourceId, window.startMs, window.endMs);
    return WordAccuracyCounts{found.gradableWords, found.firstPassMisses};
}


OverviewProjectionEngine::WindowReads OverviewProjectionEngine::readWindows(const WindowReadPlan& plan,
                                                                            const std::string& inputSourceId,
                                                                            Connection& db) {
    WindowReads reads;
    for (const auto& [range, window] : plan.timeCost) reads.timeCost[range] = readTimeCost(window, inputSourceId, db);
    for (const auto& [range, window] : plan.previousTimeCost) {
        reads.previousTimeCost[range] = readTimeCost(window, inputSourceId, db);
    }
    for (const auto& [range, window] : plan.flow) reads.flow[range] = readFlow(window, inputSourceId, db);
    for (const auto& [range, window] : plan.previousFlow) reads.previousFlow[range] = readFlow(window, inputSourceId, db);
    for (const auto& [range, window] : plan.wordAccuracy) {
        reads.wordAccuracy[range] = readWordAccuracy(window, inputSourceId, db);
    }
    for (const auto& [range, window] : plan.previousWordAccuracy) {
        reads.previousWordAccuracy[range] = readWordAccuracy(window, inputSourceId, db);
    }
    if (plan.previousDayWordAccuracy) {
        reads.previousDayWordAccuracy = readWordAccuracy(*plan.previousDayWordAccuracy, inputSourceId, db);
    }
    for (const auto& [day, window] : plan.dayWordAccuracy) {
        reads.dayWordAccuracy[day] = readWordAccuracy(window, inputSourceId, db);
    }
    return reads;
}

OverviewProjectionEngine::PrefetchedData OverviewProjectionEngine::assemblePrefetchedData(
    std::int64_t nowMs, const WindowReadPlan& plan, const WindowReads& reads,
    const std::vector<OverviewProjectionDayRow>& dayRows,
    const std::vector<OverviewProjectionAppDayRow>& appDayRows) const {
    PrefetchedData data;
    const auto today = dayKeyAt(nowMs);
    const auto& windows = plan.windows;
    const auto current = [&](OverviewTimeRange range) -> DayWindow {
        const auto found = windows.find(range);
        if (range == OverviewTimeRange::allTime || found == windows.end()) return {};
        return {found->second.firstKey, today};
    };
    const auto previous = [&](OverviewTimeRange range) -> DayWindow {
        const auto& w = windows.at(range);
        return {w.prevFirstKey, w.prevLastKey};
    };
    const std::array<OverviewTimeRange, 3> compared{OverviewTimeRange::today, OverviewTimeRange::week,
                                                    OverviewTimeRange::month};

    for (const auto range : kAllOverviewTimeRanges) data.appsCardByRange[range] = appsCard(current(range), appDayRows);

    for (const auto range : kAllOverviewTimeRanges) {
        data.timeCostByRange[range] = lookup(reads.timeCost, range).value_or(std::nullopt);
    }
    data.prevTimeCostByRange[OverviewTimeRange::allTime] = std::nullopt;
    for (const auto range : compared) {
        data.prevTimeCostByRange[range] = lookup(reads.previousTimeCost, range).value_or(std::nullopt);
    }

    const auto flow = [](const std::optional<FlowSample>& sample) -> std::optional<double> {
        if (!sample || sample->sampleCount < kMinimumFlowBursts) return std::nullopt;
        return sample->peak;
    };
    for (const auto range : kAllOverviewTimeRanges) data.ownFlowWpmByRange[range] = flow(lookup(reads.flow, range));
    for (const auto range : kAllOverviewTimeRanges) {
        data.wpmByRange[range] = weightedWpm(rowsIn(current(range), dayRows));
        const auto own = data.ownFlowWpmByRange[range];
        data.flowWpmByRange[range] = own ? own : data.ownFlowWpmByRange[OverviewTimeRange::week];
        // The apps card's "output" is the range's Output, the figure the WPM
        // card shows under that name; each application differs from it.
        if (const auto output = data.wpmByRange[range]) {
            auto& apps = data.appsCardByRange[range];
            if (apps.topApps.empty()) continue;
            apps.avgWpm = *output;
            for (auto& app : apps.topApps) app.deltaWpm = app.wpm > 0 ? app.wpm - *output : 0;
        }
    }
    data.prevFlowWpmByRange[OverviewTimeRange::allTime] = std::nullopt;
    for (const auto range : compared) data.prevFlowWpmByRange[range] = flow(lookup(reads.previousFlow, range));

    for (const auto& [range, counts] : reads.wordAccuracy) data.wordAccuracyByRange[range] = counts;
    for (const auto& [range, counts] : reads.previousWordAccuracy) data.prevWordAccuracyByRange[range] = counts;
    data.prevDayWordAccuracy = reads.previousDayWordAccuracy;

    for (const auto range : kAllOverviewTimeRanges) {
        if (auto peak = peakBurst(rowsIn(current(range), dayRows))) data.peakBurstByRange[range] = *peak;
    }
    if (windows.count(OverviewTimeRange::today)) {
        if (auto peak = peakBurst(rowsIn(previous(OverviewTimeRange::today), dayRows))) {
            data.prevPeakBurst[OverviewTimeRange::today] = *peak;
        }
    }
    for (const auto range : compared) {
        if (const auto found = windows.find(range); found != windows.end()) data.dateRanges[range] = found->second;
    }
    return data;
}

// ---------------------------------------------------------------- overview data from the rows

std::pair<std::string, std::string> OverviewProjectionEngine::burstWpmTexts(
    const std::vector<std::pair<std::string, double>>& pairs, std::int64_t nowMs) {
    std::optional<double> best;
    for (const auto& [day, wpm] : pairs) best = std::max(best.value_or(wpm), wpm);
    const auto today = dayKeyAt(nowMs);
    const auto first = addingDays(today, -30);
    std::vector<double> recent;
    for (const auto& [day, wpm] : pairs) {
        if (day >= first && day < today) recent.push_back(wpm);
    }
    std::string average = "--";
    if (recent.size() >= kMinimumDailyAverageDays) {
        double sum = 0;
        for (const double wpm : recent) sum += wpm;
        average = fixed(sum / static_cast<double>(recent.size()), 0);
    }
    return {best ? fixed(*best, 0) : "--", average};
}

OverviewProjectionEngine::SharedContext OverviewProjectionEngine::makeSharedContext(
    const std::vector<OverviewProjectionDayRow>& dayRows, std::int64_t nowMs,
    std::pair<std::string, std::string> burstTexts) {
    SharedContext context;
    std::int64_t keystrokes = 0, corrections = 0, words = 0, correct = 0, misspelled = 0, bestWords = 0;
    double numerator = 0, denominator = 0;
    for (const auto& row : dayRows) {
        DailyStat stat;
        stat.date = row.date;
        stat.inputSourceId = row.inputSourceId;
        stat.totalWords = row.totalWords;
        stat.correctWords = row.correctWords;
        stat.accuracyPct = row.totalWords >= 1
                               ? static_cast<double>(row.correctWords) / static_cast<double>(row.totalWords) * 100.0
                               : 0.0;
        if (row.weightedWpmDenominator > 0) {
            stat.avgWpm = row.weightedWpmNumerator / row.weightedWpmDenominator;
            context.allBurstWpmByDate[row.date] = *stat.avgWpm;
        }
        stat.totalKeystrokes = row.totalKeystrokes;
        stat.correctionKeystrokes = row.correctionKeystrokes;
        stat.backspaceCount = row.backspaceCount;
        stat.misspelledWords = row.misspelledWords;
        context.allStats.push_back(std::move(stat));
        keystrokes += row.totalKeystrokes;
        corrections += row.correctionKeystrokes;
        words += row.totalWords;
        correct += row.correctWords;
        misspelled += row.misspelledWords;
        bestWords = std::max(bestWords, row.totalWords);
        numerator += row.weightedWpmNumerator;
        denominator += row.weightedWpmDenominator;
    }
    if (denominator > 0) context.allTimeWpm = numerator / denominator;
    if (context.allTimeWpm) context.wpmAvgStr = fixed(*context.allTimeWpm, 0);
    if (keystrokes >= kMinimumKeystrokes) context.accAvgStr = percentText(keystrokeAccuracy(keystrokes, corrections));
    if (words > 0) {
        context.wordAccAvgStr = percentText(static_cast<double>(std::max<std::int64_t>(0, correct - misspelled)) /
                                            static_cast<double>(words) * 100.0);
    }
    if (bestWords >= 1) context.wordsBestStr = formatCompactCount(static_cast<double>(bestWords));
    const auto today = dayKeyAt(nowMs);
    const auto first = addingDays(today, -30);
    std::int64_t recentWords = 0;
    std::size_t recentDays = 0;
    for (const auto& row : dayRows) {
        if (row.date >= first && row.date < today && row.totalWords > 0) {
            recentWords += row.totalWords;
            ++recentDays;
        }
    }
    if (recentDays >= kMinimumDailyAverageDays) {
        context.wordsDailyAvgStr = formatCompactCount(static_cast<double>(recentWords) / static_cast<double>(recentDays));
    }
    context.wpmBestStr = std::move(burstTexts.first);
    context.wpmDailyAvgStr = std::move(burstTexts.second);
    return context;
}

namespace {

// Graded word accuracy, percent; none without a gradable word.
std::optional<double> gradedWordAccuracy(const OverviewProjectionEngine::WordAccuracyCounts& c) {
    if (c.gradableWords < 1) return std::nullopt;
    return static_cast<double>(std::max<std::int64_t>(0, c.gradableWords - c.firstPassMisses)) /
           static_cast<double>(c.gradableWords) * 100.0;
}

// Word accuracy of the daily rows, where no graded counts were read.
std::optional<double> rowsWordAccuracy(const std::vector<const DailyStat*>& stats) {
    std::int64_t words = 0, correct = 0, misspelled = 0;
    for (const auto* stat : stats) {
        words += stat->totalWords;
        correct += stat->correctWords;
        misspelled += stat->misspelledWords.value_or(0);
    }
    if (words < 1) return std::nullopt;
    return static_cast<double>(std::max<std::int64_t>(0, correct - misspelled)) / static_cast<double>(words) * 100.0;
}

}  // namespace

// Today's figures of yesterday (its words, speed and word accuracy) and the
// daily averages beside them: the same whether or not anything was typed today.
void OverviewProjectionEngine::setTodaysDayBefore(OverviewData& d, std::int64_t nowMs, const SharedContext& context,
                                                  const PrefetchedData& prefetched) {
    const auto yesterday = addingDays(dayKeyAt(nowMs), -1);
    const auto before = statsIn(yesterday, yesterday, context.allStats);
    d.wordsAvg = before.empty() ? "--" : formatCompactCount(static_cast<double>(before.front()->totalWords));
    d.wordsDailyAvg = context.wordsDailyAvgStr;
    const auto yesterdayWpm = lookup(context.allBurstWpmByDate, yesterday);
    d.wpmAvg = yesterdayWpm ? fixed(*yesterdayWpm, 0) : "--";
    d.wpmDailyAvg = context.wpmDailyAvgStr;
    const auto accuracy = prefetched.prevDayWordAccuracy ? gradedWordAccuracy(*prefetched.prevDayWordAccuracy)
                                                         : rowsWordAccuracy(before);
    d.wordAccuracyAvg = accuracy ? percentText(*accuracy) : "--";
}

OverviewData OverviewProjectionEngine::makeOverviewData(OverviewTimeRange range, std::int64_t nowMs,
                                                        const SharedContext& context,
                                                        const PrefetchedData& prefetched) {
    auto windows = lookup(prefetched.dateRanges, range);
    if (!windows) windows = rangeWindows(range, nowMs);
    if (!windows) return OverviewData::placeholder();
    const auto today = dayKeyAt(nowMs);
    const auto current = statsIn(windows->firstKey, today, context.allStats);
    if (current.empty()) {
        if (range != OverviewTimeRange::today) return OverviewData::placeholder();
        // A day begun without typing yet still shows yesterday beside its zeros.
        auto d = OverviewData::placeholder();
        setTodaysDayBefore(d, nowMs, context, prefetched);
        return d;
    }
    const bool compares = range != OverviewTimeRange::allTime;
    const auto previous = compares ? statsIn(windows->prevFirstKey, windows->prevLastKey, context.allStats)
                                   : std::vector<const DailyStat*>{};

    std::int64_t words = 0, keystrokes = 0, corrections = 0, backspaces = 0;
    for (const auto* stat : current) {
        words += stat->totalWords;
        keystrokes += stat->totalKeystrokes.value_or(0);
        corrections += stat->correctionKeystrokes.value_or(0);
        backspaces += stat->backspaceCount.value_or(0);
    }
    std::int64_t prevWords = 0;
    for (const auto* stat : previous) prevWords += stat->totalWords;
    const bool hasKeystrokes = keystrokes >= kMinimumKeystrokes;

    OverviewData d;
    d.accuracy = hasKeystrokes ? keystrokeAccuracy(keystrokes, corrections) : 0;
    d.accuracyAvg = context.accAvgStr;
    // Without graded word counts the daily rows' word counts and the
    // context's all-time text stand in.
    const auto counts = lookup(prefetched.wordAccuracyByRange, range);
    const auto currentWordAccuracy = counts ? gradedWordAccuracy(*counts) : rowsWordAccuracy(current);
    d.wordAccuracy = currentWordAccuracy.value_or(0);
    // The previous period's word accuracy; for Today the figure the card shows beside "Yesterday".
    std::optional<double> previousWordAccuracy;
    if (range == OverviewTimeRange::today) {
        previousWordAccuracy = prefetched.prevDayWordAccuracy ? gradedWordAccuracy(*prefetched.prevDayWordAccuracy)
                                                              : rowsWordAccuracy(previous);
    } else {
        if (const auto counts = lookup(prefetched.prevWordAccuracyByRange, range)) {
            previousWordAccuracy = gradedWordAccuracy(*counts);
        } else if (compares && !counts) {
            previousWordAccuracy = rowsWordAccuracy(previous);
        }
        const auto all = lookup(prefetched.wordAccuracyByRange, OverviewTimeRange::allTime);
        const auto allAccuracy = all ? gradedWordAccuracy(*all) : std::nullopt;
        d.wordAccuracyAvg = allAccuracy ? percentText(*allAccuracy) : context.wordAccAvgStr;
    }
    // The card's large figure is the word accuracy: its change is the
    // difference of the two figures as shown, to one decimal.
    if (compares && hasKeystrokes && currentWordAccuracy && previousWordAccuracy) {
        const auto shown = [](double percent) { return std::round(percent * 10.0) / 10.0; };
        d.accuracyComparison =
            comparison(shown(*currentWordAccuracy) - shown(*previousWordAccuracy), range, std::nullopt);
    }
    d.flowWpm = lookup(prefetched.flowWpmByRange, range).value_or(std::nullopt);
    const auto wpm = lookup(prefetched.wpmByRange, range).value_or(std::nullopt);
    d.wpm = wpm.value_or(0);
    if (range != OverviewTimeRange::today) d.wpmAvg = context.wpmAvgStr;
    d.wpmBest = context.wpmBestStr;
    if (compares) {
        const auto own = lookup(prefetched.ownFlowWpmByRange, range).value_or(std::nullopt);
        const auto prev = lookup(prefetched.prevFlowWpmByRange, range).value_or(std::nullopt);
        if (own && prev) d.wpmComparison = comparison(*own - *prev, range, "WPM");
    }
    d.hasWpmData = wpm.has_value();

    const auto consistency = computeConsistencyScore(copies(current), context.allBurstWpmByDate);
    if (consistency) {
        d.consistencyScore = consistency->score;
        d.consistencyLabel = consistency->label;
        d.wpmIsStable = consistency->wpmIsStable;
        d.accuracyIsStable = consistency->accuracyIsStable;
        d.hasConsistencyData = true;
        if (range == OverviewTimeRange::week || range == OverviewTimeRange::month) {
            if (const auto before = computeConsistencyScore(copies(previous), context.allBurstWpmByDate)) {
                d.consistencyComparison = comparison(consistency->score - before->score, range, "pts");
            }
        }
    }

    const auto peak = lookup(prefetched.peakBurstByRange, range);
    if (peak) {
        d.peakWpm = peak->maxWpm;
        d.burstCount = static_cast<int>(peak->count);
        if (const auto prevPeak = lookup(prefetched.prevPeakBurst, range); prevPeak && compares) {
            d.peakWpmComparison = comparison(peak->maxWpm - prevPeak->maxWpm, range, "WPM");
        }
    }
    if (const auto weekPeak = lookup(prefetched.peakBurstByRange, OverviewTimeRange::week)) {
        d.peakWpmAvg = fixed(weekPeak->maxWpm, 0);
    }
    if (const auto bestPeak = lookup(prefetched.peakBurstByRange, OverviewTimeRange::allTime)) {
        d.peakWpmBest = fixed(bestPeak->maxWpm, 0);
    }

    d.words = static_cast<double>(words);
    if (range == OverviewTimeRange::today) {
        setTodaysDayBefore(d, nowMs, context, prefetched);
    } else {
        d.wordsAvg = wordsPerActiveDay(current);
        d.wpmDailyAvg = context.wpmDailyAvgStr;
        d.wordsDailyAvg = context.wordsDailyAvgStr;
    }
    d.wordsBest = context.wordsBestStr;
    if (compares && prevWords >= 1) {
        const auto percent = static_cast<std::int64_t>(std::trunc(
            static_cast<double>(words - prevWords) / static_cast<double>(prevWords) * 100.0));
        d.wordsComparison = WordsComparison{static_cast<int>(std::llabs(percent)), std::string(comparisonLabel(range)),
                                            percent >= 0, words == prevWords};
    }

    d.correctionRate = hasKeystrokes ? static_cast<double>(backspaces) / static_cast<double>(keystrokes) * 100.0 : 0;
    for (const auto* stat : current) {
        const auto total = stat->totalKeystrokes.value_or(0);
        d.correctionSparkData.push_back(stat->backspaceCount && total >= 1
                                            ? static_cast<double>(*stat->backspaceCount) / static_cast<double>(total) *
                                                  100.0
                                            : 0.0);
    }
    while (d.correctionSparkData.size() < 3) d.correctionSparkData.insert(d.correctionSparkData.begin(), 0.0);
    d.hasKeystrokeData = hasKeystrokes;

    const auto cost = lookup(prefetched.timeCostByRange, range).value_or(std::nullopt);
    if (cost) {
        d.timeLostMs = cost->totalDeltaMs;
        d.timeLostPct = cost->totalTypingMs > 0 ? cost->totalDeltaMs / cost->totalTypingMs * 100.0 : 0;
        d.cleanTypingMs = std::max(0.0, cost->totalTypingMs - cost->totalDeltaMs);
        d.correctedWordCount = static_cast<int>(cost->correctedWordCount);
        d.avgCostPerWordMs =
            cost->correctedWordCount >= 1 ? cost->totalDeltaMs / static_cast<double>(cost->correctedWordCount) : 0;
        d.hasTimeLostData = true;
        const auto before = lookup(prefetched.prevTimeCostByRange, range).value_or(std::nullopt);
        if (compares && before) {
            const double difference = cost->totalDeltaMs - before->totalDeltaMs;
            TrendComparison trend;
            trend.delta = 0;
            trend.isPositive = difference < 0;
            trend.label = std::string(comparisonLabel(range));
            trend.qualifier = difference < 0 ? "less" : "more";
            trend.formattedValue = formatCompactDuration(std::fabs(difference) / 1000.0);
            d.timeLostComparison = std::move(trend);
        }
    }
    d.appsCard = lookup(prefetched.appsCardByRange, range).value_or(AppsCardModel::empty());
    // A speed is shown once the WPM card shows its own (five long bursts): till
    // then the apps card shows none either.
    if (!d.flowWpm) {
        d.appsCard.avgWpm = 0;
        for (auto& app : d.appsCard.topApps) app.wpm = app.deltaWpm = 0;
    }
    return d;
}

}  // namespace tarnwick
