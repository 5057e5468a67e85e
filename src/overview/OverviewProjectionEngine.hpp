#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/records/AggregateStatRecords.hpp"
#include "models/records/OverviewProjectionRecords.hpp"
#include "overview/OverviewData.hpp"

namespace tarnwick {

class Connection;
class DatabaseManager;

// What a projection refresh returns: what it did to the day rows, the snapshot
// it stored, the days it rewrote and the meta row it wrote.
struct OverviewProjectionRefreshResult {
    enum class Mode { rebuild, incremental, noop };
    Mode mode = Mode::noop;
    OverviewSnapshot snapshot;
    std::vector<std::string> changedDays;
    OverviewProjectionMetaRecord metadata;

    static std::string_view rawValue(Mode mode);
    static std::optional<Mode> modeFromRawValue(std::string_view text);
};

// The persisted read model of the overview: one row per day and per
// application and day, recomputed only for the days that changed, and the
// encoded snapshot of the four ranges, written in one transaction per refresh.
class OverviewProjectionEngine {
public:
    static constexpr std::int64_t currentSchemaVersion = 1;
    static constexpr std::int64_t currentProjectorVersion = 4;

    struct Dependencies {
        std::shared_ptr<DatabaseManager> database;  // required for loadSnapshot, refresh and rebuild
        std::function<std::int64_t()> nowMs;        // the engine's clock; empty: the system clock
        // The application-name lookup; empty: the last piece of the bundle id.
        std::function<std::string(const std::string& bundleId)> displayName;
    };
    explicit OverviewProjectionEngine(Dependencies dependencies);
    // `step` runs on a refresh's thread after its reads, before its write, the
    // writer free; tests change the database there. Set before any refresh.
    void setBetweenReadAndWrite(std::function<void()> step) { betweenReadAndWrite_ = std::move(step); }
    // How long one read of a refresh may go on before what is left of its
    // changed days and recent windows waits for a read of its own.
    void setReadSlice(std::chrono::milliseconds slice) { readSlice_ = slice; }

    // The stored snapshot of the source; none without one or when its meta row
    // carries other versions. A stored snapshot that fails to decode throws.
    std::optional<OverviewSnapshot> loadSnapshot(const std::string& inputSourceId);
    // Every day of the source rewritten. Both this and `refresh` read on a
    // reader and then write what they read in one short write transaction,
    // which first checks that no other refresh and no in-place rewrite of
    // past days came in between (otherwise the read is made again).
    OverviewProjectionRefreshResult rebuild(const std::string& inputSourceId, std::optional<std::int64_t> nowMs);
    // Only the days changed since the stored watermarks, unless a rebuild is due.
    OverviewProjectionRefreshResult refresh(const std::string& inputSourceId, std::optional<std::int64_t> nowMs);
    // The body of both, reads included, on the connection of an open write transaction.
    OverviewProjectionRefreshResult refreshInTransaction(Connection& db, const std::string& inputSourceId,
                                                         std::int64_t nowMs, bool force);

    // One recomputed day: its row (none removes the day) and its application rows.
    struct PreparedDay {
        std::string date;
        std::optional<OverviewProjectionDayRow> row;
        std::vector<OverviewProjectionAppDayRow> appRows;
    };
    // What a refresh read and will write, and what it read it against.
    struct PreparedRefresh {
        std::string inputSourceId;
        std::optional<OverviewProjectionMetaRecord> storedMeta;
        std::string revision;           // `overview_projection_revision::fetch`
        std::string inputs;             // `snapshotInputs` at the read, stored with the snapshot
        bool replacesEveryDay = false;  // a rebuild: `days` are all the source's days
        std::vector<PreparedDay> days;
        OverviewProjectionSnapshotRecord snapshotRecord;
        OverviewProjectionRefreshResult result;  // its metadata is the meta row to write
        std::optional<std::string> keptDayWordAccuracy;  // the closed days' record, stored with the snapshot
    };

    // ---- the range computation, exposed for the other builds and the tests

    struct DayWindow {
        std::optional<std::string> firstKey;  // inclusive; none: unbounded
        std::optional<std::string> lastKey;   // inclusive; none: unbounded
    };
    // The day keys and instants of one range and of the period before it.
    struct RangeWindows {
        std::string firstKey;      // first day of the range
        std::int64_t startMs = 0;  // start of that day
        std::string prevFirstKey;  // first and last day of the previous period
        std::string prevLastKey;
        std::int64_t prevStartMs = 0;
    };
    // Today: today alone, against yesterday. Week: the 7 days ending today
    // against the 7 before. Month: 30 and 30. All Time: the last ten years,
    // with no previous period. None when the day of `nowMs` has no key.
    static std::optional<RangeWindows> rangeWindows(OverviewTimeRange range, std::int64_t nowMs);
    // The day key `days` calendar days after `dayKey` (before, when negative).
    static std::string addingDays(const std::string& dayKey, int days);

    struct PeakBurst {
        double maxWpm = 0;
        std::int64_t count = 0;
    };
    struct WordAccuracyCounts {
        std::int64_t gradableWords = 0;
        std::int64_t firstPassMisses = 0;
    };
    struct TimeCost {
        double totalDeltaMs = 0;
        std::int64_t correctedWordCount = 0;
        double totalTypingMs = 0;
    };
    struct PrefetchedData {
        std::map<OverviewTimeRange, std::optional<double>> wpmByRange;
        std::map<OverviewTimeRange, std::optional<double>> flowWpmByRange;
        std::map<OverviewTimeRange, std::optional<double>> ownFlowWpmByRange;
        std::map<OverviewTimeRange, std::optional<double>> prevFlowWpmByRange;
        std::map<OverviewTimeRange, WordAccuracyCounts> wordAccuracyByRange;
        std::optional<WordAccuracyCounts> prevDayWordAccuracy;  // none: from yesterday's daily row
        // Week and Month: the period before; none: from its daily rows.
        std::map<OverviewTimeRange, WordAccuracyCounts> prevWordAccuracyByRange;
        std::map<OverviewTimeRange, AppsCardModel> appsCardByRange;
        std::map<OverviewTimeRange, PeakBurst> peakBurstByRange;
        std::map<OverviewTimeRange, PeakBurst> prevPeakBurst;
        std::map<OverviewTimeRange, RangeWindows> dateRanges;
        std::map<OverviewTimeRange, std::optional<TimeCost>> timeCostByRange;
        std::map<OverviewTimeRange, std::optional<TimeCost>> prevTimeCostByRange;
    };
    struct SharedContext {
        std::vector<DailyStat> allStats;
        std::map<std::string, double> allBurstWpmByDate;
        std::string wpmBestStr = "--";
        std::string wpmAvgStr = "--";
        std::string accAvgStr = "--";
        std::string wordAccAvgStr = "--";
        std::string wordsBestStr = "--";
        std::optional<double> allTimeWpm;
        std::string wpmDailyAvgStr = "--";
        std::string wordsDailyAvgStr = "--";
    };

    // The windows the prefetch reads beside the day rows, from `nowMs`:
    // flow over day keys, graded words and time lost over instants.
    struct FlowSample {
        std::optional<double> peak;
        std::int64_t sampleCount = 0;
    };
    struct InstantWindow {
        std::optional<std::int64_t> startMs;  // none: unbounded
        std::optional<std::int64_t> endMs;    // exclusive; none: unbounded
    };
    struct WindowReadPlan {
        std::map<OverviewTimeRange, DayWindow> flow;         // all four
        std::map<OverviewTimeRange, DayWindow> previousFlow;  // Today, Week, Month
        std::map<OverviewTimeRange, InstantWindow> wordAccuracy;  // all four
        std::optional<InstantWindow> previousDayWordAccuracy;     // yesterday
        std::map<OverviewTimeRange, InstantWindow> previousWordAccuracy;  // Week, Month
        std::map<OverviewTimeRange, InstantWindow> timeCost;      // all four
        std::map<OverviewTimeRange, InstantWindow> previousTimeCost;  // Today, Week, Month
        std::map<OverviewTimeRange, RangeWindows> windows;
        std::map<std::string, InstantWindow> dayWordAccuracy;  // closed days, by key, not kept yet
    };
    static WindowReadPlan windowReadPlan(std::int64_t nowMs);
    // What those windows read; a window the plan has no entry for reads as nothing.
    struct WindowReads {
        std::map<OverviewTimeRange, FlowSample> flow, previousFlow;
        std::map<OverviewTimeRange, WordAccuracyCounts> wordAccuracy, previousWordAccuracy;
        std::optional<WordAccuracyCounts> previousDayWordAccuracy;
        std::map<OverviewTimeRange, std::optional<TimeCost>> timeCost, previousTimeCost;
        std::map<std::string, WordAccuracyCounts> dayWordAccuracy;
    };
    // One read per window of the plan, one after another on `db`.
    static WindowReads readWindows(const WindowReadPlan& plan, const std::string& inputSourceId, Connection& db);
    static FlowSample readFlow(const DayWindow& window, const std::string& inputSourceId, Connection& db);
    static WordAccuracyCounts readWordAccuracy(const InstantWindow& window, const std::string& inputSourceId,
                                               Connection& db);
    // None without a correction-time analysis installed or a cost in the window.
    static std::optional<TimeCost> readTimeCost(const InstantWindow& window, const std::string& inputSourceId,
                                                Connection& db);

    // The ranges' figures from the window reads and the rows.
    PrefetchedData assemblePrefetchedData(std::int64_t nowMs, const WindowReadPlan& plan, const WindowReads& reads,
                                          const std::vector<OverviewProjectionDayRow>& dayRows,
                                          const std::vector<OverviewProjectionAppDayRow>& appDayRows) const;
    // (best, daily average) of the days' 90th-percentile burst WPM, from the (day key,
    // percentile) pairs of the days with enough bursts.
    static std::pair<std::string, std::string> burstWpmTexts(const std::vector<std::pair<std::string, double>>& pairs,
                                                             std::int64_t nowMs);
    static SharedContext makeSharedContext(const std::vector<OverviewProjectionDayRow>& dayRows, std::int64_t nowMs,
                                           std::pair<std::string, std::string> burstTexts);
    static OverviewData makeOverviewData(OverviewTimeRange range, std::int64_t nowMs, const SharedContext& context,
                                         const PrefetchedData& prefetched);
    // Today's texts of the day before and the daily averages beside them.
    static void setTodaysDayBefore(OverviewData& d, std::int64_t nowMs, const SharedContext& context,
                                   const PrefetchedData& prefetched);
    // The applications of the rows within the window with at least 5 words.
    AppsCardModel appsCard(const DayWindow& window, const std::vector<OverviewProjectionAppDayRow>& rows) const;

private:
    // Bursts a day's or a window's speed sample needs before it counts.
    static constexpr std::int64_t kMinimumFlowBursts = 5;

    OverviewProjectionRefreshResult refreshOffTheWriter(const std::string& inputSourceId, std::int64_t nowMs,
                                                        bool force);
    // The stored snapshot as a noop, when nothing it was built from changed
    // since and it was built earlier on the same local day; none otherwise.
    static std::optional<OverviewProjectionRefreshResult> keptSnapshot(Connection& db, const std::string& inputSourceId,
                                                                       std::int64_t nowMs);
    // What the figures read beside the watermarks and the meta row: the
    // revision of in-place rewrites and the learned words.
    static std::string snapshotInputs(Connection& db);
    // A refresh between its two reads: the changed days, the stored rows and
    // the recent windows read; the whole history's reads still to come.
    struct PartialRefresh {
        PreparedRefresh prepared;
        std::vector<OverviewProjectionDayRow> dayRows;
        std::vector<OverviewProjectionAppDayRow> appRows;
        WindowReadPlan plan;
        WindowReadPlan historyPlan;  // All Time's windows of `plan` and the Month's word accuracy
        WindowReads reads;           // the rest of `plan`
        std::vector<WindowReadPlan> recentSteps;  // read in slices: the recent windows, one each
        std::size_t recentStepsRead = 0;
        bool readsStoredApps = false;  // the stored application rows are read with the history
        OverviewProjectionMetaRecord meta;  // to write, less the snapshot's time and checksum
        std::set<std::string> excluded;     // the excluded applications at the first read
        bool recentRead = false;            // every changed day and the recent windows read
        std::int64_t daysPerStep = 4;       // read in slices: the changed days a step reads, sized as it goes
        bool recentPlanned = false;         // the day rows merged and the recent windows planned
        // The source's every day, where the refresh needs them, listed a span
        // of days a step (a seek per day: years of them hold a reader for
        // most of a second on a cold disk) and merged into the changed days.
        bool daysListed = true;
        std::optional<std::string> listFrom;  // the next span's first day; none: the history's start
        std::string listFirstSpanEnd;         // the first span ends a span after the first stats or bursts
        // The Week's and the Month's word accuracy and their previous periods',
        // and yesterday's, added up from the closed days (oldest first): those
        // kept, and those the plan reads; today's words are read each time.
        struct ClosedDays {
            std::vector<std::string> keys;
            std::vector<std::pair<std::int64_t, std::int64_t>> bounds;  // each key's local day: start, end
            std::map<std::string, WordAccuracyCounts> kept;
            std::string token;
            std::int64_t throughId = 0;
        };
        std::optional<ClosedDays> closedDays;
    };
    // The reads over the whole history: every day's peak, All Time's windows
    // (and the Month's word accuracy) and, when asked, the stored application rows.
    struct HistoryReads {
        std::vector<std::pair<std::string, double>> dailyPeaks;
        WindowReads reads;
        std::optional<std::vector<OverviewProjectionAppDayRow>> storedAppRows;
    };
    PreparedRefresh prepareRefresh(Connection& db, const std::string& inputSourceId, std::int64_t nowMs,
                                   bool force) const;
    PartialRefresh readRecent(Connection& db, const std::string& inputSourceId, std::int64_t nowMs, bool force) const;
    // `readRecent` in parts: what changed, then the changed days and the
    // recent windows; with a deadline, only as far as it allows (a group of
    // days or one window at least).
    PartialRefresh beginRecent(Connection& db, const std::string& inputSourceId, bool force) const;
    void continueRecent(Connection& db, PartialRefresh& partial, std::int64_t nowMs,
                        std::optional<std::chrono::steady_clock::time_point> deadline) const;
    // Lists the next span of the source's days into the changed days.
    static void listDays(Connection& db, PartialRefresh& partial, std::int64_t nowMs);
    // One read per part, queued together on the utility lane: each scans the history.
    static HistoryReads readHistory(DatabaseManager& database, const std::string& inputSourceId,
                                    const WindowReadPlan& historyPlan, bool storedApps);
    static HistoryReads readHistory(Connection& db, const std::string& inputSourceId,
                                    const WindowReadPlan& historyPlan, bool storedApps);
    void finishRefresh(PartialRefresh& partial, HistoryReads history, std::int64_t nowMs) const;
    // Takes the Week's, the Month's and yesterday's word accuracy out of the
    // windows `recent` and the history read, for the closed days to add up:
    // those the record keeps, the rest read by `recent`. Leaves the plans as
    // they are when a window does not begin where a day does.
    static void planClosedDays(Connection& db, PartialRefresh& partial, WindowReadPlan& recent);
    static void addUpClosedDays(PartialRefresh& partial, std::int64_t nowMs);
    static bool readIsCurrent(Connection& db, const PreparedRefresh& prepared);
    static void applyRefresh(Connection& db, const PreparedRefresh& prepared);
    std::int64_t now() const;
    Dependencies dependencies_;
    std::function<void()> betweenReadAndWrite_;
    std::chrono::milliseconds readSlice_{50};
};

}  // namespace tarnwick
