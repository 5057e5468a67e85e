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

#include "models/DatabaseManager.hpp"
#include "models/queries/ProblemWordQueries.hpp"
#include "models/queries/WordHistoryQueries.hpp"
#include "models/records/DrillRecords.hpp"
#include "shared/RefreshEngine.hpp"
#include "shared/RefreshTurns.hpp"
#include "shared/Signal.hpp"
#include "shared/TabRefresh.hpp"

namespace tarnwick {

class MainThreadExecutor;

// The store behind the Words tab: for the keyboard layout in use it holds the
// ranked problem words, the newest drill attribution per drilled pattern and
// the trend signals of the first 15 words. A refresh publishes the words first
// and the two enrichments after them, so the list shows before the slower
// reads finish. Main thread only; create it with `create`.
class ProblemWordsStore : public std::enable_shared_from_this<ProblemWordsStore> {
public:
    using RefreshReason = TabRefreshReason;  // initial, foreground, dbChange, manual

    using ProblemWord = problem_word_queries::ProblemWord;
    using TrendSignals = std::map<std::string, word_history_queries::WordTrendSignal>;
    // The loaders run on a worker thread and may block on the database; `db`
    // may be null when the store was made without one.
    using ActiveWordsLoader = std::function<std::vector<ProblemWord>(DatabaseManager* db, const std::string& layoutID)>;
    using AttributionsLoader =
        std::function<std::vector<DrillAttribution>(DatabaseManager* db, const std::string& layoutID)>;
    using TrendSignalsLoader = std::function<TrendSignals(DatabaseManager* db, const std::vector<std::string>& words,
                                                          const std::string& layoutID)>;
    // Waits `ns` nanoseconds (or until `stop`) without blocking the main
    // thread, then calls `done` on the main thread.
    using Sleep = std::function<void(std::uint64_t ns, std::stop_token stop, std::function<void()> done)>;

    struct Dependencies {
        std::function<DatabaseManager*()> database;  // none or null: no observation
        ActiveWordsLoader activeWordsLoader;          // none: `problem_word_queries::fetchProblemWords`
        AttributionsLoader attributionsLoader;        // none: `fetchDrillAttributions`
        TrendSignalsLoader trendSignalsLoader;        // none: `word_history_queries::fetchWordTrendSignals`
        std::function<std::string()> currentLayoutID;  // required
        // Runs one job off the main thread; none: the shared task pool, user-initiated.
        std::function<void(std::function<void()>)> runInBackground;
        RefreshTurns* refreshTurns = nullptr;  // none: the refreshes after commits need no turn
        Sleep sleep;                    // none: a sleeping helper thread
        std::function<double()> now;    // seconds on a steady scale; none: the monotonic clock
        MainThreadExecutor* mainThread = nullptr;  // none: the process-wide executor
        // While true, refreshes after database changes are spaced further apart; none: never.
        std::function<bool()> historyFillsRunning;
    };

    static std::shared_ptr<ProblemWordsStore> create(Dependencies dependencies);
    ~ProblemWordsStore();
    ProblemWordsStore(const ProblemWordsStore&) = delete;
    ProblemWordsStore& operator=(const ProblemWordsStore&) = delete;

    // The newest attribution of each drilled pattern of the layout, in one read.
    static std::vector<DrillAttribution> fetchDrillAttributions(DatabaseManager& db, const std::string& inputSourceId);

    // Starts the observation and, until a snapshot is loaded, the initial refresh. No-op while started.
    void start();
    // Ends the observation and the refresh queue; published data stays. No-op while stopped.
    void stop();
    // Applies the layout check and the reason's throttle, then queues; returns at once.
    void requestRefresh(RefreshReason reason);
    // A change refresh put off by the fills' longer spacing follows at the
    // usual spacing instead.
    void historyFillsEnded();

    const std::vector<ProblemWord>& words() const { return words_; }
    const std::vector<DrillAttribution>& attributions() const { return attributions_; }
    const TrendSignals& trendSignals() const { return trendSignals_; }
    bool isRefreshing() const { return isRefreshing_; }
    bool hasLoaded() const { return hasLoaded_; }
    const std::optional<std::string>& lastErrorMessage() const { return lastErrorMessage_; }
    const std::optional<std::string>& activeLayoutID() const { return activeLayoutID_; }
    bool hasStarted() const { return hasStarted_; }
    bool isStopped() const { return isStopped_; }
    bool hasLoadedSnapshot() const { return hasLoadedSnapshot_; }
    std::uint64_t activeRefreshGeneration() const { return activeRefreshGeneration_; }
    std::optional<double> lastRefreshAt() const { return lastRefreshAt_; }
    bool hasTrailingDbRefresh() const { return trailingDbRefresh_ != nullptr; }
    // The queue, for tests that look at the waiting request.
    const RefreshEngine<RefreshReason>* refreshEngine() const { return refreshEngine_.get(); }

    // Emitted after any published field changed.
    Signal<> changed;

    static constexpr double minForegroundRefreshInterval = 1.5;  // seconds
    static constexpr double minDbRefreshInterval = 0.7;          // seconds
    // The one-time fills rewrite the history's words for minutes, and each
    // refresh reads the month's words again.
    static constexpr double minDbRefreshIntervalDuringFills = 30.0;  // seconds
    static constexpr double slowRefreshThresholdMs = 300;
    static constexpr std::size_t enrichedWordCount = 15;
    static constexpr const char* kObservationID = "problem_words.refresh";
    static constexpr double kObservationInterval = 0.8;  // seconds

    // Newer generation, the stronger reason (the older one on a tie), earlier enqueue time.
    static RefreshWorkItem<RefreshReason> merge(const RefreshWorkItem<RefreshReason>& older,
                                                const RefreshWorkItem<RefreshReason>& newer);

private:
    struct Run;

    explicit ProblemWordsStore(Dependencies dependencies);
    RefreshEngine<RefreshReason>& engine();
    DatabaseManager* database();
    void followLayout();
    double dbRefreshInterval() const;
    void enqueue(RefreshReason reason);
    void scheduleTrailingDbRefresh(double delaySeconds);
    void performRefresh(const RefreshWorkItem<RefreshReason>& item, std::stop_token stop, std::function<void()> done);
    void wordsLoaded(const std::shared_ptr<Run>& run, std::vector<ProblemWord> words, std::exception_ptr error);
    void enrichmentLoaded(const std::shared_ptr<Run>& run);
    bool isStale(const Run& run) const;
    void endRun(const std::shared_ptr<Run>& run);
    void setRefreshing(bool refreshing);

    Dependencies dependencies_;
    MainThreadExecutor& mainThread_;
    std::vector<ProblemWord> words_;
    std::vector<DrillAttribution> attributions_;
    TrendSignals trendSignals_;
    bool isRefreshing_ = false;
    bool hasLoaded_ = false;
    std::optional<std::string> lastErrorMessage_;
    std::optional<std::string> activeLayoutID_;
    bool hasStarted_ = false;
    bool isStopped_ = false;
    DatabaseManager* db_ = nullptr;
    ObservationHandle observationTask_;
    bool hasLoadedSnapshot_ = false;
    std::uint64_t activeRefreshGeneration_ = 0;
    std::optional<double> lastRefreshAt_;  // `now()` of the last complete publish
    std::unique_ptr<RefreshEngine<RefreshReason>> refreshEngine_;
    std::shared_ptr<std::stop_source> trailingDbRefresh_;  // the one waiting end-of-window dbChange
};

}  // namespace tarnwick
