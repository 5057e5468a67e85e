#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/KeyboardModel.hpp"
#include "models/DatabaseManager.hpp"
#include "shared/RefreshEngine.hpp"
#include "shared/TabRefresh.hpp"
#include "shared/RefreshTurns.hpp"
#include "shared/Signal.hpp"
#include "vocabulary/KeyDiagnosisReason.hpp"

namespace tarnwick {

class MainThreadExecutor;

// The store behind the Keyboard tab: for the keyboard layout in use it keeps
// the key statistics rows and the heat-map numbers of both layers built from
// them, and the per-key diagnosis reasons. Refreshes pass the reason's gate and a one-slot coalescing queue, load
// off the main thread and publish on it. The last rows of each layout are kept
// in the encrypted database so a fresh start shows them before its first query.
// Main thread only; create it with `create` (posted work holds it weakly).
class KeyboardStore : public std::enable_shared_from_this<KeyboardStore> {
public:
    using RefreshReason = TabRefreshReason;  // initial, foreground, dbChange, manual, masteryRecompute

    struct RefreshRequest {
        RefreshReason reason = RefreshReason::initial;
        bool operator==(const RefreshRequest&) const = default;
    };
    using WorkItem = RefreshWorkItem<RefreshRequest>;

    // Loads the rows of one input source on a worker thread; may throw.
    using StatsLoader = std::function<std::vector<KeyStat>(DatabaseManager* db, const std::string& layoutID,
                                                           RefreshReason reason, std::stop_token stop)>;
    // The startup cache: reads a layout's record text (worker thread) and writes it.
    using CacheReader = std::function<std::optional<std::string>(DatabaseManager* db, const std::string& layoutID)>;
    using CacheWriter = std::function<void(DatabaseManager* db, const std::string& layoutID, const std::string& json)>;
    // The per-key reasons of one input source (worker thread); failures give an empty map.
    using DiagnosisLoader =
        std::function<KeyDiagnosisEngine::KeyReasons(DatabaseManager* db, const std::string& layoutID)>;

    struct Dependencies {
        std::function<DatabaseManager*()> database;   // none or null: no observation, loads find nothing
        StatsLoader statsLoader;                      // none: `loadStats`
        CacheReader readCache;                        // none: the settings row of the layout
        CacheWriter writeCache;                       // none: saves the settings row off the main thread
        DiagnosisLoader diagnosisLoader;              // none: no reasons
        DiagnosisLoader hoverDiagnosisLoader;         // none: `diagnosisLoader`
        std::function<std::string()> currentLayoutID;  // required: the input source in use
        std::function<bool()> isISO;                   // none: ANSI
        KeyLabelFunction keyLabel;                     // none: no labels
        // Asks the learner model to recompute when due (worker thread); none: skipped.
        std::function<void(DatabaseManager* db)> recomputeMasteryIfDue;
        std::function<void(std::function<void()>)> runInBackground;  // none: the shared task pool
        RefreshTurns* refreshTurns = nullptr;  // none: the refreshes after commits need no turn
        // Waits `seconds` (or until `stop`) off the main thread, then calls `done` on it.
        std::function<void(double seconds, std::stop_token stop, std::function<void()> done)> sleep;
        std::function<double()> now;        // steady seconds; none: the monotonic clock
        std::function<std::int64_t()> wallClockMs;  // ms since 1970; none: the system clock
        MainThreadExecutor* mainThread = nullptr;
        // While true, refreshes after database changes are spaced further apart; none: never.
        std::function<bool()> historyFillsRunning;
    };

    static std::shared_ptr<KeyboardStore> create(Dependencies dependencies);
    ~KeyboardStore();
    KeyboardStore(const KeyboardStore&) = delete;
    KeyboardStore& operator=(const KeyboardStore&) = delete;

    void start();
    void stop();
    void requestRefresh(RefreshReason reason);
    // A change refresh put off by the fills' longer spacing follows at the
    // usual spacing instead.
    void historyFillsEnded();
    // The input source changed: drops another layout's numbers and relabels.
    void relabelForCurrentLayout();
    // Reloads the reasons for a hover over a key's accuracy; `done` runs on
    // the main thread once `diagnosisResults` holds them.
    void loadHoverDiagnosis(std::function<void()> done = {});

    const KeyDataMap& baseKeyData() const { return baseKeyData_; }
    const KeyDataMap& shiftKeyData() const { return shiftKeyData_; }
    const std::vector<KeyStat>& cachedStats() const { return cachedStats_; }
    const KeyDiagnosisEngine::KeyReasons& diagnosisResults() const { return diagnosisResults_; }
    // The reasons of one character (a lower-case letter); empty when none.
    std::vector<KeyDiagnosisEngine::KeyReason> reasonsFor(const std::string& character) const;
    bool isRefreshing() const { return isRefreshing_; }
    const std::optional<std::string>& lastErrorMessage() const { return lastErrorMessage_; }
    const std::optional<std::string>& activeLayoutID() const { return activeLayoutID_; }
    bool hasStarted() const { return hasStarted_; }
    bool isStopped() const { return isStopped_; }
    bool hasLoadedSnapshot() const { return hasLoadedSnapshot_; }
    std::optional<double> lastRefreshAt() const { return lastRefreshAt_; }
    bool hasTrailingDbRefresh() const { return trailingDbRefresh_ != nullptr; }

    Signal<> changed;

    static constexpr double minForegroundRefreshInterval = 1.5;  // seconds
    static constexpr double minDbRefreshInterval = 0.7;          // seconds
    // The one-time fills rewrite the history's words for minutes, and a
    // refresh then reads the keys' error kinds again.
    static constexpr double minDbRefreshIntervalDuringFills = 30.0;  // seconds
    static constexpr double slowRefreshThresholdMs = 350;
    static constexpr const char* kObservationID = "keyboard.refresh";
    static constexpr double kObservationInterval = 0.8;  // seconds
    static constexpr const char* kStartupCacheKeyPrefix = "keyboard_startup_snapshot_cache_v1_";
    static constexpr std::int64_t kStartupCacheMaxAgeMs = 1'209'600'000;  // 14 days, inclusive

    static std::vector<KeyStat> loadStats(DatabaseManager* db, const std::string& layoutID, RefreshReason reason,
                                          std::stop_token stop);
    // Sum of MAX(rowid) of the four tables the heat map and the key details read.
    static std::int64_t changeFingerprint(Connection& db);
    static WorkItem merge(const WorkItem& existing, const WorkItem& incoming);

    // The startup cache record: {"stats": [...], "cachedAtMs": ..., "schemaVersion": 1}.
    static std::string encodeStartupCache(const std::vector<KeyStat>& stats, std::int64_t nowMs);
    // The rows of a record that is well-formed, of version 1 and at most 14
    // days old (a future stamp passes); none otherwise.
    static std::optional<std::vector<KeyStat>> decodeStartupCache(const std::string& json, std::int64_t nowMs);

private:
    explicit KeyboardStore(Dependencies dependencies);
    RefreshEngine<RefreshRequest>& engine();
    DatabaseManager* database();
    // Drops another layout's numbers at once; true when the layout changed.
    void followLayout();
    void enqueue(RefreshReason reason);
    void scheduleTrailingDbRefresh(double delaySeconds);
    void runRefresh(const WorkItem& item, std::stop_token stop, std::function<void()> done);
    void publishStats(std::vector<KeyStat> rows, const std::string& layoutID);
    void runDiagnosisPhase(RefreshReason reason, const std::string& layoutID, std::stop_token stop, double startedAt,
                           double queryMs, std::function<void()> done);
    void readStartupCache(const std::string& layoutID);
    void setRefreshing(bool refreshing);

    Dependencies dependencies_;
    MainThreadExecutor& mainThread_;
    KeyDataMap baseKeyData_;
    KeyDataMap shiftKeyData_;
    std::vector<KeyStat> cachedStats_;
    KeyDiagnosisEngine::KeyReasons diagnosisResults_;
    bool isRefreshing_ = false;
    std::optional<std::string> lastErrorMessage_;
    std::optional<std::string> activeLayoutID_;
    bool hasStarted_ = false;
    bool isStopped_ = false;
    DatabaseManager* db_ = nullptr;
    ObservationHandle observationTask_;
    std::unique_ptr<RefreshEngine<RefreshRequest>> refreshEngine_;
    bool hasLoadedSnapshot_ = false;
    std::optional<double> lastRefreshAt_;
    std::shared_ptr<std::stop_source> trailingDbRefresh_;
    std::uint64_t cacheReadGeneration_ = 0;  // a start's cache read publishes only while current
};

}  // namespace tarnwick
