#pragma once

#include <atomic>
#include <chrono>
#include <compare>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "models/DatabaseQueryIntent.hpp"
#include "models/DatabaseReadOnlyDiagnosticsSnapshot.hpp"
#include "models/KeychainStore.hpp"
#include "models/ObservationSpec.hpp"
#include "models/db/DatabaseMigrator.hpp"
#include "models/db/DatabasePool.hpp"
#include "platform/InstalledApplications.hpp"
#include "platform/SecretStore.hpp"
#include "shared/AppLog.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/PerformanceTelemetry.hpp"
#include "shared/SerialQueue.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

class ConcurrentQueue;
class LanguageCode;
class MainThreadExecutor;
struct LearnedWord;
class Preferences;
struct WordEvent;
struct TypingBurst;
struct WeeklyReport;

// The plaintext copy of a database could not be encrypted and verified; the
// plaintext file is kept as it was.
class DatabaseEncryptionMigrationError : public std::runtime_error, public AppLog::ErrorIdentity {
public:
    DatabaseEncryptionMigrationError() : std::runtime_error("Database encryption migration failed verification.") {}
    std::string errorDomain() const override { return "Tarnwick.Database"; }
    std::int64_t errorCode() const override { return 2; }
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

    // --- burst peaks

    struct BurstPeakSummary {
        double maxWpm = 0;
        std::int64_t count = 0;
        bool operator==(const BurstPeakSummary&) const = default;
    };
    struct BurstPeakSummaries {
        std::optional<BurstPeakSummary> today, yesterday, week, month, allTime;
    };
    struct BurstPeakRequest {
        std::string todayStartDayKey, todayEndDayKey, yesterdayStartDayKey, yesterdayEndDayKey;
        std::string weekStartDayKey, monthStartDayKey, allTimeStartDayKey;
        std::optional<std::string> inputSourceID;
        bool includeYesterday = false, includeWeek = false, includeMonth = false, includeAllTime = false;
    };

    // --- what the feature subsystems plug in

    // Reads the mistype pairs of `targets`; stops with `CancellationError` when asked.
    using MistypeEvidenceQuery = std::function<MistypePairsByTarget(
        DatabaseManager& manager, const std::string& inputSourceID, const std::vector<MistypeEvidenceTarget>& targets,
        const MistypeEvidenceRevision& revision, std::stop_token stop)>;
    // The burst-peak summary between two day keys, inclusive.
    using BurstPeakSummaryQuery = std::function<std::optional<BurstPeakSummary>(
        Connection& reader, const std::string& startDayKey, const std::string& endDayKey,
        const std::optional<std::string>& inputSourceID)>;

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
        MistypeEvidenceQuery loadMistypeEvidence;
        BurstPeakSummaryQuery fetchBurstPeakSummary;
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
    ~DatabaseManager();
    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    // --- files

    static constexpr const char* kDatabaseFileName = "tarnwick.sqlite";
    static constexpr std::int64_t kInMemoryLimitBytes = 268435456;  // 256 MiB
    static constexpr std::int64_t kWalMaintenanceThresholdBytes = 8388608;
    static constexpr std::int64_t kMaintenanceCadenceMs = 86400000;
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
    // timed, and reported when slower than the intent's budget. Blocks the
    // caller; never call it from inside a read of this manager (use
    // `currentOperationPool()` there).
    template <typename F>
    auto scheduledRead(F&& operation, DatabaseQueryIntent intent = currentDatabaseQueryIntent())
        -> std::invoke_result_t<F&, Connection&> {
        using R = std::invoke_result_t<F&, Connection&>;
        CountedPool counted = beginAsyncOperation();
        const double budget = budgetMs(intent);
        const bool lane = intent != DatabaseQueryIntent::foreground;
        const double enqueuedAt = MonotonicClock::nowSeconds();
        auto promise = std::make_shared<std::promise<R>>();
        auto result = promise->get_future();
        launchScheduledRead(lane, [pool = counted.sharedPool(), &operation, promise, intent, lane, enqueuedAt, budget] {
            runScheduledRead<R>(*pool, operation, intent, lane, *promise, enqueuedAt, budget);
        });
        return result.get();  // `counted` ends the operation before the caller sees the outcome
    }

    // The best burst speeds of today and, as asked, yesterday, the week, the
    // month and all time, in one scheduled read. A period whose query fails is
    // absent; only the gate's or the read's own failure is thrown.
    BurstPeakSummaries fetchBurstPeakSummaries(const BurstPeakRequest& request,
                                               DatabaseQueryIntent intent = currentDatabaseQueryIntent());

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
    // Checks `bytes` (an unencrypted image) against this program's schema,
    // encrypts it beside the live database, swaps it in and reopens; puts the
    // previous database back when anything after the swap fails. A refused
    // file leaves the live database running and untouched.
    void importDatabaseBytes(const std::vector<std::uint8_t>& bytes);

    // --- diagnostic report

    // Row counts of the ten record types of the diagnostic report, keyed by
    // type name ("WordEvent", "KeyStat", ...), counted in one read. Throws the
    // gate's error when not running, else the first failing count's error.
    std::map<std::string, std::int64_t> diagnosticTableCounts();

    // ======================================================================
    // Feature queries: shared conventions (DatabaseManagerQueryConventions.cpp)

    // Words typed in the application's own drills carry this bundle id.
    static constexpr std::string_view kDrillBundleId = "com.tarnwick.drill";

    // A condition on input_source_id and its one argument. An empty id also
    // matches rows stored without a source.
    struct InputSourceScope {
        std::string clause;
        std::string argument;
    };
    static InputSourceScope inputSourceScopeClause(const std::string& inputSourceId,
                                                   const std::optional<std::string>& alias = std::nullopt);
    // The user's own passive typing among word_events, as one parenthesised
    // block followed by the drill exclusion; every column prefixed by `alias.`
    // when an alias is given. Fixed text only.
    static std::string passiveWordEventPredicate(std::string_view alias = {});
    // A sum or average that may come back as real or integer; anything else 0.0.
    static double lenientDouble(const Statement& row, int column);
    // One "?" per value, for joining with "," inside "IN (...)".
    static std::vector<std::string> sqlPlaceholders(std::size_t count);
    template <typename Set>
    static std::vector<std::string> sqlPlaceholders(const Set& values) {
        return sqlPlaceholders(values.size());
    }
    template <typename Set>
    static Set nonEmptyDayKeys(Set dayKeys) {
        dayKeys.erase(std::string());
        return dayKeys;
    }
    // Milliseconds since 1970 of a time point, toward zero.
    static std::int64_t millisecondsSince1970(std::chrono::system_clock::time_point time);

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
    // Feature queries: weekly report rows (DatabaseManagerWeeklyReports.cpp)

    // Words and bursts before 1 January 2024 never make a source reportable.
    static constexpr std::int64_t kReportInputSourceFloorMs = 1704067200000;
    // One report per week and input source: a second save replaces the
    // document and generation time and keeps the row's id.
    void saveWeeklyReport(const WeeklyReport& report);
    static void upsertWeeklyReport(const WeeklyReport& report, Connection& connection);
    std::optional<WeeklyReport> fetchWeeklyReport(const std::string& weekStartDate, const std::string& inputSourceId);
    // The newest report of the source before `weekStartDate`, whatever the gap.
    std::optional<WeeklyReport> fetchPreviousWeeklyReport(const std::string& weekStartDate,
                                                          const std::string& inputSourceId);
    // Sources with passive words or bursts since `sinceMs`, sorted.
    static std::vector<std::string> fetchReportInputSources(std::int64_t sinceMs, Connection& connection);

    // ======================================================================
    // Feature queries: word accuracy (DatabaseManagerWordAccuracy.cpp)

    struct GradableWordCounts {
        std::int64_t gradableWords = 0;
        std::int64_t firstPassMisses = 0;
        bool operator==(const GradableWordCounts&) const = default;
    };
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

    // Emitted on the main thread after password managers were excluded.
    Signal<>& excludedAppsDidChange() { return excludedAppsDidChange_; }

    // --- steps of the open, exposed for tests

    static std::string hexEncodeKey(const SecretBytes& key);
    static bool isPlaintextDatabaseFile(const std::filesystem::path& path);
    static void recoverInterruptedEncryptionMigration(const std::filesystem::path& path);
    static std::filesystem::path moveUnreadableDatabaseAside(const std::filesystem::path& path);
    static bool isUnreadableEncryptedDatabaseError(const std::exception& error, const std::filesystem::path& path);
    static std::string quarantineMigrationID(const std::string& errorText);
    static std::string quarantineReasonCode(const std::string& errorText);
    static void runQuickCheck(DatabasePool& pool);
    // Keys a new connection ("x'<hex>'" through the engine's keying call) and
    // sets the page size, before any other statement.
    static void applyCipherKey(Connection& connection, const std::string& keyText);
    // The pool settings of the open path, keyed with `keyText`.
    static DatabaseConfiguration poolConfiguration(const std::string& keyText);
    // The secret-store account that keeps the key of a file set aside as `asidePath`.
    static std::string setAsideKeyAccount(const std::filesystem::path& asidePath);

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

    // --- open
    void openDatabaseLocked(bool allowUnreadableReset);
    SecretBytes loadOrCreateEncryptionKey();
    std::shared_ptr<DatabasePool> openPoolAndValidate(const std::filesystem::path& path, const std::string& keyText);
    std::shared_ptr<DatabasePool> resetUnreadableDatabase(const std::filesystem::path& path, const SecretBytes& key,
                                                          std::string& keyText);
    void migratePlaintextDatabase(const std::filesystem::path& path, const std::string& keyText);
    [[noreturn]] void quarantineAfterMigrationFailure(const std::filesystem::path& path, const std::exception& error);
    DatabaseMigrator makeMigrator() const;

    // --- post-open setup
    void runPostOpenSetup(DatabasePool& pool, const std::filesystem::path& path);
    void seedPasswordManagerExclusions(DatabasePool& pool);
    void runMaintenanceIfDue(DatabasePool& pool, const std::filesystem::path& path);

    // --- import
    void writeImportCopy(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& importPath,
                         const std::string& keyText);
    void takePoolOutOfServiceForImport(std::unique_lock<std::mutex>& lock);

    // --- scheduled reads
    void launchScheduledRead(bool utilityLane, std::function<void()> work);
    static void reportScheduledRead(DatabaseQueryIntent intent, bool utilityLane, double queueWaitMs,
                                    double executionMs, bool failed, double budgetMs);

    template <typename R, typename F>
    static void runScheduledRead(DatabasePool& pool, F& operation, DatabaseQueryIntent intent, bool utilityLane,
                                 std::promise<R>& promise, double enqueuedAt, double budget) {
        const double start = MonotonicClock::nowSeconds();
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
        try {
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
        reportScheduledRead(intent, utilityLane, (start - enqueuedAt) * 1000.0, (end - start) * 1000.0,
                            error != nullptr, budget);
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
    static void logObservationError(std::int64_t consecutiveErrors, std::exception_ptr error);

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
            logObservationError(consecutiveErrors, error);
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
    LifecycleState lifecycleState_ = LifecycleState::closed;
    std::atomic<LifecycleState> publishedState_{LifecycleState::closed};
    std::map<MistypeEvidenceCacheKey, MistypeEvidenceCacheEntry> mistypeEvidenceCache_;
    std::map<MistypeEvidenceLoadKey, std::shared_ptr<MistypeEvidenceLoad>> mistypeEvidenceLoads_;
    std::uint64_t mistypeEvidenceGeneration_ = 0;  // raised by each cancellation
    std::map<std::uint64_t, ObservationHandle> observationTasks_;
    std::uint64_t nextObservationID_ = 1;
    std::int64_t activeAsyncOperationCount_ = 0;

    std::unique_ptr<ConcurrentQueue> foregroundReadQueue_;  // "com.tarnwick.db.read.foreground"
    std::unique_ptr<SerialQueue> utilityReadQueue_;         // "com.tarnwick.db.read.utility"

    Signal<> excludedAppsDidChange_;
};

}  // namespace tarnwick
