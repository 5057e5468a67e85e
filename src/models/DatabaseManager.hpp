#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <compare>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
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
#include "models/DatabaseReadOnlyDiagnosticsSnapshot.hpp"
#include "models/InsightSnapshotQuerying.hpp"
#include "models/KeychainStore.hpp"
#include "models/MisspellingRecounts.hpp"
#include "models/ObservationSpec.hpp"
#include "models/QueryRowColumns.hpp"
#include "models/RadarFocusSessionQueries.hpp"
#include "models/db/DatabaseMigrator.hpp"
#include "models/db/DatabasePool.hpp"
#include "models/queries/AccuracyProgress.hpp"
#include "models/queries/BurstPeakSummary.hpp"
#include "models/records/DrillRecords.hpp"
#include "models/records/InsightAggregateRecords.hpp"
#include "models/records/InsightObservation.hpp"
#include "models/records/InsightUnlockRecords.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "platform/InstalledApplications.hpp"
#include "platform/SecretStore.hpp"
#include "shared/CancellationError.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/SerialQueue.hpp"
#include "shared/Signal.hpp"
#include "vocabulary/ErrorType.hpp"
#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {

class ConcurrentQueue;
enum class DrillTargetKind;
struct BottleneckFocus;
struct KeyStatDaily;
struct LetterTransition;
struct LetterTransitionDaily;
struct SideFinding;
class LanguageCode;
enum class AttributionStatus;
enum class PatternType;
struct DrillAttribution;
struct DrillBaseline;
struct DrillSession;
struct ExcludedApp;
struct ExcludedDomain;
struct KeystrokeReplay;
class MainThreadExecutor;
class NotificationCenter;
struct KeystrokeReplay;
struct LearnedWord;
class Preferences;
struct WordEvent;
struct TypingBurst;
struct KeyStat;

// The plaintext copy of a database could not be encrypted and verified; the
// plaintext file is kept as it was.
class DatabaseEncryptionMigrationError : public std::runtime_error, public AppLog::ErrorIdentity {
public:
    DatabaseEncryptionMigrationError() : std::runtime_error("Database encryption migration failed verification.") {}
    std::string errorDomain() const override { return "Tarnwick.Database"; }
    std::int64_t errorCode() const override { return 2; }
};

// The typing history exists but cannot be opened, and the program will not
// replace it on its own: the key is not in the secret store, or the file is
// one the key does not open, or it is damaged beyond what salvage could read.
// The file stays where it was.
class DatabaseHistoryUnavailableError : public std::runtime_error, public AppLog::ErrorIdentity {
public:
    // `madeByNewerVersion`: the file records schema migrations this build
    // does not know; it is never written to.
    enum class Kind { keyMissing, keyDoesNotOpen, damaged, madeByNewerVersion };
    DatabaseHistoryUnavailableError(Kind kind, std::filesystem::path path);
    Kind kind() const { return kind_; }
    const std::filesystem::path& path() const { return path_; }
    std::string errorDomain() const override { return "Tarnwick.Database"; }
    std::int64_t errorCode() const override { return 10 + static_cast<int>(kind_); }

private:
    Kind kind_;
    std::filesystem::path path_;
};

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

    // --- mistype evidence

    struct MistypeEvidenceTarget {
        enum class Kind { key, bigram, trigram, word };
        std::string id;
        Kind kind = Kind::key;
        std::string value;
        auto operator<=>(const MistypeEvidenceTarget&) const = default;
    };
    static std::optional<MistypeEvidenceTarget::Kind> mistypeEvidenceTargetKind(std::string_view rawValue);

    struct MistypePair {
        std::string mistyped;
        std::string corrected;
        auto operator<=>(const MistypePair&) const = default;
    };
    struct MistypeEvidenceRevision {
        std::int64_t value = 0;
        std::int64_t windowStartMs = 0;
        auto operator<=>(const MistypeEvidenceRevision&) const = default;
    };
    struct MistypeEvidenceCacheKey {
        std::string inputSourceID;
        std::vector<MistypeEvidenceTarget> targets;  // order matters
        auto operator<=>(const MistypeEvidenceCacheKey&) const = default;
    };
    struct MistypeEvidenceLoadKey {
        MistypeEvidenceCacheKey cacheKey;
        MistypeEvidenceRevision revision;
        auto operator<=>(const MistypeEvidenceLoadKey&) const = default;
    };
    using MistypePairsByTarget = std::map<std::string, std::vector<MistypePair>>;
    struct MistypeEvidenceCacheEntry {
        MistypeEvidenceRevision revision;
        MistypePairsByTarget pairsByTargetID;
    };

    // --- what the feature subsystems plug in

    // Reads the mistype pairs of `targets`; stops with `CancellationError` when asked.
    using MistypeEvidenceQuery = std::function<MistypePairsByTarget(
        DatabaseManager& manager, const std::string& inputSourceID, const std::vector<MistypeEvidenceTarget>& targets,
        const MistypeEvidenceRevision& revision, std::stop_token stop)>;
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
        MistypeEvidenceQuery loadMistypeEvidence;     // empty: the scan of `collectMistypePairsSince`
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

    MistypePairsByTarget loadMistypeEvidence(const std::string& inputSourceID,
                                             const std::vector<MistypeEvidenceTarget>& targets,
                                             const MistypeEvidenceRevision& revision);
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

    // ======================================================================
    // Feature queries: word event inserts (DatabaseManagerWordEvents.cpp)

    // A scheduled transfer test of a word, as read from transfer_tests.
    struct ScheduledWordTransferTest {
        std::int64_t id = 0;
        std::string target;
        std::string targetType;
        std::int64_t scheduledAtMs = 0;
        std::int64_t windowMs = 0;
        std::optional<std::string> drillSessionId;
        std::optional<double> preMastery;
        std::optional<double> inDrillMastery;
        std::int64_t preObservationCount = 0;
        std::string status;
    };
    // Resolves one scheduled test against a newly stored word, on the
    // connection of the write that stores it.
    using WordTransferTestResolver =
        std::function<void(const ScheduledWordTransferTest& test, std::int64_t eventTimestampMs,
                           const std::optional<std::string>& inputSourceId, Connection& connection)>;
    // Installed by the insights layer; none resolves nothing.
    static void setWordTransferTestResolver(WordTransferTestResolver resolver);

    // Completes the event's provenance, checks the insert rules, stores it and
    // keeps the word's mastery counters and scheduled transfer test in step.
    // Runs inside the caller's write; throws on a broken rule (result code 1)
    // or any database error.
    static WordEvent insertWordEvent(WordEvent event, Connection& connection);
    // In order; the first error stops the loop and is rethrown.
    static std::vector<WordEvent> insertWordEvents(const std::vector<WordEvent>& events, Connection& connection);
    static void fillWordEventProvenance(WordEvent& event);
    static void validateWordEventProvenance(const WordEvent& event);
    static void recordWordMasteryObservation(const WordEvent& event, Connection& connection);
    static std::optional<ScheduledWordTransferTest> fetchScheduledWordTransferTest(const std::string& word,
                                                                                   Connection& connection);

    // ======================================================================
    // One-time repair of the trigram stamps (DatabaseManagerTrigramStamps.cpp)

    static constexpr const char* kTrigramStampRepairKey = "trigram_stamp_repair_v1_done";
    // "<last id of the earlier runs> <last id repaired>" while the repair is under way.
    static constexpr const char* kTrigramStampRepairProgressKey = "trigram_stamp_repair_v1_progress";
    // Earlier versions stamped every stored word trigram-aggregated although
    // no trigram was counted. Once per database the stamp comes off every word
    // of those runs but the drills' own, so the typing diagnosis backfill
    // finds them. The words of those runs are the ones up to the last id
    // stored before this run's capture began: `beginTrigramStampRepair` fixes
    // that bound (one indexed read) before capture starts, and the repair then
    // runs in short batches beside capture, never touching a newer word. Until
    // `kTrigramStampRepairKey` is set, a stamp on a word up to the bound means
    // nothing, and whatever counts trigrams of stored words must wait for it.
    struct TrigramStampRepair {
        std::int64_t lastEarlierID = 0;
        std::int64_t repairedThroughID = 0;
        bool done() const { return repairedThroughID >= lastEarlierID; }
    };
    // None once the repair is done; otherwise where it stands (saved).
    static std::optional<TrigramStampRepair> beginTrigramStampRepair(Connection& db);
    // Repairs the words after `repair.repairedThroughID`, at most `idSpan`
    // ids, and saves the progress; the last batch writes the done marker.
    // Returns the words changed.
    static std::int64_t repairTrigramStampsBatch(Connection& db, TrigramStampRepair& repair,
                                                 std::int64_t idSpan = 20'000);
    // The whole repair in one transaction (tests and small databases).
    static std::int64_t clearUncountedTrigramStamps(Connection& db);
    // The rest of a begun repair, as a background job: writes of ~50 ms each
    // (batches sized by the time the last one took), so capture's words never
    // queue long behind it; a quit stops it between batches and the next
    // start goes on from the saved progress. Never throws.
    void runTrigramStampRepair(TrigramStampRepair repair);

    // ======================================================================
    // Feature queries: exclusion lists (DatabaseManagerExclusions.cpp)
    //
    // Functions of the connection the caller holds, except the load, which
    // takes the writer and then the reader itself. Domains are stored and
    // compared in the form of `normalizeExcludedDomain`.

    static constexpr const char* kExcludedDomainsNormalizedKey = "excluded_domains_normalized_v1";
    struct ExcludedDomainNormalizationStats {
        std::int64_t removed = 0;    // rows deleted as invalid or duplicate
        std::int64_t rewritten = 0;  // rows whose stored text became the canonical form
        bool skipped = false;        // the pass had already run
        bool operator==(const ExcludedDomainNormalizationStats&) const = default;
    };
    // Saves the canonical form with the current time (an existing row only
    // gets the new time); a text without one throws `DatabaseError`
    // (SQLITE_ERROR) "Invalid excluded domain." and writes nothing.
    static void addExcludedDomain(Connection& db, std::string_view text);
    // Deletes the row of the text as typed and of its canonical form, and
    // every stored row whose canonical form is the same.
    static void removeExcludedDomain(Connection& db, std::string_view text);
    // Once per database: brings stored rows to the canonical form, the oldest
    // row of each form surviving; rows without a form are deleted.
    static ExcludedDomainNormalizationStats normalizeStoredExcludedDomains(Connection& db);
    static std::vector<ExcludedDomain> fetchExcludedDomains(Connection& reader);
    static std::set<std::string> fetchNormalizedExcludedDomains(Connection& reader);
    // The pass in one write, then every row in one read; throws the gates' error when not running.
    std::vector<ExcludedDomain> loadExcludedDomainsNormalizingFirst();
    static std::set<std::string> fetchExcludedAppBundleIDs(Connection& reader);
    static std::vector<ExcludedApp> fetchExcludedApps(Connection& reader);
    static void addExcludedApp(Connection& db, const std::string& bundleId, const std::optional<std::string>& appName);
    // True when a row was deleted.
    static bool removeExcludedApp(Connection& db, const std::string& bundleId);

    // ======================================================================
    // Feature queries: per-application card rows (DatabaseManagerAppCards.cpp)

    struct AppCardRow {
        std::string appBundleId;
        double wpm = 0;  // char-weighted over the bursts the app's words fall in; 0 without bursts
        std::int64_t wordCount = 0;
        std::int64_t cleanWords = 0;
        bool operator==(const AppCardRow&) const = default;
    };
    // Applications with at least 5 passive words, most words first. The range
    // applies only when both ends are given (inclusive).
    std::vector<AppCardRow> fetchAppCardRows(std::optional<std::int64_t> startMs, std::optional<std::int64_t> endMs,
                                             const std::optional<std::string>& inputSourceId,
                                             const std::set<std::string>& excludedBundleIds);
    static std::vector<AppCardRow> fetchAppCardRows(Connection& reader, std::optional<std::int64_t> startMs,
                                                    std::optional<std::int64_t> endMs,
                                                    const std::optional<std::string>& inputSourceId,
                                                    const std::set<std::string>& excludedBundleIds);

    // ======================================================================
    // Feature queries: word history (DatabaseManagerWordHistory.cpp)

    struct WordTrendSignal {
        double recentErrorRate = 0;                 // weighted, over the newest 10 occurrences
        std::optional<double> previousErrorRate;    // the 10 before them; none with 10 or fewer
        bool operator==(const WordTrendSignal&) const = default;
    };
    // Lower case without apostrophes (' and U+2019): the key of the trends.
    static std::string normalizedHistoryWord(std::string_view word);
    // Keyed by normalised word; words without passive occurrences have no entry.
    std::map<std::string, WordTrendSignal> fetchWordTrendSignals(
        const std::vector<std::string>& words, const std::optional<std::string>& inputSourceId = std::nullopt);
    // The newest drill occurrence of each word typed under the source, matched exactly.
    std::map<std::string, std::int64_t> fetchLastDrilledTimestamps(const std::vector<std::string>& words,
                                                                   const std::string& inputSourceId);
    // The same of every word drilled under the source.
    std::map<std::string, std::int64_t> fetchLastDrilledTimestamps(const std::string& inputSourceId);
    // The entries of `words` in such a map of every drill word.
    static std::map<std::string, std::int64_t> lastDrilledOf(const std::map<std::string, std::int64_t>& drilled,
                                                             const std::vector<std::string>& words);
    // The replay of the newest corrected passive occurrence of `word` that has one.
    static std::optional<KeystrokeReplay> fetchLatestCorrectedKeystrokeReplay(Connection& reader,
                                                                              const std::string& word);

    // ======================================================================
    // Feature queries: drill session recording (DatabaseManagerDrillSessions.cpp)

    // The drill's target metadata as its session stores it in target_payload.
    struct StoredDrillTargetMetadata {
        std::string kind;
        std::string primary;
        std::vector<std::string> components;
    };
    struct BaselinePatternInput {
        std::string pattern;
        PatternType patternType;
        bool operator==(const BaselinePatternInput&) const = default;
    };
    struct PatternValue {
        double value = 0;              // accuracy on the 0-to-1 scale
        std::int64_t totalCount = 0;   // observations behind it
        bool operator==(const PatternValue&) const = default;
    };
    // Inside the caller's write: inserts the session and one baseline per
    // targeted pattern that has statistics. Returns the session's id.
    static std::int64_t recordDrillSession(Connection& db, const DrillSession& session,
                                           const std::vector<std::string>& targets, const std::string& inputSourceId);
    // A key's press-weighted confidence over its real key rows, or a key
    // pair's accuracy; none without observations.
    static std::optional<PatternValue> fetchPatternCurrentValue(Connection& db, const std::string& pattern,
                                                                PatternType patternType,
                                                                const std::string& inputSourceId);
    std::optional<PatternValue> fetchPatternCurrentValue(const std::string& pattern, PatternType patternType,
                                                         const std::string& inputSourceId);
    static std::vector<BaselinePatternInput> baselinePatterns(const std::optional<std::string>& targetPayload,
                                                              const std::vector<std::string>& targets);
    static std::vector<BaselinePatternInput> baselinePatternsFromTargetMetadata(
        const std::optional<std::string>& targetPayload);
    static std::vector<BaselinePatternInput> baselinePatternsFromTargets(const std::vector<std::string>& targets);
    static std::optional<std::string> normalizeBaselineKey(std::string_view text);
    static std::optional<std::string> normalizeBaselineBigram(std::string_view text);

    // ======================================================================
    // Feature queries: drill attributions (DatabaseManagerDrillAttributions.cpp)

    // Gains at or above this, on the 0-to-1 scale, count as improved.
    static constexpr double kAttributionImprovementThreshold = 0.02;
    // Stored improvements closer than this to a new one are not rewritten.
    static constexpr double kAttributionRewriteTolerance = 0.001;
    static std::vector<DrillBaseline> fetchUnattributedBaselines(Connection& reader);
    // Updates the baseline's attribution, or inserts its first one. A baseline
    // without an id writes nothing.
    static void recordDrillAttribution(Connection& db, const DrillBaseline& baseline, double currentValue,
                                       double improvement, std::int64_t occurrences, double computedAtMs,
                                       AttributionStatus status);
    // Re-measures every attribution whose baseline still exists, all in one
    // write; takes no writer when there is none.
    void refreshDrillAttributions();
    static std::vector<DrillAttribution> fetchAttributionsWithBaseline(Connection& reader);
    static void updateDrillAttributions(Connection& db, const std::vector<DrillAttribution>& attributions);
    // The most recently computed attribution of each pattern of the source.
    static std::vector<DrillAttribution> fetchLatestDrillAttributions(Connection& reader,
                                                                      const std::string& inputSourceId);

    // ======================================================================
    // Feature queries: typing bursts (DatabaseManagerTypingBursts.cpp)

    // Stores one closed burst as a new row; the caller's value is not changed.
    // Counted against shutdown; throws the unavailable error or the insert's.
    void insertTypingBurst(const TypingBurst& burst);

    // ======================================================================
    // Feature queries: keystroke replay retention
    // (DatabaseManagerKeystrokeReplayRetention.cpp). Each runs inside the
    // caller's write and returns the number of replay rows deleted.

    static constexpr std::int64_t kReplayRetentionMs = 2592000000;       // 30 days
    static constexpr std::int64_t kReplayRetentionCadenceMs = 86400000;  // 24 hours
    static constexpr const char* kReplayRetentionSettingKey = "replay_retention_last_cleanup_ms";
    // Replays of words older than 30 days, at most once a day.
    static std::int64_t pruneKeystrokeReplayIfDue(std::int64_t nowMs, Connection& connection);
    static std::int64_t deleteKeystrokeReplayBefore(std::int64_t cutoffMs, Connection& connection);
    static std::int64_t deleteAllKeystrokeReplay(Connection& connection);

    // ======================================================================
    // Feature queries: reset of statistics (DatabaseManagerResetStatistics.cpp)

    // Empties the captured typing record, the statistics derived from it and
    // the overview projection; settings, exclusions, learned words, weekly
    // reports and insights stay. Runs inside the caller's write; the first
    // failing statement is thrown and the write rolls everything back.
    static void resetStatistics(Connection& connection);

    // ======================================================================
    // Feature queries: word accuracy (DatabaseManagerWordAccuracy.cpp)

    struct GradableWordCounts {
        std::int64_t gradableWords = 0;
        std::int64_t firstPassMisses = 0;
        bool operator==(const GradableWordCounts&) const = default;
    };
    // The words the word accuracy grades, among word_events rows (no alias):
    // real or misspelled words outside code and terminals, learned words left out.
    static std::string gradableWordPredicate();
    // Passive gradable words and their first-pass misses; the end is exclusive.
    GradableWordCounts fetchGradableWordCounts(
        const std::optional<std::string>& inputSourceId,
        std::optional<std::chrono::system_clock::time_point> start = std::nullopt,
        std::optional<std::chrono::system_clock::time_point> end = std::nullopt);
    static GradableWordCounts fetchGradableWordCounts(Connection& connection,
                                                      const std::optional<std::string>& inputSourceId,
                                                      std::optional<std::int64_t> startMs,
                                                      std::optional<std::int64_t> endMs);
    // (local day key, accuracy percent) from `firstDayKey` on, ascending.
    std::vector<std::pair<std::string, double>> fetchDailyWordAccuracy(
        const std::string& firstDayKey, const std::optional<std::string>& inputSourceId);

    // ======================================================================
    // Feature queries: mistype evidence (DatabaseManagerMistypeEvidence.cpp)

    static constexpr std::size_t kMistypeEvidenceCacheLimit = 16;
    // Recent corrected words of the source that show each target mistyped,
    // newest first; cached until the source's revision or the window changes.
    MistypePairsByTarget fetchMistypeEvidence(std::vector<MistypeEvidenceTarget> targets,
                                              const std::string& inputSourceID);
    // The start of the local day 14 days before `nowMs`.
    static std::int64_t mistypeEvidenceWindowStart(std::int64_t nowMs);
    static MistypeEvidenceRevision fetchMistypeEvidenceRevision(Connection& db, const std::string& inputSourceID,
                                                                std::int64_t windowStartMs);
    // The scan behind a load: sorted targets, one source, the window of `requestTimeMs`.
    static MistypePairsByTarget collectMistypePairs(Connection& db, const std::vector<MistypeEvidenceTarget>& targets,
                                                    const std::string& inputSourceID, std::int64_t requestTimeMs,
                                                    std::stop_token stop = {});
    static MistypePairsByTarget collectMistypePairsSince(Connection& db,
                                                         const std::vector<MistypeEvidenceTarget>& targets,
                                                         const std::string& inputSourceID, std::int64_t windowStartMs,
                                                         std::stop_token stop = {});
    // NFC and lower case; keys and key pairs also lose their diacritics.
    static std::string normalizeMistypeText(std::string_view text, bool foldDiacritics);
    // Stored error positions (non-negative); none when the column is absent or empty.
    static std::optional<std::vector<std::int64_t>> decodeMistypeErrorPositions(const std::optional<std::string>& json);
    // Positions of a corrected word whose error_positions column is empty,
    // from its stored first attempt, final word and error_types column.
    using MistypePositionDeriver = std::function<std::vector<std::int64_t>(
        const std::string& firstAttempt, const std::string& finalWord, const std::optional<std::string>& errorTypesJSON)>;
    // Installed by the word classification; without one such a row is skipped.
    static void setMistypePositionDeriver(MistypePositionDeriver deriver);

    // ======================================================================
    // Feature queries: stage classification (DatabaseManagerStage.cpp)

    struct BurstSpeedPercentile {
        std::optional<double> percentile;  // none without bursts
        std::int64_t count = 0;
        bool operator==(const BurstSpeedPercentile&) const = default;
    };
    // The 0.9 percentile of the speeds of bursts of at least 40 characters
    // that overlap (startMs, endMs], with the number of speeds. Inside a read.
    static BurstSpeedPercentile burstWPMPercentile90(Connection& db, std::int64_t startMs, std::int64_t endMs);

    // --- recovery screens (no manager state; never create a key)

    static DatabaseReadOnlyDiagnosticsSnapshot loadReadOnlyDiagnosticsSnapshot(
        SecretStore& secretStore, const std::filesystem::path& databasePath = databaseFilePath());
    static DatabaseReadOnlyDiagnosticsSnapshot makeReadOnlyDiagnosticsSnapshot(Connection& connection);
    static void reseedInstallIdentity(SecretStore& secretStore,
                                      const std::filesystem::path& databasePath = databaseFilePath());

    // --- steps of the open, exposed for tests

    static SecretText hexEncodeKey(const SecretBytes& key);
    static bool isPlaintextDatabaseFile(const std::filesystem::path& path);
    static void recoverInterruptedEncryptionMigration(const std::filesystem::path& path);
    static std::filesystem::path moveUnreadableDatabaseAside(const std::filesystem::path& path);
    static bool isUnreadableEncryptedDatabaseError(const std::exception& error, const std::filesystem::path& path);
    static std::string quarantineMigrationID(const std::string& errorText);
    static std::string quarantineReasonCode(const std::string& errorText);
    static void runQuickCheck(DatabasePool& pool);
    // Present from the open of a database until its pool closed cleanly: one
    // found at the next open means the last run ended without closing it (a
    // crash, a kill, a quit past its bound) or an import put a new file in
    // place, and a scan of the whole file is owed.
    static std::filesystem::path inUseMarkerPath(const std::filesystem::path& databasePath);
    // The owed scan, until one found the file sound (`runOwedIntegrityScan`):
    // it reads every page, minutes at years of history, so it runs beside
    // the program, not before it.
    static std::filesystem::path scanOwedMarkerPath(const std::filesystem::path& databasePath);
    // That scan found damage: the next open scans the file before anything
    // uses it (`runQuickCheck`), and a failed scan salvages it.
    static std::filesystem::path damageFoundMarkerPath(const std::filesystem::path& databasePath);
    // Keys a new connection ("x'<hex>'" through the engine's keying call) and
    // sets the page size, before any other statement.
    static void applyCipherKey(Connection& connection, std::string_view keyText);
    // The pool settings of the open path, keyed with `keyText`.
    static DatabaseConfiguration poolConfiguration(std::string_view keyText);
    // The secret-store account that keeps the key of a file set aside as `asidePath`.
    static std::string setAsideKeyAccount(const std::filesystem::path& asidePath);
    // The accounts of the files set aside in `folder` (for a full reset).
    static std::vector<std::string> setAsideKeyAccounts(const std::filesystem::path& folder);
    // Whether the plaintext file at `path` carries this program's migrations table.
    static bool isOwnPlaintextDatabase(const std::filesystem::path& path);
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

    // ======================================================================
    // Feature queries: drill session reads (DatabaseManagerDrillSessionReads.cpp)
    //
    // Gauntlet runs are sessions of format "gauntlet" and every finger drill,
    // whatever its stored format.

    // The newest `limit` sessions of `drillType`, newest first.
    static std::vector<DrillSession> fetchRecentDrillSessions(Connection& reader, const std::string& drillType,
                                                              std::int64_t limit);
    // The 16 newest sessions, newest first.
    static std::vector<DrillSession> fetchLatestDrillSessions(Connection& reader);
    // The fastest gauntlet run over `targets` (exact text) at 80 % accuracy or
    // more; none when no run qualifies.
    static std::optional<std::int64_t> fetchGauntletPersonalBest(Connection& reader, const std::string& targets);
    // Gauntlet runs over `targets` since the start of the current calendar week.
    std::int64_t countGauntletSessionsThisWeek(const std::string& targets);
    static std::int64_t countGauntletSessionsSince(Connection& reader, const std::string& targets,
                                                   std::int64_t sinceMs);
    // Milliseconds of every drill since local midnight.
    std::int64_t fetchTodayDrillDurationMs();
    static std::int64_t fetchDrillDurationSinceMs(Connection& reader, std::int64_t sinceMs);
    // Local midnight of the first day of the week that holds `nowMs`, in the
    // current locale's calendar; `nowMs` itself when the calendar cannot say.
    static std::int64_t startOfWeekMs(std::int64_t nowMs);
    // Local midnight of the day that holds `nowMs`; `nowMs` when unknown.
    static std::int64_t startOfDayMs(std::int64_t nowMs);

    // ======================================================================
    // Feature queries: analysis reads (DatabaseManagerAnalysis.cpp)

    // How often a key, key pair or trigram was typed in a window, and how
    // often with an error. Never negative.
    struct WindowedImpact {
        std::int64_t occurrences = 0;
        std::int64_t errors = 0;
        bool operator==(const WindowedImpact&) const = default;
    };
    // Key-pair keys of the impact maps: from, U+001F, to.
    static std::string transitionImpactKey(std::string_view fromChar, std::string_view toChar);

    // Key pairs of the source with at least 20 samples, in no order.
    static std::vector<LetterTransition> fetchEstablishedLetterTransitions(Connection& reader,
                                                                           const std::string& inputSourceId);
    // Established, scored key pairs, weakest first (weakness plus half of a
    // recent drop of mastery).
    static std::vector<LetterTransition> fetchPriorityLetterTransitions(Connection& reader,
                                                                        const std::string& inputSourceId,
                                                                        std::int64_t limit);
    static std::vector<LetterTransition> fetchMasteryScoredLetterTransitions(Connection& reader,
                                                                             const std::string& inputSourceId,
                                                                             std::int64_t minTotalCount);
    static std::vector<KeyStatDaily> fetchKeyStatDailies(Connection& reader, const std::string& inputSourceId);
    // The same rows one at a time: a heavy typist's years of them are tens of megabytes held whole.
    static void visitKeyStatDailies(Connection& reader, const std::string& inputSourceId,
                                    const std::function<void(KeyStatDaily)>& visit);
    // Day key -> char-weighted WPM of every burst of the day.
    static std::map<std::string, double> fetchWeightedWPMByDate(Connection& reader, const std::string& inputSourceId);
    // The newest kRecentKeyedWordLimit passive words since `days` ago that
    // carry their expected keystrokes, newest first.
    static constexpr std::int64_t kRecentKeyedWordLimit = 50'000;
    std::vector<WordEvent> fetchRecentKeyedWordEvents(const std::string& inputSourceId, std::int64_t days);
    static std::vector<WordEvent> fetchRecentKeyedWordEvents(Connection& reader, const std::string& inputSourceId,
                                                             std::int64_t sinceMs);
    // The same words one at a time, with only what the key reasons read: time,
    // application, keys and errors; the typed texts and the rest are left
    // empty. Fifty thousand whole rows held at once are some 40 MB. A month of
    // heavy typing is some 150,000 rows to pass over, so they are read newest
    // first in pages of a few days, each through `readPage` (a read of its
    // own), until `limit` words came.
    using KeyedWordPageRead = std::function<void(const std::function<void(Connection&)>&)>;
    static void visitRecentKeyedWordEventsForKeyReasons(const KeyedWordPageRead& readPage,
                                                        const std::string& inputSourceId, std::int64_t sinceMs,
                                                        std::int64_t nowMs,
                                                        const std::function<void(WordEvent)>& visit,
                                                        std::int64_t limit = kRecentKeyedWordLimit);
    // Windows start at the local day that holds `sinceMs` and cover whole days.
    static std::map<std::string, WindowedImpact> fetchWindowedKeyImpacts(Connection& reader,
                                                                         const std::string& inputSourceId,
                                                                         std::int64_t sinceMs);
    // One key, case-insensitively (ASCII); none when nothing was typed.
    static std::optional<WindowedImpact> fetchWindowedKeyImpact(Connection& reader, const std::string& inputSourceId,
                                                                const std::string& keyChar, std::int64_t sinceMs);
    // Errors of a pair never exceed its occurrences.
    static std::map<std::string, WindowedImpact> fetchWindowedTransitionImpacts(Connection& reader,
                                                                                const std::string& inputSourceId,
                                                                                std::int64_t sinceMs);
    // One pair after lower-casing and folding both characters onto the key
    // model; none without a read when either folds to nothing.
    std::optional<WindowedImpact> fetchWindowedTransitionImpact(const std::string& fromChar, const std::string& toChar,
                                                                std::int64_t sinceMs,
                                                                const std::string& inputSourceId);
    // Trigrams of lower-case ASCII letters and apostrophes in passive words;
    // a window with an error position in it counts one error.
    static std::map<std::string, WindowedImpact> fetchWindowedTrigramImpacts(Connection& reader,
                                                                             const std::string& inputSourceId,
                                                                             std::int64_t sinceMs);

    // ======================================================================
    // Feature queries: drill celebrations (DatabaseManagerDrillCelebrations.cpp)

    // A motor pattern that graduated, as the training tab lists it.
    struct GraduatedPattern {
        enum class Status { due, holding };
        std::string id;     // the same text as `glyph`
        std::string glyph;  // the pattern's pathology class, raw text
        Status status = Status::due;
        std::int64_t graduatedAtMs = 0;
        bool operator==(const GraduatedPattern&) const = default;
    };
    static std::string_view rawValue(GraduatedPattern::Status status);
    static std::optional<GraduatedPattern::Status> graduatedPatternStatus(std::string_view rawValue);

    static constexpr std::int64_t kCelebrationQuietMs = 3'600'000;
    // Up to 10 improvements not yet celebrated, largest first; none within an
    // hour of the newest celebration.
    static std::vector<DrillAttribution> fetchPendingCelebrations(Connection& reader);
    static std::vector<DrillAttribution> fetchPendingCelebrations(Connection& reader, std::int64_t nowMs);
    // Stamps the rows as celebrated now; an empty list touches nothing.
    void markAttributionsCelebrated(const std::vector<std::int64_t>& ids);
    static void updateCelebratedAt(Connection& writer, const std::vector<std::int64_t>& ids);
    static void updateCelebratedAt(Connection& writer, const std::vector<std::int64_t>& ids, std::int64_t nowMs);


    // --- spelling fixes and learned words
    //
    // Plain functions of the connection the caller holds (inside its read or
    // write); each throws the error of the first failing statement.

    // Marks the word event misspelled, counts it for the day and tracks the
    // word as a learning candidate. Returns true when this call learned it.
    static bool recordMisspelling(Connection& db, std::int64_t wordEventId, const std::string& dayKey,
                                  const std::string& inputSourceId, std::string_view word);
    static void setMatchedLanguage(Connection& db, std::int64_t wordEventId, const LanguageCode& language);
    // One less misspelled word for the day, never below 0.
    static void decrementMisspelledWords(Connection& db, const std::string& dayKey, const std::string& inputSourceId);
    static void markRealWord(Connection& db, std::int64_t wordEventId, const LanguageCode& language);
    // Clears the flag of passive word events with these final words (exact
    // match), all bound in one statement; the caller keeps the list within
    // the engine's parameter limit. An empty list runs nothing.
    static void clearMisspelledFlags(Connection& db, const std::vector<std::string>& finalWords);
    // The learned words, ordered by word.
    static std::vector<LearnedWord> fetchLearnedWords(Connection& reader);
    static void addLearnedWord(Connection& db, std::string_view word);
    static void removeLearnedWord(Connection& db, std::string_view word);
    // A stored contraction typed without apostrophe in its written form, in
    // the case the user typed it; any other word unchanged.
    static std::string displayWord(std::string_view word);
    // The sightings needed before a misspelled word is learned by itself.
    static constexpr std::int64_t kAutoLearnOccurrences = 5;
    static constexpr std::int64_t kAutoLearnDistinctDays = 2;

    // ======================================================================
    // Feature queries: settings and saved rows (DatabaseManagerSettings.cpp).
    // Reads and saves inside a caller's own transaction go through
    // `Setting::fetchValue` and the records' `upsert`.

    // Saves one setting in a write of its own, counted against shutdown.
    void saveSetting(const std::string& key, const std::string& value);
    void removeSetting(const std::string& key);
    // The Training tab's start-up copies are the rows of this prefix and a layout id.
    static constexpr const char* kTrainingStartupCacheKeyPrefix = "training_focus_startup_cache_v1_";
    // Removes them in a write of their own, counted against shutdown.
    void clearTrainingStartupCache();

    // ======================================================================
    // Feature queries: drill result reads (DatabaseManagerDrillResults.cpp)

    // The newest drill session of a target; sessions stored without a kind
    // match on their targets text alone.
    static std::optional<std::int64_t> fetchLatestDrillSessionId(Connection& db, DrillTargetKind kind,
                                                                 const std::string& targets);
    // Letter pairs missed in the drill words of one session (from its start
    // to one minute past its end), apart from the drill's own target pairs;
    // most missed first, then in text order, at most `limit`.
    static std::vector<SideFinding> fetchDrillSideFindings(Connection& db, std::int64_t drillSessionId,
                                                           DrillTargetKind kind, const std::string& targetText,
                                                           const std::vector<std::string>& targets,
                                                           std::int64_t limit);
    static constexpr std::int64_t kSideFindingGraceMs = 60000;
    // The first and current accuracy of drilled keys and words; an empty list
    // returns at once, without touching the database.
    std::map<std::string, diagnosis_history_queries::AccuracyProgress> fetchKeyAccuracyProgress(
        const std::vector<std::string>& keys);
    std::map<std::string, diagnosis_history_queries::AccuracyProgress> fetchWordAccuracyProgress(
        const std::vector<std::string>& words);

    // ======================================================================
    // Feature queries: error-type statistics after classification
    // (DatabaseManagerErrorTypeStats.cpp). Run inside the classifier's write.

    // One error kind counted on one key character.
    struct ErrorTypeKeyAttribution {
        std::string keyCharacter;
        ErrorType kind = ErrorType::substitution;
        bool operator==(const ErrorTypeKeyAttribution&) const = default;
    };
    // Adds the counted kinds to the daily_stats row of the day and source,
    // creating the row when there is none; an empty list does nothing.
    static void fetchDailyStatRow(const std::string& dayKey, const std::string& inputSourceId,
                                  const std::vector<ErrorType>& kinds, Connection& db);
    // The key each counted kind is charged to: the error keys by position
    // (the first when there are fewer), else the intended keys; a
    // transposition with two error keys is charged to both.
    static std::vector<ErrorTypeKeyAttribution> errorTypeKeyAttributions(
        const std::vector<ErrorType>& kinds, const std::optional<std::vector<std::string>>& errorKeys,
        const std::optional<std::vector<std::string>>& intendedKeys);
    // Adds the stored kinds of one word event to the keycode -1 rows of
    // key_stats_v2. Unreadable error columns change nothing; drill words are
    // not counted.
    static void applyErrorTypeKeyStats(std::int64_t wordEventId, Connection& db);

    // ======================================================================
    // Feature queries: mastery reads and updates (DatabaseManagerMastery.cpp).
    // All run on the caller's connection; the first failing statement throws.

    struct BigramMasteryUpdate {
        std::string fromChar;
        std::string toChar;
        std::string inputSourceId;
        double masteryScore = 0;
        std::optional<double> emaFlightMs;
        double recentMastery = 0;
        std::int64_t computedAtMs = 0;
    };
    struct KeyMasteryUpdate {
        std::string keyChar;
        std::int64_t keycode = 0;
        std::string inputSourceId;
        double masteryScore = 0;
        double recentMastery = 0;
        std::optional<double> emaFlightMs;
        std::int64_t computedAtMs = 0;
    };
    struct WordMasteryUpdate {
        std::string word;
        double masteryScore = 0;
        double recentMastery = 0;
        double frequencyWeightNorm = 0;
        std::int64_t computedAtMs = 0;
    };
    struct WordMasteryDailyRow {
        std::string date;
        std::string word;
        double sumDurationMs = 0;
        std::int64_t sumCharCount = 0;
        std::int64_t correctCount = 0;
        std::int64_t totalCount = 0;
        bool operator==(const WordMasteryDailyRow&) const = default;
    };

    // The first local day key that the reads of the last `days` days keep.
    static std::string recentDaysCutoffKey(std::int64_t days,
                                           std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
    static std::vector<LetterTransitionDaily> fetchRecentLetterTransitionDailies(std::int64_t days,
                                                                                 const std::string& inputSourceId,
                                                                                 Connection& db);
    static std::vector<LetterTransition> fetchLetterTransitions(const std::string& inputSourceId, Connection& db);
    static std::vector<KeyStatDaily> fetchRecentKeyStatDailies(std::int64_t days, Connection& db);
    // One update per element, in order; missing rows are not created.
    static void updateBigramMastery(const std::vector<BigramMasteryUpdate>& updates, Connection& db);
    // Every modifier-class row of the key gets the values.
    static void updateKeyMastery(const std::vector<KeyMasteryUpdate>& updates, Connection& db);
    static void updateWordMastery(const std::vector<WordMasteryUpdate>& updates, Connection& db);
    static std::vector<WordMasteryDailyRow> fetchWordMasteryDailies(const std::string& firstDayKey, Connection& db);
    // Records every passive word event of the last `days` days again, oldest
    // first; returns how many there were.
    static std::int64_t backfillWordMasteryObservations(std::int64_t days, std::int64_t nowMs, Connection& db);
    // Where a word mastery fill taken in steps stands: its window's start, the
    // last word id stored when it began (later words were recorded as they
    // were stored) and the last word it recorded.
    struct WordMasteryFillProgress {
        std::int64_t sinceMs = 0;
        std::int64_t throughId = 0;
        std::int64_t afterTimestamp = std::numeric_limits<std::int64_t>::min();
        std::int64_t afterId = 0;
        // "since through afterTimestamp afterId"; none for any other text.
        static std::optional<WordMasteryFillProgress> parse(const std::string& text);
        std::string text() const;
    };
    // One step of that fill: the window's passive words after `progress`, in
    // time order, until `deadline` has passed after one; advances `progress`
    // and returns how many it recorded, 0 once none is left.
    static std::int64_t backfillWordMasteryObservationsStep(Connection& db, WordMasteryFillProgress& progress,
                                                            std::chrono::steady_clock::time_point deadline);
    static void markWordGraduated(const std::string& word, std::int64_t graduatedAtMs, Connection& db);
    // A graduation holds for 21 days, and afterwards while the pattern's error
    // rate stays less than 0.03 above its rate at graduation.
    static constexpr std::int64_t kGraduationHoldMs = 1'814'400'000;
    static constexpr double kGraduationRegressionRate = 0.03;
    // The graduated motor patterns of a source: due ones first, then the
    // longest graduated first. No `nowMs`: the current time.
    static std::vector<GraduatedPattern> fetchGraduatedPathologyPatterns(
        const std::string& inputSourceId, Connection& db, std::optional<std::int64_t> nowMs = std::nullopt);

    // ======================================================================
    // Feature queries: focus-session, transition and burst-window reads
    // (DatabaseManagerFocusSessionReads.cpp)

    // A well-mastered key pair whose flight time serves as a reference.
    struct PeerFlightRow {
        std::string fromChar;
        std::string toChar;
        std::optional<std::string> handClass;  // the pair's pathology class; none when NULL or empty
        double emaFlightMs = 0;
        double masteryScore = 0;
        bool operator==(const PeerFlightRow&) const = default;
    };
    struct ProjectedLiftTransitionInput {
        std::string target;  // from and to character, lower-cased
        std::int64_t errorCount = 0;
        std::int64_t totalCount = 0;
        std::optional<double> emaFlightMs;
        std::optional<std::string> handClass;
        bool operator==(const ProjectedLiftTransitionInput&) const = default;
    };
    struct ProjectedLiftPeerFlightSnapshot {
        std::map<std::string, double> byHandClass;
        std::optional<double> global;
        std::map<std::string, ProjectedLiftTransitionInput> transitionsByTarget;
    };
    struct PeakWordRate {
        double wpm = 0;
        std::int64_t burstCount = 0;
        bool operator==(const PeakWordRate&) const = default;
    };
    static constexpr std::int64_t kPeakWordRateMinimumBurstMs = 15000;
    static constexpr double kPeakWordRateCapWpm = 250.0;

    // One row per burst of a positive speed that starts inside a closed focus
    // session starting in [from, to]; by session, then by burst start.
    static std::vector<RadarFocusSessionQueries::StaminaBurstRow> fetchStaminaBurstRows(std::int64_t fromMs,
                                                                                        std::int64_t toMs,
                                                                                        Connection& db);
    // The 90th percentile speed of the bursts of at least 40 characters that
    // overlap the window; all sources.
    static std::optional<double> fetchBurstP90WPM(std::int64_t fromMs, std::int64_t toMs, Connection& db);
    // Passive word events with from <= timestamp <= to, oldest first; all sources.
    static std::vector<WordEvent> fetchPassiveWordEvents(std::int64_t fromMs, std::int64_t toMs, Connection& db);
    static std::vector<PeerFlightRow> fetchPeerFlightRows(const std::string& inputSourceId,
                                                          const std::optional<std::string>& pathologyClass,
                                                          std::int64_t limit, Connection& db);
    // The median flight time of the best-mastered tenth of the rows of a hand
    // class (all rows without one); none below `minimumCount` rows.
    static std::optional<double> peerFlightReference(const std::vector<PeerFlightRow>& rows,
                                                     const std::optional<std::string>& handClass,
                                                     std::int64_t minimumCount);
    static std::optional<double> median(std::vector<double> values);
    static ProjectedLiftPeerFlightSnapshot fetchProjectedLiftPeerFlightSnapshot(const std::string& inputSourceId,
                                                                                Connection& db);
    // Occurrences and misses of one key pair since a cutoff, from the daily rows.
    struct TransitionTotals {
        std::int64_t occurrences = 0;
        std::int64_t errors = 0;  // 0 ... occurrences
        bool operator==(const TransitionTotals&) const = default;
    };
    // Keyed by from-character, U+001F, to-character; pairs with an empty
    // character are left out. The cutoff is taken as a local day.
    static std::map<std::string, TransitionTotals> fetchTransitionTotals14d(const std::string& inputSourceId,
                                                                           std::int64_t sinceMs, Connection& db);
    // The source's key pairs seen at least 30 times and missed at least 5 %
    // of the time, worst first, at most 20.
    static std::vector<LetterTransition> fetchWatchlistCandidateTransitions(const std::string& inputSourceId,
                                                                           Connection& db);
    // The value at index min(n - 1, floor(0.1 n)) of the sorted values.
    static std::optional<double> tenthPercentile(std::vector<double> values);
    // The highest word rate of a burst of at least 15 s between two day keys
    // (inclusive) and the number of bursts there; none when no burst qualifies.
    static std::optional<PeakWordRate> fetchPeakWordRateWPM(Connection& db, const std::string& firstDayKey,
                                                            const std::string& lastDayKey,
                                                            const std::optional<std::string>& inputSourceId);

    // ======================================================================
    // Feature queries: cold-start baseline and drill counts
    // (DatabaseManagerColdStart.cpp)

    static constexpr const char* kBaselineColdStartCompletedKey = "baseline_cold_start_completed_at_ms";
    static constexpr std::int64_t kBaselineDayMinimumCharacters = 500;
    static constexpr std::int64_t kBaselineDaysRequired = 5;
    // The days with at least 500 characters of non-drill words, while fewer
    // than 5; none once the baseline is complete (marked in `defaults`, the
    // standard preferences unless given).
    static std::optional<std::int64_t> countBaselineTypingDays(Connection& db);
    static std::optional<std::int64_t> countBaselineTypingDays(Connection& db, Preferences& defaults);
    // The match of drill sessions to a target: the same kind, or none stored.
    static constexpr const char* kDrillTargetCondition =
        "(target_kind = ? OR (target_kind IS NULL AND ? = ?)) AND targets = ?";
    // The arguments of `kDrillTargetCondition`: the kind's raw value three times, then the targets.
    static std::array<std::string, 4> drillTargetArguments(DrillTargetKind kind, const std::string& targets);
    static std::int64_t countDrillSessions(DrillTargetKind kind, const std::string& targets, Connection& db);
    static std::optional<std::int64_t> fetchFirstDrillSessionTimestamp(DrillTargetKind kind,
                                                                       const std::string& targets, Connection& db);

    // ======================================================================
    // Feature queries: transfer-target observations
    // (DatabaseManagerTransferTargets.cpp)

    struct TargetObservationWindow {
        std::int64_t observedCount = 0;
        std::optional<std::int64_t> oldestTimestampMs;
        double observedRatePerMs = 0;
        bool operator==(const TargetObservationWindow&) const = default;
    };
    struct TargetObservationStats {
        std::int64_t observationCount = 0;
        std::int64_t errorCount = 0;
        std::optional<std::int64_t> firstTimestampMs;
        std::optional<std::int64_t> lastTimestampMs;
        bool operator==(const TargetObservationStats&) const = default;
    };
    // The stored user_word_mastery row of a word, column by column.
    struct WordMasteryRow {
        std::string word;
        std::int64_t totalObservations = 0;
        std::int64_t totalCorrect = 0;
        std::int64_t passiveObservationCount = 0;
        double sumDurationMs = 0;
        std::int64_t sumCharCount = 0;
        std::optional<double> emaCharFlightMs;
        std::optional<double> masteryScore;
        std::optional<double> recentMastery;
        std::optional<double> frequencyWeightNorm;
        double transferGapValue = 0;
        std::int64_t spacingIntervalIndex = 0;
        std::optional<std::int64_t> nextSpacingDueMs;
        std::int64_t firstObservedMs = 0;
        std::int64_t lastObservationMs = 0;
        std::optional<std::int64_t> lastMasteryComputeMs;
        std::optional<std::int64_t> graduatedAtMs;
        std::int64_t drillAttemptCount = 0;
        bool operator==(const WordMasteryRow&) const = default;
    };

    // How often the target occurred in the passive typing of one source in
    // [now - lookback, now], since when, and at what rate per millisecond.
    static TargetObservationWindow fetchTargetObservationWindow(const std::string& target,
                                                                MasteryTarget::EntityType kind,
                                                                const std::string& inputSourceId, std::int64_t nowMs,
                                                                std::int64_t lookbackMs, Connection& db);
    // The same by folding each stored word in code; `target` is normalised.
    static TargetObservationWindow scanTargetObservations(const std::string& target, MasteryTarget::EntityType kind,
                                                          const std::string& inputSourceId, std::int64_t sinceMs,
                                                          std::int64_t nowMs, Connection& db);
    // "%" + text with \, % and _ escaped by a backslash + "%".
    static std::string likeContainsPattern(std::string_view text);
    // Passive events of exactly this word with after < timestamp <= until.
    static TargetObservationStats fetchTargetObservationStats(const std::string& finalWord, std::int64_t afterMs,
                                                              std::int64_t untilMs, Connection& db);
    static std::optional<WordMasteryRow> fetchWordMasteryRow(const std::string& word, Connection& db);
    // The mean flight time of a key or key pair; none for words, triples and
    // unknown pairs.
    static std::optional<double> fetchTargetFlightStats(const std::string& target, MasteryTarget::EntityType kind,
                                                        const std::string& inputSourceId, Connection& db);
    static std::optional<BottleneckFocus> fetchActiveBottleneckFocusAnySource(Connection& db);
    static std::optional<BottleneckFocus> fetchActiveBottleneckFocus(const std::string& inputSourceId,
                                                                     Connection& db);

    // --- statistics batch upserts
    //
    // Run inside the caller's write transaction. Each folds its inputs into
    // groups by the target row's key and writes one upsert per group; the
    // first failing statement's error is thrown.

    struct KeyStatBatchInput {
        std::string character;
        std::optional<std::int64_t> keycode;
        std::optional<std::string> inputSourceId;
        bool correct = false;
        bool isRealWord = false;
        std::optional<double> durationMs;  // since the previous keystroke
        std::int64_t modifierFlags = 0;    // 0 none, 1 Shift, 2 Option, 3 both
    };
    struct KeyStatDailyBatchInput {
        std::string date;
        std::int64_t keycode = 0;
        std::string character;
        std::optional<std::string> inputSourceId;
        bool correct = false;
        bool isRealWord = false;
        std::optional<double> durationMs;
    };
    struct TransitionBatchInput {
        std::string fromChar;
        std::string toChar;
        bool wasError = false;
        std::optional<std::string> inputSourceId;
        std::optional<double> flightMs;  // already capped by the caller
        std::optional<std::string> date;  // none: no daily row
    };
    struct FingerStatBatchInput {
        std::int64_t fingerId = 0;
        std::string fingerName;
        bool correct = false;
        std::optional<std::string> inputSourceId;
    };
    // Gaps of this length or less are not flight times.
    static constexpr double kMinimumFlightMs = 30.0;

    static void upsertKeyStatsBatch(const std::vector<KeyStatBatchInput>& inputs, std::int64_t lastUpdatedMs,
                                    Connection& db, double flightCapMs);
    static void upsertKeyStatsDailyBatch(const std::vector<KeyStatDailyBatchInput>& inputs, Connection& db,
                                         double flightCapMs);
    static void upsertFingerStatsBatch(const std::vector<FingerStatBatchInput>& inputs, Connection& db);
    static void upsertLetterTransitionBatch(const std::vector<TransitionBatchInput>& inputs,
                                            std::int64_t lastUpdatedMs, Connection& db);
    // A single accented letter off the key model folded to its model letter
    // ("É" -> "e"); any other text unchanged.
    static std::string normalizeTransitionChar(const std::string& text);

    // Adds one stored word to the day's daily_stats row of the source (or
    // creates it): word, clean-word and correction counters, streaks and
    // accuracy, and one count per given error kind (raw names, as stored;
    // kinds without a daily counter add nothing).
    static void recordDailyWordOutcome(const std::string& dayKey, const std::string& inputSourceId, bool wasCorrected,
                                       const std::optional<std::vector<std::string>>& errorTypes, Connection& db);
    // While the "replayPersistenceEnabled" preference is on (absent counts as
    // on, a value that is not a Boolean as off): the due replay clean-up, then
    // the insert, which stores the new id in `replay`. Off: nothing at all.
    static constexpr const char* kReplayPersistenceEnabledKey = "replayPersistenceEnabled";
    static void insertKeystrokeReplay(KeystrokeReplay& replay, Connection& db);

    // --- problem words

    struct ProblemWord {
        std::string finalWord;
        std::string mostCommonMistype;
        double errorRate = 0;
        std::int64_t totalErrors = 0;
        std::int64_t lastSeen = 0;
        std::int64_t misspelledCount = 0;
        std::int64_t correctedCount = 0;
        bool operator==(const ProblemWord&) const = default;
    };
    // The words most often typed wrong in the last 30 days, at most 15, among
    // the words of the current drill language. Blocks on one read.
    std::vector<ProblemWord> fetchProblemWords(const std::optional<std::string>& inputSourceId = std::nullopt);
    // The ranked problem words of the window ending at `nowMs` that `allowedWords`
    // holds, at most `limit`; `candidateLimit` bounds the rows read.
    static std::vector<ProblemWord> queryProblemWords(Connection& db, const std::unordered_set<std::string>& allowedWords,
                                                      std::int64_t limit, std::int64_t candidateLimit,
                                                      const std::optional<std::string>& inputSourceId,
                                                      std::int64_t nowMs);
    // `queryProblemWords` in one read of `pool`. The window's attempts are
    // read once and kept while no commit of the pool adds or removes word
    // events or sets a column their read uses; a later call whose window
    // starts up to five minutes later ranks the kept attempts of its window.
    std::vector<ProblemWord> readProblemWords(DatabasePool& pool, const std::unordered_set<std::string>& allowedWords,
                                              std::int64_t limit, std::int64_t candidateLimit,
                                              const std::optional<std::string>& inputSourceId, std::int64_t nowMs);

private:
    struct MistypeEvidenceLoad;
    struct ProblemWordsCache;
    static std::shared_ptr<ProblemWordsCache> makeProblemWordsCache();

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
    // The foreground lane's threads, each with a reader of the pool's reserve.
    static constexpr std::size_t kForegroundReadThreads = 5;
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
    std::map<MistypeEvidenceCacheKey, MistypeEvidenceCacheEntry> mistypeEvidenceCache_;
    std::map<MistypeEvidenceLoadKey, std::shared_ptr<MistypeEvidenceLoad>> mistypeEvidenceLoads_;
    const std::shared_ptr<ProblemWordsCache> problemWordsCache_ = makeProblemWordsCache();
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
