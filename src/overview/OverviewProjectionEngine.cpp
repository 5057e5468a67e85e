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
#include "models/DatabaseManager.hpp"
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

namespace tarnwick {

using Mode = OverviewProjectionRefreshResult::Mode;

std::string_view OverviewProjectionRefreshResult::rawValue(Mode mode) {
    switch (mode) {
        case Mode::rebuild: return "rebuild";
        case Mode::incremental: return "incremental";
        case Mode::noop: return "noop";
    }
    return "noop";
}

std::optional<Mode> OverviewProjectionRefreshResult::modeFromRawValue(std::string_view text) {
    for (const auto mode : {Mode::rebuild, Mode::incremental, Mode::noop}) {
        if (rawValue(mode) == text) return mode;
    }
    return std::nullopt;
}

namespace {

constexpr std::int64_t kMinimumKeystrokes = 50;
constexpr std::int64_t kMinimumFlowBursts = 5;
constexpr std::int64_t kMinimumAppWords = 5;
constexpr std::size_t kMinimumDailyAverageDays = 7;
// Days whose application rows one statement reads (three bound values a day).
constexpr std::size_t kAppDaysPerRead = 400;
// A refresh reading in slices reads its days in steps sized towards
// kStepTargetMs: a day costs from under a millisecond to some 15 ms (a busy
// day of a long history, its pages not yet cached), so that a slice ends
// soon after its deadline.
constexpr std::int64_t kMostAppDaysPerStep = 30;
constexpr double kStepTargetMs = 15;
// The settings row, per source, of what the stored snapshot was built from
// beside its meta row's watermarks.
constexpr const char* kSnapshotInputsKeyPrefix = "overview_projection_snapshot_inputs_";

std::int64_t systemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

using overview_text::dayKeyAt;
using overview_text::fixed;
std::string percentText(double value) { return fixed(value, 1) + "%"; }

std::optional<std::chrono::year_month_day> parseDayKey(const std::string& key) {
    int y = 0;
    unsigned m = 0, d = 0;
    if (key.size() != 10 || key[4] != '-' || key[7] != '-') return std::nullopt;
    const char* begin = key.data();
    if (std::from_chars(begin, begin + 4, y).ec != std::errc() ||
        std::from_chars(begin + 5, begin + 7, m).ec != std::errc() ||
        std::from_chars(begin + 8, begin + 10, d).ec != std::errc()) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
    if (!date.ok()) return std::nullopt;
    return date;
}

std::string formatKey(const std::chrono::year_month_day& date) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return buffer;
}

std::int64_t dayStartMs(const std::string& key, std::int64_t fallback) {
    const auto window = localDayWindow(key);
    return window ? window->startMs : fallback;
}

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

OverviewProjectionEngine::OverviewProjectionEngine(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {}

std::int64_t OverviewProjectionEngine::now() const {
    return dependencies_.nowMs ? dependencies_.nowMs() : systemNowMs();
}

std::string OverviewProjectionEngine::addingDays(const std::string& dayKey, int days) {
    const auto date = parseDayKey(dayKey);
    if (!date) return dayKey;
    return formatKey(std::chrono::year_month_day(std::chrono::sys_days(*date) + std::chrono::days(days)));
}

std::optional<OverviewProjectionEngine::RangeWindows> OverviewProjectionEngine::rangeWindows(OverviewTimeRange range,
                                                                                           std::int64_t nowMs) {
    const auto today = dayKeyAt(nowMs);
    const auto todayDate = parseDayKey(today);
    if (!todayDate) return std::nullopt;
    RangeWindows windows;
    int length = 1;
    switch (range) {
        case OverviewTimeRange::today: length = 1; break;
        case OverviewTimeRange::week: length = 7; break;
        case OverviewTimeRange::month: length = 30; break;
        case OverviewTimeRange::allTime: {
            auto start = *todayDate - std::chrono::years(10);
            if (!start.ok()) start = std::chrono::year_month_day(std::chrono::year_month_day_last(
                start.year(), std::chrono::month_day_last(start.month())));
            windows.firstKey = formatKey(start);
            windows.startMs = dayStartMs(windows.firstKey, nowMs - 31'536'000'000);
            windows.prevFirstKey = windows.prevLastKey = windows.firstKey;
            windows.prevStartMs = windows.startMs;
            return windows;
        }
    }
    windows.firstKey = addingDays(today, 1 - length);
    windows.prevLastKey = addingDays(windows.firstKey, -1);
    windows.prevFirstKey = addingDays(windows.firstKey, -length);
    windows.startMs = dayStartMs(windows.firstKey, nowMs);
    windows.prevStartMs = dayStartMs(windows.prevFirstKey, windows.startMs);
    return windows;
}

// ---------------------------------------------------------------- load and refresh

std::optional<OverviewSnapshot> OverviewProjectionEngine::loadSnapshot(const std::string& inputSourceId) {
    auto& database = *dependencies_.database;
    const auto meta = database.scheduledRead("overview_projection_engine.load_snapshot", [&](Connection& db) {
        return overview_projection_queries::fetchOverviewProjectionMeta(db, inputSourceId);
    });
    if (meta && (meta->schemaVersion != currentSchemaVersion || meta->projectorVersion != currentProjectorVersion)) {
        AppLog::info(AppLog::EventID::overviewProjectionEngineOverviewProjectionStaleSnapshotRejectedExpectedActual);
        return std::nullopt;
    }
    const auto row = database.scheduledRead("overview_projection_engine.load_snapshot_2", [&](Connection& db) {
        return overview_projection_queries::fetchOverviewProjectionSnapshot(db, inputSourceId);
    });
    if (!row) return std::nullopt;
    return OverviewSnapshotCodec::decode(row->snapshotJSON, row->snapshotVersion, row->checksum);
}

OverviewProjectionRefreshResult OverviewProjectionEngine::rebuild(const std::string& inputSourceId,
                                                                  std::optional<std::int64_t> nowMs) {
    const auto at = nowMs ? *nowMs : now();
    if (inputSourceId.empty()) {
        OverviewProjectionRefreshResult result;
        result.snapshot = OverviewSnapshot::placeholder();
        result.metadata.schemaVersion = currentSchemaVersion;
        result.metadata.projectorVersion = currentProjectorVersion;
        result.metadata.updatedAtMs = systemNowMs();
        return result;
    }
    return refreshOffTheWriter(inputSourceId, at, true);
}

OverviewProjectionRefreshResult OverviewProjectionEngine::refresh(const std::string& inputSourceId,
                                                                  std::optional<std::int64_t> nowMs) {
    const auto at = nowMs ? *nowMs : now();
    if (inputSourceId.empty()) return rebuild(inputSourceId, at);
    return refreshOffTheWriter(inputSourceId, at, false);
}

OverviewProjectionRefreshResult OverviewProjectionEngine::refreshOffTheWriter(const std::string& inputSourceId,
                                                                              std::int64_t nowMs, bool force) {
    // A few seconds of reading would otherwise hold capture's words back: read
    // on a reader, then write only if nothing the read relied on moved since.
    constexpr int kReadAttempts = 3;
    auto& database = *dependencies_.database;
    // A launch with nothing typed since the last refresh reads no history.
    if (!force) {
        auto kept = database.scheduledRead("overview_projection_engine.kept_snapshot", [&](Connection& reader) {
            return keptSnapshot(reader, inputSourceId, nowMs);
        });
        if (kept) return std::move(*kept);
    }
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        // A rebuild of years of days reads them a slice at a time: no read
        // holds a reader for seconds, nor a snapshot that keeps the
        // write-ahead log from being checkpointed past it.
        auto partial =
            database.scheduledRead("overview_projection_engine.refresh_off_the_writer", [&](Connection& reader) {
                const auto deadline = std::chrono::steady_clock::now() + readSlice_;
                auto begun = beginRecent(reader, inputSourceId, force);
                if (std::chrono::steady_clock::now() < deadline) continueRecent(reader, begun, nowMs, deadline);
                return begun;
            });
        while (!partial.recentRead) {
            database.scheduledRead("overview_projection_engine.refresh_off_the_writer_days", [&](Connection& reader) {
                continueRecent(reader, partial, nowMs, std::chrono::steady_clock::now() + readSlice_);
            });
        }
        // The reads over years of history wait behind what a screen is waiting for.
        auto history = partial.dayRows.empty()
                           ? HistoryReads{}
                           : readHistory(database, inputSourceId, partial.historyPlan, partial.readsStoredApps);
        finishRefresh(partial, std::move(history), nowMs);
        auto& prepared = partial.prepared;
        if (betweenReadAndWrite_) betweenReadAndWrite_();
        const bool applied = database.requireWriter()->write([&](Connection& db) {
            if (!readIsCurrent(db, prepared)) return false;
            applyRefresh(db, prepared);
            return true;
        });
        if (applied) return std::move(prepared.result);
    }
    // Jobs kept rewriting past days while it read: read and write in one transaction.
    return database.requireWriter()->write(
        [&](Connection& db) { return refreshInTransaction(db, inputSourceId, nowMs, force); });
}

std::string OverviewProjectionEngine::snapshotInputs(Connection& db) {
    std::string words;
    overview_projection_engine_queries::forEachLearnedWord(db, [&](std::string_view word) {
        words += word;
        words += '\n';
    });
    return overview_projection_revision::fetch(db) + ":" + OverviewProjectionSnapshotCodec::checksum(words);
}

std::optional<OverviewProjectionRefreshResult> OverviewProjectionEngine::keptSnapshot(Connection& db,
                                                                                     const std::string& inputSourceId,
                                                                                     std::int64_t nowMs) {
    const auto meta = overview_projection_queries::fetchOverviewProjectionMeta(db, inputSourceId);
    if (!meta || meta->schemaVersion != currentSchemaVersion || meta->projectorVersion != currentProjectorVersion ||
        !meta->snapshotUpdatedAtMs) {
        return std::nullopt;
    }
    // The ranges' windows end today and reach to now: a snapshot of another
    // day, or of a later instant (a clock set back), no longer holds.
    const auto builtAt = *meta->snapshotUpdatedAtMs;
    if (builtAt > nowMs || dayKeyAt(builtAt) != dayKeyAt(nowMs)) return std::nullopt;
    const auto marks = overview_source_queries::fetchOverviewSourceWatermarks(db, inputSourceId);
    if (marks.lastWordEventId != meta->lastWordEventId || marks.lastTypingBurstId != meta->lastTypingBurstId ||
        marks.lastDailyStatDate != meta->lastDailyStatDate ||
        marks.excludedAppsChecksum != meta->excludedAppsChecksum) {
        return std::nullopt;
    }
    if (Setting::fetchValue(db, kSnapshotInputsKeyPrefix + inputSourceId) != snapshotInputs(db)) return std::nullopt;
    const auto row = overview_projection_queries::fetchOverviewProjectionSnapshot(db, inputSourceId);
    if (!row || row->checksum != meta->checksum) return std::nullopt;
    OverviewProjectionRefreshResult result;
    try {
        result.snapshot = OverviewSnapshotCodec::decode(row->snapshotJSON, row->snapshotVersion, row->checksum);
    } catch (const std::exception& error) {
        logCaughtError("overview_projection_engine.kept_snapshot", error);
        return std::nullopt;  // the refresh writes it again
    }
    result.mode = Mode::noop;
    result.metadata = *meta;
    return result;
}

OverviewProjectionRefreshResult OverviewProjectionEngine::refreshInTransaction(Connection& db,
                                                                               const std::string& inputSourceId,
                                                                               std::int64_t nowMs, bool force) {
    auto prepared = prepareRefresh(db, inputSourceId, nowMs, force);
    applyRefresh(db, prepared);
    return std::move(prepared.result);
}

namespace {

// The stored rows with the recomputed days in place of theirs, in the order
// the stored rows read back: by date, the application rows then by bundle id.
void mergeDayRows(std::vector<OverviewProjectionDayRow>& dayRows,
                  const std::vector<OverviewProjectionEngine::PreparedDay>& days) {
    std::set<std::string> replaced;
    for (const auto& day : days) replaced.insert(day.date);
    std::erase_if(dayRows, [&](const auto& row) { return replaced.contains(row.date); });
    for (const auto& day : days) {
        if (day.row) dayRows.push_back(*day.row);
    }
    std::stable_sort(dayRows.begin(), dayRows.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
}

void mergeAppRows(std::vector<OverviewProjectionAppDayRow>& appRows,
                  const std::vector<OverviewProjectionEngine::PreparedDay>& days) {
    std::set<std::string> replaced;
    for (const auto& day : days) replaced.insert(day.date);
    std::erase_if(appRows, [&](const auto& row) { return replaced.contains(row.date); });
    for (const auto& day : days) appRows.insert(appRows.end(), day.appRows.begin(), day.appRows.end());
    std::stable_sort(appRows.begin(), appRows.end(), [](const auto& a, const auto& b) {
        return std::tie(a.date, a.appBundleId) < std::tie(b.date, b.appBundleId);
    });
}

}  // namespace

OverviewProjectionEngine::PreparedRefresh OverviewProjectionEngine::prepareRefresh(Connection& db,
                                                                                   const std::string& inputSourceId,
                                                                                   std::int64_t nowMs,
                                                                                   bool force) const {
    auto partial = readRecent(db, inputSourceId, nowMs, force);
    auto history = partial.dayRows.empty() ? HistoryReads{}
                                           : readHistory(db, inputSourceId, partial.historyPlan, partial.readsStoredApps);
    finishRefresh(partial, std::move(history), nowMs);
    return std::move(partial.prepared);
}

namespace {

// Moves All Time's windows, which span the whole history, out of `plan`
// (All Time has no previous period to compare with), and the Month's word
// accuracy, which reads every word of the month.
OverviewProjectionEngine::WindowReadPlan takeHistoryWindows(OverviewProjectionEngine::WindowReadPlan& plan) {
    OverviewProjectionEngine::WindowReadPlan history;
    const auto move = [](auto& from, auto& to, OverviewTimeRange range) {
        if (auto found = from.find(range); found != from.end()) to.insert(from.extract(found));
    };
    move(plan.flow, history.flow, OverviewTimeRange::allTime);
    move(plan.wordAccuracy, history.wordAccuracy, OverviewTimeRange::allTime);
    move(plan.wordAccuracy, history.wordAccuracy, OverviewTimeRange::month);
    move(plan.timeCost, history.timeCost, OverviewTimeRange::allTime);
    return history;
}

// The plan's windows, one to a plan.
std::vector<OverviewProjectionEngine::WindowReadPlan> oneWindowEach(
    const OverviewProjectionEngine::WindowReadPlan& plan) {
    using Plan = OverviewProjectionEngine::WindowReadPlan;
    std::vector<Plan> each;
    const auto split = [&](const auto& windows, auto member) {
        for (const auto& entry : windows) {
            Plan one;
            (one.*member).insert(entry);
            each.push_back(std::move(one));
        }
    };
    split(plan.timeCost, &Plan::timeCost);
    split(plan.previousTimeCost, &Plan::previousTimeCost);
    split(plan.flow, &Plan::flow);
    split(plan.previousFlow, &Plan::previousFlow);
    split(plan.wordAccuracy, &Plan::wordAccuracy);
    split(plan.previousWordAccuracy, &Plan::previousWordAccuracy);
    if (plan.previousDayWordAccuracy) {
        Plan one;
        one.previousDayWordAccuracy = plan.previousDayWordAccuracy;
        each.push_back(std::move(one));
    }
    return each;
}

void mergeReads(OverviewProjectionEngine::WindowReads& into, OverviewProjectionEngine::WindowReads from) {
    into.flow.merge(from.flow);
    into.previousFlow.merge(from.previousFlow);
    into.wordAccuracy.merge(from.wordAccuracy);
    into.previousWordAccuracy.merge(from.previousWordAccuracy);
    into.timeCost.merge(from.timeCost);
    into.previousTimeCost.merge(from.previousTimeCost);
    if (from.previousDayWordAccuracy) into.previousDayWordAccuracy = from.previousDayWordAccuracy;
}

std::optional<OverviewProjectionEngine::TimeCost> timeCostOf(
    const std::optional<overview_source_queries::CorrectionCost>& cost) {
    if (!cost) return std::nullopt;
    return OverviewProjectionEngine::TimeCost{cost->totalDeltaMs, cost->correctedWordCount, cost->totalTypingMs};
}

}  // namespace

OverviewProjectionEngine::HistoryReads OverviewProjectionEngine::readHistory(Connection& db,
                                                                             const std::string& inputSourceId,
                                                                             const WindowReadPlan& historyPlan,
                                                                             bool storedApps) {
    HistoryReads history;
    if (storedApps)
        history.storedAppRows = overview_projection_queries::fetchOverviewProjectionAppDayRows(db, inputSourceId);
    history.dailyPeaks =
        peak_wpm_queries::fetchDailyPeakWPM(db, inputSourceId, std::nullopt, std::nullopt, kMinimumFlowBursts);
    history.reads = readWindows(historyPlan, inputSourceId, db);
    return history;
}

OverviewProjectionEngine::HistoryReads OverviewProjectionEngine::readHistory(DatabaseManager& database,
                                                                             const std::string& inputSourceId,
                                                                             const WindowReadPlan& historyPlan,
                                                                             bool storedApps) {
    OrderedScheduledReads reads(database, DatabaseQueryIntent::background);
    std::optional<OrderedScheduledReads::Pending<std::vector<OverviewProjectionAppDayRow>>> apps;
    if (storedApps) {
        apps = reads.begin("overview_projection_engine.history_app_rows", [inputSourceId](Connection& c) {
            return overview_projection_queries::fetchOverviewProjectionAppDayRows(c, inputSourceId);
        });
    }
    auto peaks = reads.begin("overview_projection_engine.daily_peaks", [inputSourceId](Connection& c) {
        return peak_wpm_queries::fetchKeptDailyPeakWPM(c, inputSourceId, std::nullopt, std::nullopt,
                                                       kMinimumFlowBursts);
    });
    WindowReadPlan flow, wordAccuracy, timeCost;
    flow.flow = historyPlan.flow;
    wordAccuracy.wordAccuracy = historyPlan.wordAccuracy;
    timeCost.timeCost = historyPlan.timeCost;
    std::vector<OrderedScheduledReads::Pending<WindowReads>> parts;
    const auto part = [&](AppLogName label, WindowReadPlan one) {
        parts.push_back(reads.begin(label, [inputSourceId, one = std::move(one)](Connection& c) {
            return readWindows(one, inputSourceId, c);
        }));
    };
    part("overview_projection_engine.history_flow", std::move(flow));
    part("overview_projection_engine.history_word_accuracy", std::move(wordAccuracy));
    // All Time's time lost walks years of summaries: a year at a time, each
    // part queued behind what is waiting by then.
    const auto costInParts = overview_source_queries::correctionCostPartsProvider();
    const auto allTime = timeCost.timeCost.find(OverviewTimeRange::allTime);
    const bool paged = costInParts && allTime != timeCost.timeCost.end() && allTime->second.startMs &&
                       timeCost.timeCost.size() == 1;
    std::optional<TimeCost> pagedCost;
    if (paged) {
        const auto readPart = [&](const std::function<void(Connection&)>& body) {
            database.scheduledRead("overview_projection_engine.history_time_cost", body,
                                   DatabaseQueryIntent::background);
        };
        const auto& window = allTime->second;
        pagedCost = timeCostOf(costInParts(readPart, *window.startMs, window.endMs, 10, inputSourceId));
    } else {
        part("overview_projection_engine.history_time_cost", std::move(timeCost));
    }
    HistoryReads history;
    if (apps) history.storedAppRows = reads.take(*apps);
    history.dailyPeaks = reads.take(peaks);
    for (auto& pending : parts) mergeReads(history.reads, reads.take(pending));
    if (paged) history.reads.timeCost[OverviewTimeRange::allTime] = pagedCost;
    return history;
}

OverviewProjectionEngine::PartialRefresh OverviewProjectionEngine::readRecent(Connection& db,
                                                                              const std::string& inputSourceId,
                                                                              std::int64_t nowMs, bool force) const {
    auto partial = beginRecent(db, inputSourceId, force);
    continueRecent(db, partial, nowMs, std::nullopt);
    return partial;
}

OverviewProjectionEngine::PartialRefresh OverviewProjectionEngine::beginRecent(Connection& db,
                                                                               const std::string& inputSourceId,
                                                                               bool force) const {
    PartialRefresh partial;
    auto& prepared = partial.prepared;
    prepared.inputSourceId = inputSourceId;
    const auto startedAtMs = now();
    const auto stored = overview_projection_queries::fetchOverviewProjectionMeta(db, inputSourceId);
    prepared.storedMeta = stored;
    prepared.revision = overview_projection_revision::fetch(db);
    prepared.inputs = snapshotInputs(db);
    const auto marks = overview_source_queries::fetchOverviewSourceWatermarks(db, inputSourceId);
    if (stored) {
        if (stored->schemaVersion != currentSchemaVersion) {
            throw OverviewProjectionError::versionMismatch(OverviewProjectionError::Kind::schemaVersionMismatch,
                                                           currentSchemaVersion, stored->schemaVersion);
        }
        if (stored->projectorVersion != currentProjectorVersion) {
            AppLog::info(AppLog::EventID::overviewProjectionEngineOverviewProjectionVersionRebuildExpectedActual);
            force = true;
        }
    }
    const auto excludedIds = overview_projection_engine_queries::excludedBundleIds(db);
    partial.excluded = std::set<std::string>(excludedIds.begin(), excludedIds.end());
    const std::int64_t oldEpoch = stored ? stored->invalidationEpoch : 0;

    auto& result = prepared.result;
    std::int64_t epoch = oldEpoch;
    std::vector<std::string> days;
    if (force || !stored) {
        days = overview_source_queries::fetchOverviewSourceDays(db, inputSourceId);
        epoch = stored ? oldEpoch + 1 : 0;
        prepared.replacesEveryDay = true;
        result.mode = Mode::rebuild;
    } else {
        const auto changed = overview_source_queries::fetchChangedOverviewDays(db, inputSourceId, *stored);
        std::set<std::string> changedDays(changed.begin(), changed.end());
        if (stored->excludedAppsChecksum != marks.excludedAppsChecksum) {
            epoch = oldEpoch + 1;
            for (auto& day : overview_projection_queries::fetchProjectedDays(db, inputSourceId))
                changedDays.insert(std::move(day));
            for (auto& day : overview_source_queries::fetchOverviewSourceDays(db, inputSourceId)) {
                changedDays.insert(std::move(day));
            }
        }
        changedDays.erase(std::string());
        days.assign(changedDays.begin(), changedDays.end());
        result.mode = days.empty() ? Mode::noop : Mode::incremental;
    }
    result.changedDays = days;

    auto& meta = partial.meta;
    meta.inputSourceId = inputSourceId;
    meta.schemaVersion = currentSchemaVersion;
    meta.projectorVersion = currentProjectorVersion;
    meta.lastWordEventId = marks.lastWordEventId;
    meta.lastTypingBurstId = marks.lastTypingBurstId;
    meta.lastDailyStatDate = marks.lastDailyStatDate;
    meta.invalidationEpoch = epoch;
    meta.excludedAppsChecksum = marks.excludedAppsChecksum;
    meta.updatedAtMs = startedAtMs;
    return partial;
}

void OverviewProjectionEngine::continueRecent(Connection& db, PartialRefresh& partial, std::int64_t nowMs,
                                              std::optional<std::chrono::steady_clock::time_point> deadline) const {
    // One step at least: a group of days, the plan of the recent windows, or one of them.
    bool stepped = false;
    const auto stepOn = [&] {
        if (!deadline) return true;
        return !std::exchange(stepped, true) || std::chrono::steady_clock::now() < *deadline;
    };
    auto& prepared = partial.prepared;
    const auto& inputSourceId = prepared.inputSourceId;
    const auto& days = prepared.result.changedDays;
    // The application rows of many days in few statements: day by day, a
    // rebuild of years reads each day's words (some 15 ms a busy day).
    while (prepared.days.size() < days.size()) {
        if (!stepOn()) return;
        const auto first = days.begin() + static_cast<std::ptrdiff_t>(prepared.days.size());
        const std::size_t count =
            std::min(deadline ? static_cast<std::size_t>(partial.daysPerStep) : kAppDaysPerRead,
                     static_cast<std::size_t>(days.end() - first));
        const std::vector<std::string> group(first, first + static_cast<std::ptrdiff_t>(count));
        const auto began = std::chrono::steady_clock::now();
        std::map<std::string, std::vector<OverviewProjectionAppDayRow>> appRows;
        for (auto& row : fetchOverviewAppDayRows(db, inputSourceId, group, partial.excluded))
            appRows[row.date].push_back(std::move(row));
        for (const auto& day : group) {
            prepared.days.push_back(PreparedDay{
                day, overview_source_queries::computeOverviewDayRow(db, inputSourceId, day), std::move(appRows[day])});
        }
        // A group cut short by the last day says little of a day's cost.
        if (deadline && count == static_cast<std::size_t>(partial.daysPerStep)) {
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
            partial.daysPerStep = nextStepSize(partial.daysPerStep, ms, kStepTargetMs, 1, kMostAppDaysPerStep);
        }
    }
    auto& dayRows = partial.dayRows;
    if (!partial.recentPlanned) {
        if (!stepOn()) return;
        if (!prepared.replacesEveryDay)
            dayRows = overview_projection_queries::fetchOverviewProjectionDayRows(db, inputSourceId);
        mergeDayRows(dayRows, prepared.days);
        // The stored application rows, one per application and day, are read with the history.
        partial.readsStoredApps = !prepared.replacesEveryDay && !dayRows.empty();
        if (!dayRows.empty()) {
            partial.plan = windowReadPlan(nowMs);
            auto recent = partial.plan;
            partial.historyPlan = takeHistoryWindows(recent);
            // Together the windows read a month of words several times over
            // (100-150 ms for a heavy typist): in slices, one window a step.
            if (deadline) partial.recentSteps = oneWindowEach(recent);
            else partial.reads = readWindows(recent, inputSourceId, db);
        }
        partial.recentPlanned = true;
    }
    auto& steps = partial.recentSteps;
    while (partial.recentStepsRead < steps.size()) {
        if (!stepOn()) return;
        mergeReads(partial.reads, readWindows(steps[partial.recentStepsRead++], inputSourceId, db));
    }
    partial.recentRead = true;
}

void OverviewProjectionEngine::finishRefresh(PartialRefresh& partial, HistoryReads history, std::int64_t nowMs) const {
    auto& prepared = partial.prepared;
    auto& result = prepared.result;
    const auto& inputSourceId = prepared.inputSourceId;
    const auto& dayRows = partial.dayRows;
    if (dayRows.empty()) {
        result.snapshot = OverviewSnapshot::placeholder();
    } else {
        auto& reads = partial.reads;
        mergeReads(reads, std::move(history.reads));
        auto& appRows = partial.appRows;
        if (history.storedAppRows) appRows = std::move(*history.storedAppRows);
        mergeAppRows(appRows, prepared.days);
        const auto context = makeSharedContext(dayRows, nowMs, burstWpmTexts(history.dailyPeaks, nowMs));
        const auto prefetched = assemblePrefetchedData(nowMs, partial.plan, reads, dayRows, partial.appRows);
        for (const auto range : kAllOverviewTimeRanges) {
            result.snapshot.byRange[range] = makeOverviewData(range, nowMs, context, prefetched);
        }
        result.snapshot.updatedAtMs = nowMs;
        validateProjectionSnapshot(result.snapshot);
    }
    auto [json, checksum] = OverviewSnapshotCodec::encode(result.snapshot);
    prepared.snapshotRecord = OverviewProjectionSnapshotRecord{inputSourceId, std::move(json), result.snapshot.updatedAtMs,
                                                               OverviewSnapshotCodec::currentSnapshotVersion, checksum};
    auto meta = std::move(partial.meta);
    meta.snapshotUpdatedAtMs = result.snapshot.updatedAtMs;
    meta.checksum = checksum;
    result.metadata = std::move(meta);
}

bool OverviewProjectionEngine::readIsCurrent(Connection& db, const PreparedRefresh& prepared) {
    // Typing after the read is not lost: the stored watermarks are the read's,
    // so the next refresh finds its days. Another refresh or a job that
    // rewrote days in place since the read is, and voids it.
    return overview_projection_queries::fetchOverviewProjectionMeta(db, prepared.inputSourceId) ==
               prepared.storedMeta &&
           overview_projection_revision::fetch(db) == prepared.revision;
}

void OverviewProjectionEngine::applyRefresh(Connection& db, const PreparedRefresh& prepared) {
    const auto& source = prepared.inputSourceId;
    if (prepared.replacesEveryDay) {
        std::vector<OverviewProjectionDayRow> dayRows;
        std::vector<OverviewProjectionAppDayRow> appRows;
        for (const auto& day : prepared.days) {
            if (day.row) dayRows.push_back(*day.row);
            appRows.insert(appRows.end(), day.appRows.begin(), day.appRows.end());
        }
        overview_projection_queries::replaceOverviewProjectionRows(db, source, dayRows, appRows);
    } else {
        for (const auto& day : prepared.days) {
            overview_projection_queries::replaceOverviewProjectionDay(db, source, day.date, day.row, day.appRows);
        }
    }
    overview_projection_queries::upsertOverviewProjectionSnapshot(db, prepared.snapshotRecord);
    overview_projection_queries::upsertOverviewProjectionMeta(db, prepared.result.metadata);
    Setting::upsert(db, Setting{kSnapshotInputsKeyPrefix + source, prepared.inputs});
}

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

std::optional<OverviewProjectionEngine::TimeCost> OverviewProjectionEngine::readTimeCost(
    const InstantWindow& window, const std::string& inputSourceId, Connection& db) {
    const auto provider = overview_source_queries::correctionCostProvider();
    if (!provider || !window.startMs) return std::nullopt;
    return timeCostOf(provider(db, *window.startMs, window.endMs, 10, inputSourceId, true));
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

OverviewData OverviewProjectionEngine::makeOverviewData(OverviewTimeRange range, std::int64_t nowMs,
                                                        const SharedContext& context,
                                                        const PrefetchedData& prefetched) {
    auto windows = lookup(prefetched.dateRanges, range);
    if (!windows) windows = rangeWindows(range, nowMs);
    if (!windows) return OverviewData::placeholder();
    const auto today = dayKeyAt(nowMs);
    const auto current = statsIn(windows->firstKey, today, context.allStats);
    if (current.empty()) return OverviewData::placeholder();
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
    const auto wordAccuracy = [](const WordAccuracyCounts& c) {
        return static_cast<double>(std::max<std::int64_t>(0, c.gradableWords - c.firstPassMisses)) /
               static_cast<double>(c.gradableWords) * 100.0;
    };
    // Without graded word counts (the lightweight build) the daily rows' word
    // counts and the context's all-time text stand in.
    const auto rowsWordAccuracy = [](const std::vector<const DailyStat*>& stats) -> std::optional<double> {
        std::int64_t words = 0, correct = 0, misspelled = 0;
        for (const auto* stat : stats) {
            words += stat->totalWords;
            correct += stat->correctWords;
            misspelled += stat->misspelledWords.value_or(0);
        }
        if (words < 1) return std::nullopt;
        return static_cast<double>(std::max<std::int64_t>(0, correct - misspelled)) / static_cast<double>(words) *
               100.0;
    };
    const auto gradedAccuracy = [&](const WordAccuracyCounts& c) -> std::optional<double> {
        if (c.gradableWords < 1) return std::nullopt;
        return wordAccuracy(c);
    };
    const auto counts = lookup(prefetched.wordAccuracyByRange, range);
    const auto currentWordAccuracy = counts ? gradedAccuracy(*counts) : rowsWordAccuracy(current);
    d.wordAccuracy = currentWordAccuracy.value_or(0);
    // The previous period's word accuracy; for Today the figure the card shows beside "Yesterday".
    std::optional<double> previousWordAccuracy;
    if (range == OverviewTimeRange::today) {
        previousWordAccuracy = prefetched.prevDayWordAccuracy ? gradedAccuracy(*prefetched.prevDayWordAccuracy)
                                                              : rowsWordAccuracy(previous);
        d.wordAccuracyAvg = previousWordAccuracy ? percentText(*previousWordAccuracy) : "--";
    } else {
        if (const auto counts = lookup(prefetched.prevWordAccuracyByRange, range)) {
            previousWordAccuracy = gradedAccuracy(*counts);
        } else if (compares && !counts) {
            previousWordAccuracy = rowsWordAccuracy(previous);
        }
        if (const auto all = lookup(prefetched.wordAccuracyByRange, OverviewTimeRange::allTime)) {
            d.wordAccuracyAvg = all->gradableWords >= 1 ? percentText(wordAccuracy(*all)) : context.wordAccAvgStr;
        } else {
            d.wordAccuracyAvg = context.wordAccAvgStr;
        }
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
    const auto yesterday = addingDays(today, -1);
    if (range == OverviewTimeRange::today) {
        const auto yesterdayWpm = lookup(context.allBurstWpmByDate, yesterday);
        d.wpmAvg = yesterdayWpm ? fixed(*yesterdayWpm, 0) : "--";
    } else {
        d.wpmAvg = context.wpmAvgStr;
    }
    d.wpmBest = context.wpmBestStr;
    d.wpmDailyAvg = context.wpmDailyAvgStr;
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
        const auto before = statsIn(yesterday, yesterday, context.allStats);
        d.wordsAvg = before.empty() ? "--" : formatCompactCount(static_cast<double>(before.front()->totalWords));
    } else {
        d.wordsAvg = wordsPerActiveDay(current);
    }
    d.wordsBest = context.wordsBestStr;
    d.wordsDailyAvg = context.wordsDailyAvgStr;
    if (compares && prevWords >= 1) {
        const auto percent = static_cast<std::int64_t>(std::trunc(
            static_cast<double>(words - prevWords) / static_cast<double>(prevWords) * 100.0));
        d.wordsComparison = WordsComparison{static_cast<int>(std::llabs(percent)), std::string(comparisonLabel(range)),
                                            percent >= 0};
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
    return d;
}

}  // namespace tarnwick
