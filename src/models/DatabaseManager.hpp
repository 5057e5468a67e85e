#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/KeychainStore.hpp"
#include "models/MisspellingRecounts.hpp"
#include "models/ObservationSpec.hpp"
#include "models/db/DatabaseMigrator.hpp"
#include "models/db/DatabasePool.hpp"
#include "models/queries/BurstPeakSummary.hpp"
#include "models/queries/MistypeEvidenceTypes.hpp"
#include "models/queries/ProblemWordsCache.hpp"
#include "platform/SecretStore.hpp"
#include "shared/CancellationError.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/SerialQueue.hpp"

namespace tarnwick {

class ConcurrentQueue;
class InstalledApplications;
class MainThreadExecutor;
class NotificationCenter;
class Preferences;

// The one owner of the encrypted database. Every read and write of the program
// goes through it: its gates hand out the pool only while it is running, it
// counts asynchronous operations so that shutdown closes nothing under them,
// schedules reads by intent on its own read queues, runs the observations that
// keep stores up to date, and exports and imports the whole database.
//
// Its state lives behind one mutex (the manager's "actor"); the long entry
// points (open, export, import) hold it from start to end, so no gate succeeds
// in the middle of one. All entry points block: never call them on the GUI
// thread. `lifecycleState()` is the one call that never waits.
class DatabaseManager : public std::enable_shared_from_this<DatabaseManager> {
public:
    enum class LifecycleState { running, shuttingDown, closed };
    static std::string_view rawValue(LifecycleState state);

    // --- what the feature subsystems plug in

    // Reads the mistype pairs of `targets`; stops with `CancellationError` when asked.
    using MistypeEvidenceQuery = std::function<mistype_evidence_queries::MistypePairsByTarget(
        DatabaseManager& manager, const std::string& inputSourceID,
        const std::vector<mistype_evidence_queries::MistypeEvidenceTarget>& targets,
        const mistype_evidence_queries::MistypeEvidenceRevision& revision, std::stop_token stop)>;
    // The burst-peak summary between two day keys, inclusive.
    using BurstPeakSummaryQuery = std::function<std::optional<peak_wpm_queries::BurstPeakSummary>(
        Connection& reader, const std::string& startDayKey, const std::string& endDayKey,
        const std::optional<std::string>& inputSourceID)>;
    // The current typing language's word set; null while it is not loaded.
    using CurrentWordSetQuery = std::function<std::shared_ptr<const std::unordered_set<std::string>>()>;

    struct Dependencies {
        std::shared_ptr<SecretStore> secretStore;  // required
        std::filesystem::path databasePath;        // empty: `databaseFilePath()`
        // Registers the schema migrations in order; by default only the
        // install-identity table.
        std::function<void(DatabaseMigrator&)> registerMigrations;
        // Applies the registered migrations to the open pool; by default the
        // migrator's own run.
        std::function<void(DatabasePool&, const DatabaseMigrator&)> applyMigrations;
        Preferences* preferences = nullptr;                            // null: `Preferences::standard()`
        std::shared_ptr<InstalledApplications> installedApplications;  // null: no password managers are found
        std::function<void()> runAutoBackup;                           // started after each open, at utility priority
        MainThreadExecutor* mainThread = nullptr;                      // null: `MainThreadExecutor::current()`
        NotificationCenter* notifications = nullptr;                   // null: `NotificationCenter::standard()`
        MistypeEvidenceQuery loadMistypeEvidence;     // empty: the kept words, else the words read
        BurstPeakSummaryQuery fetchBurstPeakSummary;  // empty: `peak_wpm_queries::fetchBurstPeakSummary`
        CurrentWordSetQuery currentWordSet;           // empty: no word set, so no word is a real word
    };

    // --- counted pool

    // One counted asynchronous operation: holds the pool and ends the count
    // when destroyed, on success and on failure alike.
    class CountedPool {
    public:
        CountedPool(std::shared_ptr<DatabaseManager> manager, std::shared_ptr<DatabasePool> pool)
            : manager_(std::move(manager)), pool_(std::move(pool)) {}
        ~CountedPool();
        CountedPool(CountedPool&& other) noexcept = default;
        CountedPool& operator=(CountedPool&&) = delete;
        CountedPool(const CountedPool&) = delete;
        CountedPool& operator=(const CountedPool&) = delete;

        DatabasePool& pool() const { return *pool_; }
        const std::shared_ptr<DatabasePool>& sharedPool() const { return pool_; }

    private:
        std::shared_ptr<DatabaseManager> manager_;
        std::shared_ptr<DatabasePool> pool_;
    };

    // --- creation

    static std::shared_ptr<DatabaseManager> create(Dependencies dependencies);
    // The dependencies of the process-wide manager; call once, before `shared()`.
    static void configureShared(Dependencies dependencies);
    // The process-wide manager, created on first use. Throws `std::logic_error`
    // before `configureShared`.
    static DatabaseManager& shared();
    // The process-wide manager, created on first use; none before
    // `configureShared` (a view shown without a database, as in view tests).
    static DatabaseManager* sharedIfConfigured();
    ~DatabaseManager();
    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    // --- files

    static constexpr const char* kDatabaseFileName = "tarnwick.sqlite";
    static constexpr std::int64_t kInMemoryLimitBytes = 268435456;  // 256 MiB
    static constexpr std::int64_t kWalMaintenanceThresholdBytes = 8388608;
    static constexpr std::int64_t kMaintenanceCadenceMs = 86400000;
    // How long a shutdown waits for the pool's last users before it gives up
    // closing it (the next open then scans the file).
    static constexpr std::chrono::milliseconds kCloseWait{2000};
    static constexpr const char* kMaintenanceDefaultsKey = "Tarnwick.Database.lastMaintenanceAtMs";
    static constexpr const char* kAutoExcludedPasswordManagersKey = "autoExcludedPasswordManagers";

    // "tarnwick.sqlite" in the data folder (a "tarnwick" folder in the
    // temporary folder when there is none). The folder is not created here.
    static std::filesystem::path databaseFilePath();
    // The sizes of the file and its "-wal" and "-shm" files; missing ones count 0.
    static std::int64_t databaseFilesTotalSize(const std::filesystem::path& path);
    const std::filesystem::path& databasePath() const { return databasePath_; }

    // --- lifecycle

    LifecycleState lifecycleState() const { return publishedState_.load(); }

    // Opens, keys, validates and migrates the database, then publishes the
    // pool and runs the post-open setup. With `allowUnreadableReset` (start-up
    // only) a file the stored key cannot open is set aside, with its key kept,
    // and a new database begins. Throws `CWEQuarantineError`,
    // `DatabaseInstallIdentityError`, "Database is shutting down." or any
    // other error of the open; the manager then stays closed.
    void openDatabase(bool allowUnreadableReset);

    // Refuses new access, ends the observations, waits for the counted
    // operations, closes the pool. Never throws; a second caller only waits
    // for the drain.
    void shutdown();
    // `shutdown` on a thread of its own, waiting at most `bound` for it (the
    // application's quit path). Returns whether it finished in time.
    bool shutdownWithin(std::chrono::milliseconds bound);

    // Requested when shutdown begins: background jobs that walk the history
    // check it between batches and stop, their progress saved. A read or
    // write still running then is interrupted (SQLITE_INTERRUPT).
    std::stop_token backgroundStopToken() const;
    // The spelling repairs' recounts of past days, for the jobs that write
    // the days' misspelled counts from reads made earlier.
    MisspellingRecounts& misspellingRecounts() { return misspellingRecounts_; }
    // Asks the background jobs to stop at their next batch without closing
    // anything: the first step of quitting, so the words capture still
    // drains do not queue for the writer behind a job's batches.
    void stopBackgroundJobs();
    // Whether `error` is how a database operation ends when quitting stops it
    // (interrupted, or refused by a manager that is shutting down or closed):
    // a stop, not a failure.
    static bool isQuitStop(std::exception_ptr error);
    // Logs the one line of a background job that quitting stopped.
    static void logBackgroundJobStopped();

    // --- gates: the pool while running, the unavailable-database error otherwise

    std::shared_ptr<DatabasePool> requireReader();
    std::shared_ptr<DatabasePool> requireWriter();
    CountedPool beginAsyncOperation();
    void endAsyncOperation();
    // Returns once no counted operation is running.
    void waitForAsyncOperationsToDrain();
    std::int64_t activeAsyncOperationCount() const;

    // Runs `operation(pool)` as one counted operation. Inside it,
    // `currentOperationPool()` is that pool on this thread, so nested database
    // code reads through it directly.
    template <typename F>
    auto withCountedPool(F&& operation) -> std::invoke_result_t<F&, DatabasePool&> {
        CountedPool counted = beginAsyncOperation();
        OperationPoolScope scope(counted.pool());
        return operation(counted.pool());
    }
    static DatabasePool* currentOperationPool();

    // The state named by an unavailable-database error; none for any other error.
    static std::optional<LifecycleState> parseUnavailableState(const std::exception& error);
    static std::optional<LifecycleState> parseUnavailableState(std::exception_ptr error);
    static DatabaseError unavailableError(LifecycleState state);

    // --- scheduled reads

    // Runs `operation(reader)` on the intent's read queue and returns its value
    // or rethrows its error; counted against shutdown for its whole life,
    // timed, and reported under `label` when slower than the intent's budget.
    // Inside it, `currentOperationPool()` is the reader's pool. Blocks the
    // caller; never call it from inside a read of this manager (use
    // `currentOperationPool()` there).
    template <typename F>
    auto scheduledRead(AppLogName label, F&& operation, DatabaseQueryIntent intent = currentDatabaseQueryIntent())
        -> std::invoke_result_t<F&, Connection&> {
        using R = std::invoke_result_t<F&, Connection&>;
        CountedPool counted = beginAsyncOperation();
        const ScheduledRead read = scheduleRead(label, intent);
        auto promise = std::make_shared<std::promise<R>>();
        auto result = promise->get_future();
        launchScheduledRead(read, [pool = counted.sharedPool(), &operation, promise, read] {
            runScheduledRead<R>(*pool, operation, read, *promise);
        });
        return result.get();  // `counted` ends the operation before the caller sees the outcome
    }

    // `scheduledRead` without waiting: queues `operation(reader)` and returns
    // its future. When `stop` is requested before the read starts, the future
    // ends with `CancellationError` and the database is not touched; an
    // unavailable database ends it with the unavailable error.
    template <typename F>
    auto startScheduledRead(AppLogName label, F operation, std::stop_token stop,
                            DatabaseQueryIntent intent = currentDatabaseQueryIntent())
        -> std::future<std::invoke_result_t<F&, Connection&>> {
        using R = std::invoke_result_t<F&, Connection&>;
        auto promise = std::make_shared<std::promise<R>>();
        auto result = promise->get_future();
        std::shared_ptr<CountedPool> counted;
        try {
            counted = std::make_shared<CountedPool>(beginAsyncOperation());
        } catch (...) {
            promise->set_exception(std::current_exception());
            return result;
        }
        const ScheduledRead read = scheduleRead(label, intent);
        auto shared = std::make_shared<F>(std::move(operation));
        launchScheduledRead(read, [counted, shared, promise, stop, read]() mutable {
            if (stop.stop_requested()) {
                promise->set_exception(std::make_exception_ptr(CancellationError()));
            } else {
                runScheduledRead<R>(counted->pool(), *shared, read, *promise);
            }
            counted.reset();
        });
        return result;
    }

    // The burst-peak query of the dependencies (by default
    // `peak_wpm_queries::fetchBurstPeakSummary`), which
    // `peak_wpm_queries::fetchBurstPeakSummaries` runs.
    const BurstPeakSummaryQuery& burstPeakSummaryQuery() const { return dependencies_.fetchBurstPeakSummary; }

    // --- observations

    // Starts an observation task: it waits while the database is not running,
    // delivers the fetched value at the start and after each relevant commit
    // (no more often than its throttle), retries after errors with a growing
    // back-off, and ends when the handle is cancelled or the manager shuts
    // down. `onValue` runs on the observation's own thread, one value at a
    // time. A start during shutdown returns a finished handle.
    template <typename Value>
    ObservationHandle startObservation(ObservationSpec<Value> spec, std::function<void(Value)> onValue) {
        auto state = std::make_shared<ObservationHandle::State>();
        ObservationHandle handle(state);
        const auto id = registerObservation(handle);
        if (!id) {
            state->finished.set_value();
            return handle;
        }
        std::thread([weak = weak_from_this(), spec = std::move(spec), onValue = std::move(onValue), id = *id,
                     state]() mutable {
            runObservationLoop<Value>(weak, spec, onValue, id, state);
        }).detach();
        return handle;
    }
    // Cancels every observation task and waits for each to end.
    void cancelAllObservations();
    std::size_t observationCount() const;

    // --- mistype evidence

    // The pairs of `targets` (sorted) at `revision`: from the cache, from the
    // same load running on another thread, or from a load of its own
    // (`Dependencies::loadMistypeEvidence`), whose result the cache keeps.
    mistype_evidence_queries::MistypePairsByTarget loadMistypeEvidence(
        const std::string& inputSourceID, const std::vector<mistype_evidence_queries::MistypeEvidenceTarget>& targets,
        const mistype_evidence_queries::MistypeEvidenceRevision& revision);
    // Cancels running loads and empties the cache; a load started before this
    // never stores its result.
    void cancelMistypeEvidenceLoads();
    std::size_t mistypeEvidenceCacheSize() const;

    // --- plaintext export and import

    // The whole database as an unencrypted SQLite image.
    std::vector<std::uint8_t> exportPlaintextDatabaseBytes();
    // The same image at any size, handed to `sink` in order, a chunk at a
    // time: it passes through a sealed scratch file beside the database
    // (see `SealedScratchFile`), so memory stays bounded and no plaintext
    // reaches the disk. The writer is held only while the image is made.
    void exportPlaintextDatabase(const std::function<void(std::span<const std::uint8_t>)>& sink);
    // Checks `bytes` (an unencrypted image) against this program's schema,
    // encrypts it beside the live database, swaps it in and reopens; puts the
    // previous database back when anything after the swap fails. A refused
    // file leaves the live database running and untouched. `beforeSwap` runs
    // with the pool closed, just before the files are swapped, with the
    // database path (for a copy of the files at rest); when it throws, the
    // current database reopens and the error is rethrown.
    void importDatabaseBytes(const std::vector<std::uint8_t>& bytes,
                             const std::function<void(const std::filesystem::path&)>& beforeSwap = {});
    // Whether an image still needs `PRAGMA integrity_check`. A sealed image is
    // opened immutable, so a check its caller ran on the same file holds.
    enum class ImageIntegrity { toCheck, alreadyChecked };
    // The same from an image in a sealed scratch file (`SealedScratchFile`),
    // at any size; the file is only read. The image is a passphrase-checked
    // export the user chose, made by this installation or by another (before a
    // reset, on another computer): its installation identity is dropped, and
    // the reopen gives it this installation's own.
    void importDatabaseImage(const std::filesystem::path& sealedImage, ImageIntegrity integrity,
                             const std::function<void(const std::filesystem::path&)>& beforeSwap = {});
    // Removes what an export or import killed on the way left beside the
    // database: sealed images (`SealedScratchFile` names of "export" and
    // "import") and the encrypted copy an import was writing (".importing",
    // only while the database file itself is in place). Regular files of
    // those names only, nothing else. Does nothing once the database has
    // opened, so it never meets a transfer of its own. Returns what it removed.
    std::vector<std::filesystem::path> removeLeftoverScratchFiles();

    // --- diagnostic report

    // Row counts of the ten record types of the diagnostic report, keyed by
    // type name ("WordEvent", "KeyStat", ...), counted in one read. Throws the
    // gate's error when not running, else the first failing count's error.
    std::map<std::string, std::int64_t> diagnosticTableCounts();

    // --- a damaged or unreadable history

    // Copies every readable row of the damaged file at `path` (opened with
    // `keyText`) into a new file keyed the same, and puts it in place of the
    // damaged one, which is set aside with its key. Only a complete salvage
    // counts: when any table cannot be read to its end, nothing changes and
    // false is returned.
    bool salvageDamagedDatabase(const std::filesystem::path& path, const SecretBytes& key, std::string_view keyText);

    // After a `DatabaseHistoryUnavailableError` the user chose to start over:
    // the file is set aside (with its key only when that key opens it) and a
    // new database opens.
    void startNewHistory();
    // What the last open set aside on its own (a foreign plaintext file, a
    // damaged file replaced by its salvaged rows), once; for telling the user.
    std::optional<std::string> takeOpenNotice();

    enum class IntegrityScan { notOwed, sound, damaged, stopped };
    // The scan of the whole file an unclean close left owed, on a connection
    // of its own; a background job. `damaged` leaves the salvage to the next
    // open; `stopped` (a quit, a failed read) leaves the scan owed.
    IntegrityScan runOwedIntegrityScan();
    // Told to the user when the scan found damage.
    static constexpr const char* kDamageFoundNotice =
        "Tarnwick found damage in your typing history. Quit Tarnwick and open it again: it then reads every row "
        "it can into a new file and keeps the damaged file beside it.";

    // --- what the problem words keep

    // The standings `problem_word_queries::readProblemWords` keeps between calls.
    problem_word_queries::ProblemWordsCache& problemWordsCache() { return *problemWordsCache_; }
    // The current typing language's word set (`Dependencies::currentWordSet`);
    // null while it is not loaded.
    std::shared_ptr<const std::unordered_set<std::string>> currentWordSet() const {
        return dependencies_.currentWordSet ? dependencies_.currentWordSet() : nullptr;
    }

private:
    struct MistypeEvidenceLoad;

    explicit DatabaseManager(Dependencies dependencies);

    class OperationPoolScope {
    public:
        explicit OperationPoolScope(DatabasePool& pool);
        ~OperationPoolScope();
        OperationPoolScope(const OperationPoolScope&) = delete;
        OperationPoolScope& operator=(const OperationPoolScope&) = delete;

    private:
        DatabasePool* previous_;
    };

    // --- state, all under `mutex_`
    void setStateLocked(LifecycleState state);
    std::shared_ptr<DatabasePool> gateLocked() const;
    void waitForDrainLocked(std::unique_lock<std::mutex>& lock);
    std::vector<ObservationHandle> takeObservationsLocked();
    void cancelMistypeEvidenceLoadsLocked();
    // Keeps read evidence for the next launch unless the writer is busy; the
    // cache entry then stays unkept, for a later hit to keep.
    void keepMistypeEvidence(const mistype_evidence_queries::MistypeEvidenceLoadKey& loadKey,
                             const std::shared_ptr<const mistype_evidence_queries::MistypeRows>& rows);
    void interruptIntegrityScanLocked();

    // --- open
    void openDatabaseLocked(bool allowUnreadableReset);
    SecretBytes loadOrCreateEncryptionKey();
    std::shared_ptr<DatabasePool> openPoolAndValidate(const std::filesystem::path& path, std::string_view keyText);
    std::optional<SecretBytes> loadEncryptionKey();
    std::filesystem::path setAsideLocked(const std::filesystem::path& path, const std::optional<SecretBytes>& key,
                                         const char* label);
    std::optional<std::string> openNotice_;  // under `mutex_`
    void migratePlaintextDatabase(const std::filesystem::path& path, std::string_view keyText);
    [[noreturn]] void quarantineAfterMigrationFailure(const std::filesystem::path& path, const std::exception& error);
    DatabaseMigrator makeMigrator() const;
    // Throws `DatabaseHistoryUnavailableError` (`madeByNewerVersion`) when the
    // file at `path` records a migration `makeMigrator` does not register.
    void refuseNewerSchema(const std::filesystem::path& path, std::string_view keyText) const;

    // --- post-open setup
    void runPostOpenSetup(DatabasePool& pool, const std::filesystem::path& path);
    void seedPasswordManagerExclusions(DatabasePool& pool);
    void runMaintenanceIfDue(DatabasePool& pool, const std::filesystem::path& path);

    // --- import
    // Checks the image open on `image` and writes it, encrypted, to `importPath`;
    // `dropInstallIdentity` leaves the copy without the identity it came with.
    void writeImportCopy(Connection& image, const std::filesystem::path& importPath, std::string_view keyText,
                         ImageIntegrity integrity, bool dropInstallIdentity);
    // The swap of `importDatabaseBytes` and `importDatabaseImage`; `writeCopy`
    // writes the checked, encrypted copy to the path it is given.
    void importDatabaseCopy(const std::function<void(const std::filesystem::path&, std::string_view)>& writeCopy,
                            const std::function<void(const std::filesystem::path&)>& beforeSwap);
    void takePoolOutOfServiceForImport(std::unique_lock<std::mutex>& lock);

    // --- scheduled reads
    // What one read is reported with: its label (under the label bound on the
    // queueing thread, if any), intent, lane, budget and queueing time.
    struct ScheduledRead {
        AppLogName label;
        std::optional<AppLogName> boundLabel;  // the series its telemetry is kept under
        DatabaseQueryIntent intent;
        bool utilityLane;
        bool historyFill;  // queued behind the lane's other reads
        double budgetMs;
        double enqueuedAt;
    };
    static ScheduledRead scheduleRead(AppLogName label, DatabaseQueryIntent intent);
    void launchScheduledRead(const ScheduledRead& read, std::function<void()> work);
    static void reportScheduledRead(const ScheduledRead& read, double queueWaitMs, double executionMs, bool failed);

    template <typename R, typename F>
    static void runScheduledRead(DatabasePool& pool, F& operation, const ScheduledRead& read,
                                 std::promise<R>& promise) {
        const double start = MonotonicClock::nowSeconds();
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
        try {
            const OperationPoolScope scope(pool);  // the reader's pool, for reads kept across commits
            if constexpr (std::is_void_v<R>) {
                pool.read(operation);
                value = true;
            } else {
                value.emplace(pool.read(operation));
            }
        } catch (...) {
            error = std::current_exception();
        }
        const double end = MonotonicClock::nowSeconds();
        reportScheduledRead(read, (start - read.enqueuedAt) * 1000.0, (end - start) * 1000.0, error != nullptr);
        if (error) {
            promise.set_exception(error);
        } else if constexpr (std::is_void_v<R>) {
            promise.set_value();
        } else {
            promise.set_value(std::move(*value));
        }
    }

    // --- observations
    std::optional<std::uint64_t> registerObservation(const ObservationHandle& handle);
    std::shared_ptr<DatabasePool> observationLoopPool();
    void removeObservation(std::uint64_t id);
    static void logObservationError(std::uint64_t id, std::int64_t consecutiveErrors, std::exception_ptr error);

    template <typename Value>
    static void runObservationLoop(std::weak_ptr<DatabaseManager> weak, ObservationSpec<Value>& spec,
                                   std::function<void(Value)>& onValue, std::uint64_t id,
                                   const std::shared_ptr<ObservationHandle::State>& state) {
        setCurrentThreadName("Tarnwick.Observe");
        auto manager = weak.lock();
        if (!manager) {
            state->finished.set_value();
            return;
        }
        const auto stop = state->stop.get_token();
        constexpr auto kInitialBackoff = std::chrono::milliseconds(250);
        constexpr auto kMaximumBackoff = std::chrono::milliseconds(4000);
        std::int64_t consecutiveErrors = 0;
        auto backoff = kInitialBackoff;
        while (!stop.stop_requested()) {
            auto pool = manager->observationLoopPool();
            if (!pool) {
                state->sleep(kInitialBackoff);
                continue;
            }
            auto observation = spec.makeObservation(std::move(pool));
            std::exception_ptr error;
            for (;;) {
                auto next = observation.values->next(stop);
                if (next.cancelled) break;
                if (!next.value) {
                    error = next.error;
                    break;
                }
                onValue(std::move(*next.value));
                consecutiveErrors = 0;
                backoff = kInitialBackoff;
            }
            observation.cancelAndWait();
            if (stop.stop_requested()) break;
            if (!error) continue;  // finished normally: observe again at once
            ++consecutiveErrors;
            logObservationError(id, consecutiveErrors, error);
            if (!state->sleep(backoff)) break;
            backoff = std::min(backoff * 2, kMaximumBackoff);
        }
        manager->removeObservation(id);
        manager.reset();
        state->finished.set_value();
    }

    // --- dependencies
    Dependencies dependencies_;
    const std::filesystem::path databasePath_;
    KeychainStore keychain_;
    Preferences& preferences_;

    // --- the actor's state
    mutable std::mutex mutex_;
    std::condition_variable drained_;
    std::shared_ptr<DatabasePool> dbPool_;
    std::stop_source backgroundStop_;
    MisspellingRecounts misspellingRecounts_;
    LifecycleState lifecycleState_ = LifecycleState::closed;
    std::atomic<LifecycleState> publishedState_{LifecycleState::closed};
    // The integrity scan's own connection while it reads: stopped before the
    // pool closes or an import puts another file in its place, since a
    // connection left on the old file would remove the new file's log when it
    // closes.
    Connection* integrityScanConnection_ = nullptr;
    std::map<mistype_evidence_queries::MistypeEvidenceCacheKey, mistype_evidence_queries::MistypeEvidenceCacheEntry>
        mistypeEvidenceCache_;
    std::map<mistype_evidence_queries::MistypeEvidenceLoadKey, std::shared_ptr<MistypeEvidenceLoad>>
        mistypeEvidenceLoads_;
    const std::shared_ptr<problem_word_queries::ProblemWordsCache> problemWordsCache_ =
        problem_word_queries::makeProblemWordsCache();
    std::uint64_t mistypeEvidenceGeneration_ = 0;  // raised by each cancellation
    std::map<std::uint64_t, ObservationHandle> observationTasks_;
    std::uint64_t nextObservationID_ = 1;
    std::int64_t activeAsyncOperationCount_ = 0;

    // The utility lane's reads not yet started: background reads run before
    // batch reads, and both before the one-time fills' reads, whatever their
    // order, so a scan never holds a tab's read back by more than its current
    // page. Each work item queued on the lane runs the first of them. Declared
    // before the queue, which runs what it holds when it goes.
    std::mutex utilityPendingMutex_;
    std::deque<std::function<void()>> utilityBackgroundPending_;  // under `utilityPendingMutex_`
    std::deque<std::function<void()>> utilityBatchPending_;       // under `utilityPendingMutex_`
    std::deque<std::function<void()>> utilityFillPending_;        // under `utilityPendingMutex_`
    std::unique_ptr<ConcurrentQueue> foregroundReadQueue_;  // "com.tarnwick.db.read.foreground"
    std::unique_ptr<SerialQueue> utilityReadQueue_;         // "com.tarnwick.db.read.utility"

};

}  // namespace tarnwick
