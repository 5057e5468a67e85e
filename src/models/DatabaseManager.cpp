#include "models/DatabaseManager.hpp"
#include "models/DatabaseReadLabel.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "models/DatabaseInstallIdentity.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/queries/KeptMistypeEvidence.hpp"
#include "models/queries/MistypeEvidenceQueries.hpp"
#include "models/queries/PeakWpmQueries.hpp"
#include "shared/AppPaths.hpp"
#include "shared/ConcurrentQueue.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "shared/UserActivity.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnavailablePrefix = "Database unavailable (state: ";

thread_local DatabasePool* boundOperationPool = nullptr;

std::mutex sharedMutex;
std::optional<DatabaseManager::Dependencies> sharedDependencies;
std::shared_ptr<DatabaseManager> sharedManager;

Preferences& preferencesOf(const DatabaseManager::Dependencies& dependencies) {
    return dependencies.preferences ? *dependencies.preferences : Preferences::standard();
}

fs::path databasePathOf(const DatabaseManager::Dependencies& dependencies) {
    return dependencies.databasePath.empty() ? DatabaseManager::databaseFilePath() : dependencies.databasePath;
}

}  // namespace

struct DatabaseManager::MistypeEvidenceLoad {
    std::uint64_t generation = 0;
    std::stop_source stop;
    std::promise<mistype_evidence_queries::MistypePairsByTarget> promise;
    std::shared_future<mistype_evidence_queries::MistypePairsByTarget> result = promise.get_future().share();
};

// --- creation

DatabaseManager::DatabaseManager(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      databasePath_(databasePathOf(dependencies_)),
      keychain_(*dependencies_.secretStore),
      preferences_(preferencesOf(dependencies_)),
      foregroundReadQueue_(
          std::make_unique<ConcurrentQueue>("com.tarnwick.db.read.foreground", database_open::kForegroundReadThreads)),
      utilityReadQueue_(std::make_unique<SerialQueue>("com.tarnwick.db.read.utility")) {
    if (!dependencies_.fetchBurstPeakSummary)
        dependencies_.fetchBurstPeakSummary = &peak_wpm_queries::fetchBurstPeakSummary;
}

DatabaseManager::~DatabaseManager() = default;

std::shared_ptr<DatabaseManager> DatabaseManager::create(Dependencies dependencies) {
    if (!dependencies.secretStore) throw std::invalid_argument("DatabaseManager needs a secret store");
    return std::shared_ptr<DatabaseManager>(new DatabaseManager(std::move(dependencies)));
}

void DatabaseManager::configureShared(Dependencies dependencies) {
    std::lock_guard lock(sharedMutex);
    sharedDependencies = std::move(dependencies);
}

DatabaseManager& DatabaseManager::shared() {
    std::lock_guard lock(sharedMutex);
    if (!sharedManager) {
        if (!sharedDependencies) throw std::logic_error("DatabaseManager::configureShared was not called");
        sharedManager = create(*sharedDependencies);
    }
    return *sharedManager;
}

DatabaseManager* DatabaseManager::sharedIfConfigured() {
    std::lock_guard lock(sharedMutex);
    if (!sharedManager) {
        if (!sharedDependencies) return nullptr;
        sharedManager = create(*sharedDependencies);
    }
    return sharedManager.get();
}

// --- files

fs::path DatabaseManager::databaseFilePath() {
    fs::path folder;
    try {
        folder = AppPaths::fromEnvironment().dataDir();
    } catch (const AppPathsError&) {
        folder = fs::temp_directory_path() / "tarnwick";
    }
    return folder / kDatabaseFileName;
}

std::int64_t DatabaseManager::databaseFilesTotalSize(const fs::path& path) {
    std::int64_t total = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path file = path;
        file += suffix;
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        if (!ec) total += static_cast<std::int64_t>(size);
    }
    return total;
}

// --- lifecycle and gates

std::string_view DatabaseManager::rawValue(LifecycleState state) {
    switch (state) {
        case LifecycleState::running:
            return "running";
        case LifecycleState::shuttingDown:
            return "shuttingDown";
        case LifecycleState::closed:
            return "closed";
    }
    return "closed";
}

DatabaseError DatabaseManager::unavailableError(LifecycleState state) {
    return DatabaseError(SQLITE_ERROR, std::string(kUnavailablePrefix) + std::string(rawValue(state)) + ").");
}

std::optional<DatabaseManager::LifecycleState> DatabaseManager::parseUnavailableState(const std::exception& error) {
    const auto* databaseError = dynamic_cast<const DatabaseError*>(&error);
    if (!databaseError) return std::nullopt;
    const std::string& message = databaseError->message();
    if (!message.starts_with(kUnavailablePrefix)) return std::nullopt;
    std::string rest = message.substr(std::string_view(kUnavailablePrefix).size());
    const auto trimmed = [](char c) { return c == ')' || c == '.' || c == ' '; };
    while (!rest.empty() && trimmed(rest.back())) rest.pop_back();
    while (!rest.empty() && trimmed(rest.front())) rest.erase(rest.begin());
    for (auto state : {LifecycleState::running, LifecycleState::shuttingDown, LifecycleState::closed}) {
        if (rest == rawValue(state)) return state;
    }
    return std::nullopt;
}

std::optional<DatabaseManager::LifecycleState> DatabaseManager::parseUnavailableState(std::exception_ptr error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return parseUnavailableState(e);
    } catch (...) {
        return std::nullopt;
    }
}

void DatabaseManager::setStateLocked(LifecycleState state) {
    lifecycleState_ = state;
    publishedState_.store(state);
}

std::shared_ptr<DatabasePool> DatabaseManager::gateLocked() const {
    if (lifecycleState_ == LifecycleState::running && dbPool_) return dbPool_;
    throw unavailableError(lifecycleState_);
}

std::shared_ptr<DatabasePool> DatabaseManager::requireReader() {
    std::lock_guard lock(mutex_);
    return gateLocked();
}

std::shared_ptr<DatabasePool> DatabaseManager::requireWriter() {
    std::lock_guard lock(mutex_);
    return gateLocked();
}

DatabaseManager::CountedPool DatabaseManager::beginAsyncOperation() {
    std::lock_guard lock(mutex_);
    auto pool = gateLocked();
    ++activeAsyncOperationCount_;
    return CountedPool(shared_from_this(), std::move(pool));
}

DatabaseManager::CountedPool::~CountedPool() {
    if (manager_) manager_->endAsyncOperation();
}

void DatabaseManager::endAsyncOperation() {
    std::lock_guard lock(mutex_);
    if (activeAsyncOperationCount_ < 1) return;
    if (--activeAsyncOperationCount_ == 0) drained_.notify_all();
}

std::int64_t DatabaseManager::activeAsyncOperationCount() const {
    std::lock_guard lock(mutex_);
    return activeAsyncOperationCount_;
}

void DatabaseManager::waitForDrainLocked(std::unique_lock<std::mutex>& lock) {
    drained_.wait(lock, [this] { return activeAsyncOperationCount_ < 1; });
}

void DatabaseManager::waitForAsyncOperationsToDrain() {
    std::unique_lock lock(mutex_);
    waitForDrainLocked(lock);
}

DatabaseManager::OperationPoolScope::OperationPoolScope(DatabasePool& pool) : previous_(boundOperationPool) {
    boundOperationPool = &pool;
}

DatabaseManager::OperationPoolScope::~OperationPoolScope() { boundOperationPool = previous_; }

DatabasePool* DatabaseManager::currentOperationPool() { return boundOperationPool; }

// --- shutdown

void DatabaseManager::shutdown() {
    std::unique_lock lock(mutex_);
    if (lifecycleState_ == LifecycleState::closed) return;
    if (lifecycleState_ == LifecycleState::shuttingDown) {
        waitForDrainLocked(lock);
        return;
    }
    setStateLocked(LifecycleState::shuttingDown);
    // Background jobs stop at their next batch; what is running now stops at
    // once (capture has drained before quitting reaches the database).
    backgroundStop_.request_stop();
    if (dbPool_) dbPool_->interrupt();
    interruptIntegrityScanLocked();

    auto observations = takeObservationsLocked();
    lock.unlock();
    for (auto& observation : observations) observation.cancel();
    for (auto& observation : observations) observation.wait();
    lock.lock();

    waitForDrainLocked(lock);
    auto pool = std::exchange(dbPool_, nullptr);
    lock.unlock();
    if (pool) {
        // Work that took the pool without being counted (or waits for its
        // writer) ends within moments once interrupted: the close waits for it
        // a little, since a pool left open costs the next start a scan.
        const auto deadline = std::chrono::steady_clock::now() + kCloseWait;
        for (;;) {
            try {
                pool->close();
                // Closed cleanly: the next open needs no integrity scan.
                std::error_code ec;
                fs::remove(database_open::inUseMarkerPath(databasePath_), ec);
                break;
            } catch (const DatabaseError& error) {
                if (error.resultCode() == SQLITE_BUSY && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                AppLog::error(AppLog::EventID::databaseManagerFailedToCloseDatabasePoolDuringShutdown, {}, error);
                break;
            } catch (const std::exception& error) {
                AppLog::error(AppLog::EventID::databaseManagerFailedToCloseDatabasePoolDuringShutdown, {}, error);
                break;
            }
        }
    }
    lock.lock();
    cancelMistypeEvidenceLoadsLocked();
    setStateLocked(LifecycleState::closed);
}

bool DatabaseManager::shutdownWithin(std::chrono::milliseconds bound) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread([self = shared_from_this(), done]() mutable {
        setCurrentThreadName("Tarnwick.DbQuit");
        self->shutdown();
        // Let go before telling: the caller may end the process right after,
        // and the manager's last reference must never go on this thread then.
        self.reset();
        done->set_value();
    }).detach();
    return finished.wait_for(bound) == std::future_status::ready;
}

void DatabaseManager::stopBackgroundJobs() {
    std::lock_guard lock(mutex_);
    backgroundStop_.request_stop();
}

std::stop_token DatabaseManager::backgroundStopToken() const {
    std::lock_guard lock(mutex_);
    return backgroundStop_.get_token();
}

bool DatabaseManager::isQuitStop(std::exception_ptr error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError& databaseError) {
        if ((databaseError.resultCode() & 0xff) == SQLITE_INTERRUPT) return true;
        const auto state = parseUnavailableState(databaseError);
        return state && *state != LifecycleState::running;
    } catch (...) {
        return false;
    }
}

void DatabaseManager::logBackgroundJobStopped() {
    AppLog::info(AppLog::EventID::databaseManagerBackgroundJobStoppedForQuit);
}

// --- scheduled reads

namespace {

thread_local std::optional<AppLogName> boundReadLabel;  // bound by the caller that queues reads

AppLogName laneName(bool utilityLane) {
    if (utilityLane) return "utility";
    return "foreground";
}

AppLogName intentName(DatabaseQueryIntent intent) {
    switch (intent) {
        case DatabaseQueryIntent::foreground:
            return "foreground";
        case DatabaseQueryIntent::background:
            return "background";
        case DatabaseQueryIntent::batch:
            return "batch";
    }
    return "background";
}

}  // namespace

const std::optional<AppLogName>& currentDatabaseReadLabel() { return boundReadLabel; }

ScopedDatabaseReadLabel::ScopedDatabaseReadLabel(std::optional<AppLogName> label)
    : previous_(std::exchange(boundReadLabel, label)) {}

ScopedDatabaseReadLabel::~ScopedDatabaseReadLabel() { boundReadLabel = previous_; }

DatabaseManager::ScheduledRead DatabaseManager::scheduleRead(AppLogName label, DatabaseQueryIntent intent) {
    const bool utilityLane = intent != DatabaseQueryIntent::foreground;
    return {boundReadLabel ? boundReadLabel->then(label) : label,
            boundReadLabel,
            intent,
            utilityLane,
            utilityLane && readsForHistoryFill(),
            budgetMs(intent),
            MonotonicClock::nowSeconds()};
}

void DatabaseManager::launchScheduledRead(const ScheduledRead& read, std::function<void()> work) {
    if (!read.utilityLane) {
        // The history fills wait while it is pending: it ends when the task
        // is gone, whether it ran or the queue dropped it.
        struct Pending {
            Pending() { user_activity::foregroundReadQueued(); }
            Pending(const Pending&) = delete;
            Pending& operator=(const Pending&) = delete;
            ~Pending() { user_activity::foregroundReadEnded(); }
        };
        foregroundReadQueue_->async([work = std::move(work), pending = std::make_shared<Pending>()] {
            const DatabasePool::ReservedReaders reserved;  // one each: the lane never waits for a job's reader
            work();
        });
        return;
    }
    {
        std::lock_guard lock(utilityPendingMutex_);
        auto& pending = read.historyFill                            ? utilityFillPending_
                        : read.intent == DatabaseQueryIntent::batch ? utilityBatchPending_
                                                                    : utilityBackgroundPending_;
        pending.push_back(std::move(work));
    }
    utilityReadQueue_->async([this] {
        std::function<void()> next;
        {
            std::lock_guard lock(utilityPendingMutex_);
            auto& pending = !utilityBackgroundPending_.empty() ? utilityBackgroundPending_
                            : !utilityBatchPending_.empty()    ? utilityBatchPending_
                                                               : utilityFillPending_;
            next = std::move(pending.front());
            pending.pop_front();
        }
        next();
    });
}

void DatabaseManager::reportScheduledRead(const ScheduledRead& read, double queueWaitMs, double executionMs,
                                          bool failed) {
    const double totalMs = queueWaitMs + executionMs;
    // One series per intent and lane, and per bound label: a series per read
    // would keep a thousand samples for each of them.
    const std::string boundLabel = read.boundLabel ? read.boundLabel->text() : std::string();
    std::vector<PerformanceTelemetry::Tag> tagList{{"intent", tarnwick::rawValue(read.intent)},
                                                   {"lane", read.utilityLane ? "utility" : "foreground"}};
    if (read.boundLabel) tagList.emplace_back("label", boundLabel);
    const PerformanceTelemetry::Tags tags(tagList);  // borrows `tagList`
    if (failed) PerformanceTelemetry::increment("db_read.failed", 1, tags);
    PerformanceTelemetry::recordSample("db_read.queue_wait_ms", queueWaitMs, tags);
    PerformanceTelemetry::recordSample("db_read.execution_ms", executionMs, tags);
    PerformanceTelemetry::recordSample("db_read.total_ms", totalMs, tags);
    if (totalMs > read.budgetMs) {
        PerformanceTelemetry::increment("db_read.slo_exceeded", 1, tags);
        using Key = AppLog::FieldKey;
        AppLog::info(
            AppLog::EventID::databaseManagerDbReadSlowIntentLaneQueueDelayMsExecutionMs,
            {AppLog::Field::name(Key::intent, intentName(read.intent)),
             AppLog::Field::name(Key::lane, laneName(read.utilityLane)), AppLog::Field::name(Key::label, read.label),
             AppLog::Field::integer(Key::queueDelayMilliseconds, static_cast<std::int64_t>(queueWaitMs)),
             AppLog::Field::integer(Key::executionMilliseconds, static_cast<std::int64_t>(executionMs)),
             AppLog::Field::integer(Key::totalMilliseconds, static_cast<std::int64_t>(totalMs)),
             AppLog::Field::integer(Key::budgetMilliseconds, static_cast<std::int64_t>(read.budgetMs))});
    }
}

// --- observations

std::optional<std::uint64_t> DatabaseManager::registerObservation(const ObservationHandle& handle) {
    std::lock_guard lock(mutex_);
    if (lifecycleState_ == LifecycleState::shuttingDown) return std::nullopt;
    const auto id = nextObservationID_++;
    observationTasks_.emplace(id, handle);
    return id;
}

std::shared_ptr<DatabasePool> DatabaseManager::observationLoopPool() {
    std::lock_guard lock(mutex_);
    if (lifecycleState_ != LifecycleState::running) return nullptr;
    return dbPool_;
}

void DatabaseManager::removeObservation(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    observationTasks_.erase(id);
}

std::vector<ObservationHandle> DatabaseManager::takeObservationsLocked() {
    std::vector<ObservationHandle> handles;
    handles.reserve(observationTasks_.size());
    for (auto& [id, handle] : observationTasks_) handles.push_back(handle);
    observationTasks_.clear();
    return handles;
}

void DatabaseManager::cancelAllObservations() {
    std::vector<ObservationHandle> handles;
    {
        std::lock_guard lock(mutex_);
        handles = takeObservationsLocked();
    }
    for (auto& handle : handles) handle.cancel();
    for (auto& handle : handles) handle.wait();
}

std::size_t DatabaseManager::observationCount() const {
    std::lock_guard lock(mutex_);
    return observationTasks_.size();
}

void DatabaseManager::logObservationError(std::uint64_t id, std::int64_t consecutiveErrors, std::exception_ptr error) {
    const AppLog::Fields fields{AppLog::Field::integer(AppLog::FieldKey::id, static_cast<std::int64_t>(id))};
    if (consecutiveErrors >= 3) {
        AppLog::error(AppLog::EventID::databaseObservationDbObserverIdConsecutiveErrorsBackoffMs, fields, error);
    } else {
        AppLog::info(AppLog::EventID::databaseObservationDbObserverRetryIdConsecutiveErrorsBackoffMs, fields);
    }
}

// --- mistype evidence

mistype_evidence_queries::MistypePairsByTarget DatabaseManager::loadMistypeEvidence(
    const std::string& inputSourceID, const std::vector<mistype_evidence_queries::MistypeEvidenceTarget>& targets,
    const mistype_evidence_queries::MistypeEvidenceRevision& revision) {
    const mistype_evidence_queries::MistypeEvidenceLoadKey loadKey{{inputSourceID, targets}, revision};
    std::unique_lock lock(mutex_);
    if (auto cached = mistypeEvidenceCache_.find(loadKey.cacheKey);
        cached != mistypeEvidenceCache_.end() && cached->second.revision == revision) {
        auto pairs = cached->second.pairsByTargetID;
        const auto unkept = cached->second.unkeptRows;
        lock.unlock();
        PerformanceTelemetry::increment("training_mistype_evidence.cache_hit");
        if (unkept) keepMistypeEvidence(loadKey, unkept);
        return pairs;
    }
    if (auto running = mistypeEvidenceLoads_.find(loadKey); running != mistypeEvidenceLoads_.end()) {
        auto result = running->second->result;
        lock.unlock();
        PerformanceTelemetry::increment("training_mistype_evidence.load_coalesced");
        return result.get();
    }

    // The first requester runs the load on its own thread; later ones wait for it.
    auto load = std::make_shared<MistypeEvidenceLoad>();
    load->generation = mistypeEvidenceGeneration_;
    mistypeEvidenceLoads_.emplace(loadKey, load);
    lock.unlock();

    mistype_evidence_queries::MistypePairsByTarget pairs;
    std::exception_ptr error;
    // The words read for the pairs, to keep; none when they came from the last launch's copy.
    std::shared_ptr<const mistype_evidence_queries::MistypeRows> scanned;
    try {
        if (dependencies_.loadMistypeEvidence) {
            pairs = dependencies_.loadMistypeEvidence(*this, inputSourceID, targets, revision, load->stop.get_token());
        } else {
            pairs = scheduledRead(
                "database_manager.load_mistype_evidence", [&, stop = load->stop.get_token()](Connection& reader) {
                    // The last launch's words, while none of the window changed since.
                    scanned.reset();
                    if (auto kept = kept_mistype_evidence::lookUp(reader, inputSourceID, targets, revision)) {
                        PerformanceTelemetry::increment("training_mistype_evidence.kept_load");
                        return std::move(*kept);
                    }
                    auto rows = std::make_shared<const mistype_evidence_queries::MistypeRows>(
                        mistype_evidence_queries::readMistypeRows(reader, inputSourceID, revision.windowStartMs, stop));
                    scanned = rows;
                    return mistype_evidence_queries::pairsOfRows(targets, *rows, revision.windowStartMs);
                });
        }
    } catch (...) {
        error = std::current_exception();
    }

    lock.lock();
    if (auto entry = mistypeEvidenceLoads_.find(loadKey);
        entry != mistypeEvidenceLoads_.end() && entry->second == load) {
        mistypeEvidenceLoads_.erase(entry);
    }
    // A load begun before a cancellation never stores its result.
    const bool current = !error && load->generation == mistypeEvidenceGeneration_;
    if (current) {
        mistypeEvidenceCache_[loadKey.cacheKey] = {revision, pairs, scanned};
        if (mistypeEvidenceCache_.size() >= 17) {
            auto kept = std::move(mistypeEvidenceCache_[loadKey.cacheKey]);
            mistypeEvidenceCache_.clear();
            mistypeEvidenceCache_.emplace(loadKey.cacheKey, std::move(kept));
        }
    }
    lock.unlock();

    if (error) {
        load->promise.set_exception(error);
        std::rethrow_exception(error);
    }
    load->promise.set_value(pairs);
    if (current && scanned) keepMistypeEvidence(loadKey, scanned);
    return pairs;
}

void DatabaseManager::keepMistypeEvidence(const mistype_evidence_queries::MistypeEvidenceLoadKey& loadKey,
                                          const std::shared_ptr<const mistype_evidence_queries::MistypeRows>& rows) {
    // Unless the writer is busy (the history's fills may hold it for
    // seconds): a load never waits for it.
    const auto& source = loadKey.cacheKey.inputSourceID;
    bool kept = false;
    try {
        kept = requireWriter()->writeIfFree(
            [&](Connection& db) { kept_mistype_evidence::keep(db, source, {loadKey.revision, *rows}); });
    } catch (const std::exception& keepError) {
        logCaughtError("database_manager.keep_mistype_evidence", keepError);
    }
    if (!kept) return;
    // The words are those of every set of targets read at this revision.
    std::lock_guard lock(mutex_);
    for (auto& [key, cached] : mistypeEvidenceCache_) {
        if (key.inputSourceID == source && cached.revision == loadKey.revision) cached.unkeptRows.reset();
    }
}

void DatabaseManager::cancelMistypeEvidenceLoadsLocked() {
    for (auto& [key, load] : mistypeEvidenceLoads_) load->stop.request_stop();
    mistypeEvidenceLoads_.clear();
    mistypeEvidenceCache_.clear();
    ++mistypeEvidenceGeneration_;
}

void DatabaseManager::cancelMistypeEvidenceLoads() {
    std::lock_guard lock(mutex_);
    cancelMistypeEvidenceLoadsLocked();
}

std::size_t DatabaseManager::mistypeEvidenceCacheSize() const {
    std::lock_guard lock(mutex_);
    return mistypeEvidenceCache_.size();
}

}  // namespace tarnwick
