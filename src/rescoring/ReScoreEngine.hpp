#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "models/queries/ReScoreLanguageQueries.hpp"
#include "shared/SerialQueue.hpp"
#include "shared/Signal.hpp"
#include "shared/TaskPool.hpp"
#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {

class Connection;
class DatabaseManager;
class Preferences;

// One local day of one input source whose daily statistics are rescored.
struct DailyStatsPartition {
    std::string date;           // "yyyy-MM-dd", local
    std::string inputSourceId;  // trimmed; empty when absent

    bool operator==(const DailyStatsPartition&) const = default;
    auto operator<=>(const DailyStatsPartition&) const = default;
    // By input source, then date: every stored list.
    static bool storageOrder(const DailyStatsPartition& a, const DailyStatsPartition& b);
    // By date, then input source: the writes of one source.
    static bool applyOrder(const DailyStatsPartition& a, const DailyStatsPartition& b);
};

// The stored form: [{"date": ..., "inputSourceId": ...}, ...] in storage order.
std::string pendingPartitionsJson(std::vector<DailyStatsPartition> partitions);
// Throws CanonicalRescoreError(invalidPendingPartitionsJSON) for an unreadable list.
std::vector<DailyStatsPartition> parsePendingPartitionsJson(const std::string& json);

class CanonicalRescoreError : public std::runtime_error {
public:
    enum class Code { stage2NotComplete, lockUnavailable, lockLost, invalidPendingPartitionsJSON };
    explicit CanonicalRescoreError(Code code);
    Code code() const { return code_; }

private:
    Code code_;
};

// Re-scores stored typing when the inputs of its scoring change: the words of
// the last 48 hours after a change of the typing languages, the days of the
// last 30 without an average speed, and the canonical daily statistics after
// the historical dedupe (under a database lease, resumable after a crash).
//
// Every job runs on the engine's own serial queue, never on the GUI thread,
// in batches of short writes that are counted against shutdown; a quit stops
// a job between batches with its progress saved, and the next launch goes
// on. The observable state is published on the main thread.
class ReScoreEngine {
public:
    struct Dependencies {
        std::shared_ptr<DatabaseManager> database;  // required
        Preferences* preferences = nullptr;          // null: the standard preferences
        // The first of the languages whose dictionary accepts the whole word;
        // thread-safe. Empty: no language re-score can run.
        std::function<std::optional<LanguageCode>(const std::string& word, const std::vector<LanguageCode>&)>
            firstAcceptingLanguage;
        // Whether the spell checker can judge words now; empty: always.
        std::function<bool()> spellingAvailable;
        // Whether the lower-cased word is in the system word list or the learned words.
        std::function<bool(const std::string& lowercasedWord)> isKnownWord;
        // Whether the spell checker offers a guess within two edits of the word: what capture asks before it
        // stores a word no typing language accepts as misspelled; thread-safe. Empty: every such word is.
        std::function<bool(const std::string& word)> hasCloseGuess;
        // The stored typing languages (normalised); thread-safe.
        std::function<std::vector<LanguageCode>()> currentTypingLanguages;
        std::function<std::int64_t()> nowMs;  // empty: the wall clock
        // Runs after each input source's rows of a canonical run committed (tests end a run there).
        std::function<void(const std::string& inputSourceId)> afterSourceApplied;
        // Runs after each write of a canonical run's days committed, given their source (tests end a run there).
        std::function<void(const std::string& inputSourceId)> afterDaysApplied;
        // How long one read or write of a canonical run goes on taking up
        // further days (the day it is at finishes): a run over years holds a
        // reader or the writer about this long at a time, never for the whole
        // history, and each write saves what the run still owes.
        std::chrono::milliseconds canonicalStep{50};
        std::chrono::milliseconds completionHold{3'000};
        std::chrono::milliseconds aggregateRetryDelay{100};
    };

    struct PendingReScoreRequest {
        std::vector<LanguageCode> languages;
        std::int64_t version = 0;
        bool operator==(const PendingReScoreRequest&) const = default;
    };

    // The typing languages changed while a re-score ran.
    struct ReScoreAbort {};
    // A quit stopped the job between batches; its progress is saved.
    struct Stopped {};

    static constexpr const char* kInProgressKey = "reScoreInProgress";
    static constexpr const char* kVersionKey = "reScoreLanguageSetVersion";
    static constexpr const char* kLastTimestampKey = "reScoreLastProcessedTimestamp";
    // The normalised languages of the interrupted run: the version lives only
    // in memory, so a resume compares the list.
    static constexpr const char* kLanguagesKey = "reScoreLanguages";
    static constexpr const char* kKillSwitchKey = "cwe.disable_daily_stats_rescore";
    static constexpr std::int64_t kWordBatchSize = 100;
    static constexpr int kAggregateRetryLimit = 5;
    static constexpr std::int64_t kReScoreWindowMs = 172'800'000;

    explicit ReScoreEngine(Dependencies dependencies);
    ~ReScoreEngine();
    ReScoreEngine(const ReScoreEngine&) = delete;
    ReScoreEngine& operator=(const ReScoreEngine&) = delete;

    // The instance the program built; null before that.
    static ReScoreEngine* shared();
    static void installShared(ReScoreEngine* engine);

    // --- published on the main thread
    bool isRunning() const;
    double progress() const;
    bool didJustComplete() const;
    std::optional<PendingReScoreRequest> pendingReScoreRequest() const;
    // Fires on the main thread after a published value changed.
    Signal<> changed;

    // Re-scores the words of the last 48 hours against `languages` and
    // rebuilds their days; queues the request while a job runs. Returns at
    // once; the handle ends when this call's run (or its queuing) ended, and
    // cancelling it ends the run after its current batch. Any thread.
    TaskHandle<void> reScore(std::vector<LanguageCode> languages, std::int64_t version);
    // At launch: the canonical partitions left owed, then an interrupted
    // language re-score. Blocks until both ended; never on the main thread.
    void resumeOnLaunch();
    // Rebuilds the days of the last `days` whose daily rows lack an average
    // speed and that still have word events. Blocks; never on the main thread.
    void backfillMissingAverageWpm(std::int64_t days);
    // Rebuilds the daily statistics of the partitions (and every later day of
    // their sources). True only when the kill switch skipped it; throws the
    // run's error, or `Stopped` at a quit. Blocks; never on the main thread.
    bool canonicalRescore(std::vector<DailyStatsPartition> partitions);
    // Waits for detached work (lease releases) still running: the shutdown
    // handler calls it before the database closes.
    void awaitDetachedWork();
    std::size_t detachedWorkCount() const;

    // Whether `error` ends a job because quitting stopped it.
    static bool isStop(std::exception_ptr error);

    // --- per-day rebuild
    struct ReplayKeystroke {
        std::string key;
        std::optional<std::int64_t> keycode;
        std::uint64_t timestamp = 0;  // CLOCK_MONOTONIC nanoseconds
        bool isBackspace = false;
    };
    struct AnalyzedKeystroke {
        std::string character;
        std::int64_t keycode = -1;
        std::uint64_t timestamp = 0;
        bool wasError = false;
        bool afterErasure = false;  // a backspace came right before it
    };
    struct KeystrokeCounts {
        std::int64_t total = 0;
        std::int64_t corrections = 0;
        std::int64_t backspaces = 0;
        bool operator==(const KeystrokeCounts&) const = default;
    };
    // None for text that is not a JSON array of objects.
    static std::optional<std::vector<ReplayKeystroke>> decodeReplay(std::string_view json);
    static KeystrokeCounts countReplayKeystrokes(const std::vector<ReplayKeystroke>& keystrokes);
    static std::vector<AnalyzedKeystroke> analyzeKeystrokes(const std::vector<ReplayKeystroke>& keystrokes);
    static double flightMs(std::uint64_t from, std::uint64_t to);
    // The ceiling for a stored "user_avg_flight_ms" text: 2.5 times a positive number, else 500.
    static double flightCeilingFromSetting(const std::optional<std::string>& text);
    double loadFlightCeilingMs();
    // Replaces the day's daily_stats, key_stats_daily and letter_transitions_daily rows;
    // what its words' missing replays cannot recount stays as stored.
    static void rebuildDay(Connection& db, const std::string& date, double flightCeilingMs);
    // `rebuildDay` inside the savepoint "tarnwick_rescore_aggregate": a failure leaves the day as it was.
    static void rebuildDayInSavepoint(Connection& db, const std::string& date, double flightCeilingMs);
    // One counted write transaction per attempt; a locked or busy database is
    // tried again, at most five attempts 100 ms apart.
    void rebuildDayWithRetry(const std::string& date, double flightCeilingMs);
    // Runs `attempt` as `rebuildDayWithRetry` does; for tests.
    static void retryLockedOrBusy(const std::function<void()>& attempt, int limit, std::chrono::milliseconds delay);

    // --- canonical partition rebuild
    struct CanonicalPartitionStats {
        std::int64_t totalWords = 0, correctWords = 0, misspelledWords = 0, totalCorrections = 0;
        std::int64_t currentStreak = 0, longestStreak = 0;
        std::int64_t totalKeystrokes = 0, correctionKeystrokes = 0, backspaceCount = 0;
        std::int64_t substitutionCount = 0, transpositionCount = 0, omissionCount = 0, insertionCount = 0;
        std::int64_t anticipationCount = 0, doubledKeyCount = 0;
        std::optional<double> avgWpm;
        // False when a word had no replay to count its keystrokes from: the
        // stored row's counts then stay (see `replaceDailyStatsRow`).
        bool everyWordReplayed = true;
        // The partition's pipeline companions (`pipeline_v1_legacy` rows),
        // counted in the same walk as its words; they judge its audit.
        std::int64_t companionRows = 0;
        bool operator==(const CanonicalPartitionStats&) const = default;
    };
    using PartitionStats = std::map<DailyStatsPartition, CanonicalPartitionStats>;
    struct PartitionAudit {
        DailyStatsPartition partition;
        std::optional<double> preAvgWpm, postAvgWpm, deltaAbs, deltaPct;
        std::int64_t totalWords = 0;
        std::int64_t companionRowCount = 0;
        std::string reviewStatus;  // "auto_passed" or "blocked_delta_gate"
    };
    using PartitionAudits = std::map<DailyStatsPartition, PartitionAudit>;

    static PartitionStats computeCanonicalPartitionStats(
        Connection& db, const std::map<std::string, std::vector<DailyStatsPartition>>& partitionsBySource);
    // The streaks a source's days carry in from before their first.
    struct StreakCarry {
        std::int64_t streak = 0;
        std::int64_t longest = 0;
    };
    static StreakCarry carriedStreaks(Connection& db, const std::string& inputSourceId, const std::string& before);
    // The stats of one source's `partitions` (in apply order) from `begin` on,
    // into `into`, carrying the streaks from day to day in `carry`; stops after
    // the first day that ends past `deadline`. Returns the index it stopped at.
    static std::size_t computeSourcePartitionStats(Connection& db, const std::string& inputSourceId,
                                                   const std::vector<DailyStatsPartition>& partitions,
                                                   std::size_t begin, StreakCarry& carry,
                                                   std::chrono::steady_clock::time_point deadline,
                                                   PartitionStats& into);
    static std::int64_t carriedStreak(Connection& db, const std::string& inputSourceId,
                                      const std::optional<std::string>& before);
    static std::int64_t carriedLongestStreak(Connection& db, const std::string& inputSourceId,
                                             const std::optional<std::string>& before);
    static bool isPreviousCalendarDay(const std::string& day, const std::string& of);
    // `recountMisspelled`: the day's misspelled words are counted as the
    // flags stand at the write; otherwise as the stats' read found them.
    static void replaceDailyStatsRow(Connection& db, const DailyStatsPartition& partition,
                                     const CanonicalPartitionStats& stats, bool recountMisspelled = true);
    static void updateDailyStatsKeepingWpm(Connection& db, const DailyStatsPartition& partition,
                                           const CanonicalPartitionStats& stats, bool recountMisspelled = true);

    // --- canonical rescore steps
    static void requireStage2Complete(Connection& db);
    static std::vector<DailyStatsPartition> fetchPassivePartitions(Connection& db);
    static std::vector<DailyStatsPartition> expandCanonicalPartitions(
        Connection& db, const std::map<std::string, std::string>& earliestDateBySource);
    static PartitionAudits buildPartitionAudits(Connection& db, const PartitionStats& stats);
    static PartitionAudit buildPartitionAudit(Connection& db, const DailyStatsPartition& partition,
                                              const CanonicalPartitionStats& recomputed);
    static void applyRunDeltaGate(PartitionAudits& audits);
    // `recountedSinceRead(day)` tells whether the day's misspelled words may
    // have changed since the stats were read (a spelling repair recounted it
    // meanwhile): only then are they counted again. Without it, always.
    static void applyCanonicalPartitions(Connection& db, const std::vector<DailyStatsPartition>& partitions,
                                         const PartitionStats& stats, const PartitionAudits& audits,
                                         std::int64_t repairVersion, std::int64_t nowMs,
                                         const std::function<bool(const std::string&)>& recountedSinceRead = {});
    static void upsertRescoreAudit(Connection& db, const PartitionAudit& audit, std::int64_t repairVersion,
                                   std::int64_t nowMs);
    // The partitions an in-flight state row still owes; marks an unreadable
    // list for review and throws invalidPendingPartitionsJSON.
    static std::vector<DailyStatsPartition> loadPendingCanonicalPartitions(DatabaseManager& database,
                                                                           std::int64_t repairVersion,
                                                                           std::int64_t nowMs);
    // Trimmed of blanks and line breaks; blank is the empty string.
    static std::string trimmedSource(std::string_view text);

    static constexpr const char* kCanonicalRescoreLockName = "daily_stats_canonical_rescore";
    static constexpr std::int64_t kCanonicalRescoreRepairVersion = 1;
    static constexpr std::int64_t kLeaseStaleAfterMs = 60'000;

    struct RescoreLockLease {
        std::string owner;  // upper-case UUID text, new for every run
        std::int64_t generation = 0;
        bool operator==(const RescoreLockLease&) const = default;
    };
    struct PendingCanonicalRescoreState {
        std::string state;
        std::optional<std::string> lockOwner;
        std::optional<std::int64_t> lockGeneration;
        std::optional<std::string> activeInputSourceId;
        std::optional<std::string> earliestAffectedDate;
        std::optional<std::string> pendingPartitionsJSON;
        bool operator==(const PendingCanonicalRescoreState&) const = default;
    };

    // Takes the lease when it is free or its heartbeat is older than 60 s;
    // throws lockUnavailable while another holder is live. `leftByEndedRun`
    // says the row can only be a run's that has ended (this process holds
    // none yet): it is taken over whatever its heartbeat says.
    static RescoreLockLease acquireRescoreLock(Connection& db, const std::string& lockName, const std::string& owner,
                                               std::int64_t nowMs, bool leftByEndedRun = false);
    // Throws lockLost unless this lease still holds the row.
    static void heartbeatRescoreLock(Connection& db, const std::string& lockName, const RescoreLockLease& lease,
                                     std::int64_t nowMs);
    // Runs `body` only while the lease holds, before and after it; throws lockLost otherwise.
    static void withVerifiedRescoreLease(Connection& db, const std::string& lockName, const RescoreLockLease& lease,
                                         const std::function<void(Connection&)>& body);
    static void deleteRescoreLock(Connection& db, const std::string& lockName, const RescoreLockLease& lease);

    // Replaces the state row. With a guard (the lease, else the stored owner
    // and generation) the write is dropped, with a warning, once that
    // holding has ended.
    struct StateWrite {
        std::string state;
        std::optional<std::string> lockOwner;
        std::optional<std::int64_t> lockGeneration;
        std::optional<RescoreLockLease> guardLease;
        std::string lockName = kCanonicalRescoreLockName;
        std::int64_t repairVersion = kCanonicalRescoreRepairVersion;
        std::optional<std::string> activeInputSourceId;
        std::optional<std::string> earliestAffectedDate;
        std::optional<std::string> pendingPartitionsJSON;
    };
    static void writeRescoreState(Connection& db, const StateWrite& write, std::int64_t nowMs);
    // The state row while a run is in flight; none otherwise.
    static std::optional<PendingCanonicalRescoreState> readPendingCanonicalRescoreState(Connection& db,
                                                                                         std::int64_t repairVersion);
    static void markRescoreRequiresReview(Connection& db, std::int64_t repairVersion,
                                          std::optional<std::int64_t> lockGeneration,
                                          const std::optional<std::string>& lockOwner, std::int64_t nowMs);

private:
    struct State {
        bool isRunning = false;
        double progress = 0;
        bool didJustComplete = false;
        std::optional<PendingReScoreRequest> pending;
        bool operator==(const State&) const = default;
    };
    using WordRow = re_score_language_queries::StoredWord;
    using WordUpdate = re_score_language_queries::WordScoring;

    std::int64_t now() const;
    Preferences& preferences() const;
    std::stop_token quitToken() const;
    void publish();
    void startRun(PendingReScoreRequest request, std::shared_ptr<std::promise<void>> done, std::stop_token cancel);
    void runReScore(const PendingReScoreRequest& request, std::stop_token cancel);
    std::optional<WordUpdate> decide(const WordRow& row, const std::vector<LanguageCode>& languages) const;
    void rebuildAggregates(std::int64_t since, std::int64_t version, std::stop_token cancel);
    void checkVersion(std::int64_t version) const;
    void enqueuePendingRequest(std::vector<LanguageCode> languages, std::int64_t version);
    std::optional<PendingReScoreRequest> takePendingRequest(std::optional<std::int64_t> finishedVersion);
    void finishReScore(bool completed, std::optional<std::int64_t> version);
    void finishBackfill();
    void holdCompletion();
    void runCanonicalRescore(const std::set<DailyStatsPartition>& partitions);
    // A canonical run's reads and writes, each about `canonicalStep` long; the
    // lease's heartbeat is kept up between them.
    PartitionStats computeCanonicalStatsInSteps(const std::map<std::string, std::vector<DailyStatsPartition>>& grouped,
                                                const RescoreLockLease& lease);
    PartitionAudits buildCanonicalAuditsInSteps(const PartitionStats& stats, const RescoreLockLease& lease);
    void keepLeaseAlive(const RescoreLockLease& lease);
    void writeState(const StateWrite& write);
    void releaseRescoreLease(const RescoreLockLease& lease);
    void spawnDetachedWork(std::function<void()> work);

    Dependencies deps_;
    SerialQueue queue_{"Tarnwick.ReScoreEngine"};

    mutable std::mutex mutex_;  // the fields below
    State state_;
    std::vector<LanguageCode> latestLanguages_;
    std::int64_t latestVersion_ = 0;
    bool canonicalRunning_ = false;
    std::set<DailyStatsPartition> pendingCanonical_;
    std::set<DailyStatsPartition> canonicalOwed_;  // what the running canonical run still owes
    std::map<std::uint64_t, TaskHandle<void>> detachedWork_;
    std::uint64_t nextDetachedId_ = 0;
    std::jthread completionTimer_;
    std::chrono::steady_clock::time_point leaseBeatAt_;  // the canonical run's last heartbeat (its queue only)
    // No canonical run of this engine has taken the lease yet (its queue only).
    bool firstLeaseOfProcess_ = true;

    std::atomic<bool> closing_{false};  // no job starts once destruction began
    State published_;  // main thread
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace tarnwick
