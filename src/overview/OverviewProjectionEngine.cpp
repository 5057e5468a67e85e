#include "overview/OverviewProjectionEngine.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/ConsistencyStatistics.hpp"
#include "models/DatabaseManager.hpp"
#include "models/OrderedScheduledReads.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/OverviewSpanQueries.hpp"
#include "models/queries/KeptDayWordAccuracy.hpp"
#include "models/queries/KeptWholeHistoryPeak.hpp"
#include "models/queries/OverviewProjectionEngineQueries.hpp"
#include "models/queries/OverviewProjectionQueries.hpp"
#include "models/queries/OverviewSourceQueries.hpp"
#include "models/queries/PeakWpmQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/WordAccuracyQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "overview/OverviewSnapshotCodec.hpp"
#include "overview/OverviewText.hpp"
#include "shared/BuildInfo.hpp"
#include "shared/Formatters.hpp"
#include "shared/StepSize.hpp"
#include "shared/TaskPool.hpp"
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

// Days whose application rows one statement reads (three bound values a day).
constexpr std::size_t kAppDaysPerRead = 400;
// A refresh reading in slices reads its days in steps sized towards
// kStepTargetMs: a day costs from under a millisecond to some 15 ms (a busy
// day of a long history, its pages not yet cached), so that a slice ends
// soon after its deadline.
constexpr std::int64_t kMostAppDaysPerStep = 30;
constexpr double kStepTargetMs = 15;
// The source's days a step lists: half a year of index seeks.
constexpr int kDaysListedPerStep = 182;
// The settings row, per source, of what the stored snapshot was built from
// beside its meta row's watermarks.
constexpr const char* kSnapshotInputsKeyPrefix = "overview_projection_snapshot_inputs_";

std::int64_t systemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

using overview_text::dayKeyAt;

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
    split(plan.dayWordAccuracy, &Plan::dayWordAccuracy);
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
    into.dayWordAccuracy.merge(from.dayWordAccuracy);
}

// Stores what a refresh keeps for the next launch at once where the writer
// is free, else on the utility lane once it is (the fills may hold it for
// seconds): the refresh never waits for it. Not stored, it is read again.
void keepWhenWriterFree(DatabaseManager& database, std::function<void(Connection&)> body, AppLogName failure) {
    try {
        if (database.requireWriter()->writeIfFree(body)) return;
    } catch (...) {
        logCaughtError(failure);
        return;
    }
    TaskPool::shared().submit(TaskPriority::utility, [database = &database, body = std::move(body), failure] {
        try {
            database->withCountedPool([&](DatabasePool& pool) { pool.write(body); });
        } catch (...) {
            // Quitting stops it: read again next time.
            if (!DatabaseManager::isQuitStop(std::current_exception())) logCaughtError(failure);
        }
    });
}

// All Time's flow: the whole history's kept peak while it holds.
OverviewProjectionEngine::FlowSample wholeHistoryFlow(const std::string& inputSourceId, Connection& db,
                                                      std::optional<std::string>& keep) {
    const auto sample = kept_whole_history_peak::read(db, inputSourceId, keep);
    return {sample.peak, sample.sampleCount};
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
    // All Time's flow is of every burst: kept with where the bursts stood, so
    // that a launch on a later day with nothing typed since reads none.
    auto keepFlow = std::make_shared<std::optional<std::string>>();
    parts.push_back(reads.begin("overview_projection_engine.history_flow",
                                [inputSourceId, one = std::move(flow), keepFlow](Connection& c) {
                                    WindowReads read;
                                    for (const auto& [range, window] : one.flow) {
                                        read.flow[range] = window.firstKey || window.lastKey
                                                               ? readFlow(window, inputSourceId, c)
                                                               : wholeHistoryFlow(inputSourceId, c, *keepFlow);
                                    }
                                    return read;
                                }));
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
        // What it keeps of the years that have ended, stored without waiting.
        const auto writePart = [database = &database](const std::function<void(Connection&)>& body) {
            keepWhenWriterFree(*database, body, "overview_projection_engine.keep_time_cost_years");
        };
        const auto& window = allTime->second;
        pagedCost = timeCostOf(costInParts(readPart, writePart, *window.startMs, window.endMs, 10, inputSourceId));
    } else {
        part("overview_projection_engine.history_time_cost", std::move(timeCost));
    }
    HistoryReads history;
    if (apps) history.storedAppRows = reads.take(*apps);
    history.dailyPeaks = reads.take(peaks);
    for (auto& pending : parts) mergeReads(history.reads, reads.take(pending));
    if (paged) history.reads.timeCost[OverviewTimeRange::allTime] = pagedCost;
    if (*keepFlow) {
        keepWhenWriterFree(
            database,
            [setting = Setting{kept_whole_history_peak::key(inputSourceId), **keepFlow}](Connection& db) {
                Setting::upsert(db, setting);
            },
            "overview_projection_engine.keep_whole_history_flow");
    }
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
    const auto listEveryDay = [&] {
        partial.daysListed = false;
        const auto first = fetchOverviewSourceFirstStatDay(db, inputSourceId);
        partial.listFirstSpanEnd = addingDays(first.value_or(dayKeyAt(startedAtMs)), kDaysListedPerStep);
    };
    if (force || !stored) {
        listEveryDay();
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
            listEveryDay();
        }
        changedDays.erase(std::string());
        days.assign(changedDays.begin(), changedDays.end());
        result.mode = days.empty() && partial.daysListed ? Mode::noop : Mode::incremental;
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

void OverviewProjectionEngine::listDays(Connection& db, PartialRefresh& partial, std::int64_t nowMs) {
    const auto until = partial.listFrom ? addingDays(*partial.listFrom, kDaysListedPerStep) : partial.listFirstSpanEnd;
    // The last span runs on past today: a day after it (a clock set back) is a day all the same.
    const bool last = until > dayKeyAt(nowMs);
    auto& days = partial.prepared.result.changedDays;
    for (auto& day : fetchOverviewSourceDaysBetween(db, partial.prepared.inputSourceId, partial.listFrom,
                                                    last ? std::nullopt : std::optional(until)))
        days.push_back(std::move(day));
    partial.listFrom = until;
    if (!last) return;
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    partial.daysListed = true;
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
    while (!partial.daysListed) {
        if (!stepOn()) return;
        listDays(db, partial, nowMs);
    }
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
            planClosedDays(db, partial, recent);
            // Together the windows read some days of words (a month and more
            // when no closed day is kept): in slices, one window or day a step.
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
    addUpClosedDays(partial, nowMs);
    partial.recentRead = true;
}

void OverviewProjectionEngine::planClosedDays(Connection& db, PartialRefresh& partial, WindowReadPlan& recent) {
    const auto& windows = partial.plan.windows;
    const auto today = windows.find(OverviewTimeRange::today);
    const auto week = windows.find(OverviewTimeRange::week);
    const auto month = windows.find(OverviewTimeRange::month);
    auto& history = partial.historyPlan;
    if (today == windows.end() || week == windows.end() || month == windows.end() ||
        !recent.wordAccuracy.contains(OverviewTimeRange::today) || !recent.previousDayWordAccuracy) {
        return;
    }
    // The closed days of the month before and of this one, each with its local day's bounds.
    std::vector<std::string> keys;
    std::map<std::string, LocalDayWindow> bounds;
    for (auto key = month->second.prevFirstKey; key < today->second.firstKey; key = addingDays(key, 1)) {
        const auto window = localDayWindow(key);
        if (!window || keys.size() > 2 * 31) return;
        keys.push_back(key);
        bounds.emplace(key, *window);
    }
    const auto startsAt = [&](const std::string& key, std::int64_t startMs) {
        const auto found = bounds.find(key);
        return found != bounds.end() && found->second.startMs == startMs;
    };
    if (keys.empty() || bounds.at(keys.back()).endMs != today->second.startMs ||
        !startsAt(today->second.prevFirstKey, today->second.prevStartMs)) {
        return;
    }
    for (const auto& range : {week, month}) {
        if (!startsAt(range->second.firstKey, range->second.startMs) ||
            !startsAt(range->second.prevFirstKey, range->second.prevStartMs)) {
            return;
        }
    }
    PartialRefresh::ClosedDays closed;
    // The refresh's own inputs (the revision and the learned words), read at
    // its start: its write holds only while the revision is still that one.
    closed.token = partial.prepared.inputs + "|" + std::string(build::kApplicationVersion);
    closed.throughId = kept_day_word_accuracy::newestWordId(db);
    const auto& source = partial.prepared.inputSourceId;
    // A rebuild reads every day again.
    if (!partial.prepared.replacesEveryDay) {
        for (const auto& [key, day] : kept_day_word_accuracy::lookUp(db, source, {closed.token, closed.throughId},
                                                                     today->second.startMs)) {
            // A day counted in another time zone is read again.
            if (const auto found = bounds.find(key);
                found != bounds.end() && found->second == LocalDayWindow{day.startMs, day.endMs}) {
                closed.kept[key] = {day.gradableWords, day.firstPassMisses};
            }
        }
    }
    for (const auto& key : keys) {
        if (!closed.kept.contains(key)) recent.dayWordAccuracy[key] = {bounds.at(key).startMs, bounds.at(key).endMs};
    }
    recent.wordAccuracy.erase(OverviewTimeRange::week);
    history.wordAccuracy.erase(OverviewTimeRange::month);
    recent.previousWordAccuracy.erase(OverviewTimeRange::week);
    recent.previousWordAccuracy.erase(OverviewTimeRange::month);
    recent.previousDayWordAccuracy.reset();
    for (const auto& key : keys) closed.bounds.emplace_back(bounds.at(key).startMs, bounds.at(key).endMs);
    closed.keys = std::move(keys);
    partial.closedDays = std::move(closed);
}

void OverviewProjectionEngine::addUpClosedDays(PartialRefresh& partial, std::int64_t nowMs) {
    if (!partial.closedDays) return;
    auto& closed = *partial.closedDays;
    auto& reads = partial.reads;
    auto days = std::move(closed.kept);
    days.merge(reads.dayWordAccuracy);
    const auto sum = [&](const std::string& first, const std::string& last) {
        WordAccuracyCounts total;
        for (auto day = days.lower_bound(first); day != days.end() && day->first <= last; ++day) {
            total.gradableWords += day->second.gradableWords;
            total.firstPassMisses += day->second.firstPassMisses;
        }
        return total;
    };
    const auto& yesterday = closed.keys.back();
    const auto today = reads.wordAccuracy[OverviewTimeRange::today];
    for (const auto range : {OverviewTimeRange::week, OverviewTimeRange::month}) {
        const auto& window = partial.plan.windows.at(range);
        auto current = sum(window.firstKey, yesterday);
        current.gradableWords += today.gradableWords;
        current.firstPassMisses += today.firstPassMisses;
        reads.wordAccuracy[range] = current;
        reads.previousWordAccuracy[range] = sum(window.prevFirstKey, window.prevLastKey);
    }
    reads.previousDayWordAccuracy = sum(yesterday, yesterday);
    kept_day_word_accuracy::Days kept;
    for (std::size_t i = 0; i < closed.keys.size(); ++i) {
        const auto& key = closed.keys[i];
        const auto& counts = days[key];
        const auto [startMs, endMs] = closed.bounds[i];
        if (endMs > nowMs - query_conventions::kDaySettledMs) continue;  // read again until it settles
        kept[key] = {counts.gradableWords, counts.firstPassMisses, startMs, endMs};
    }
    partial.prepared.keptDayWordAccuracy = kept_day_word_accuracy::encode({closed.token, closed.throughId}, kept);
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
    if (prepared.keptDayWordAccuracy) {
        Setting::upsert(db, Setting{kept_day_word_accuracy::key(source), *prepared.keptDayWordAccuracy});
    }
}

std::optional<OverviewProjectionEngine::TimeCost> OverviewProjectionEngine::readTimeCost(
    const InstantWindow& window, const std::string& inputSourceId, Connection& db) {
    const auto provider = overview_source_queries::correctionCostProvider();
    if (!provider || !window.startMs) return std::nullopt;
    return timeCostOf(provider(db, *window.startMs, window.endMs, 10, inputSourceId, true));
}

}  // namespace tarnwick
