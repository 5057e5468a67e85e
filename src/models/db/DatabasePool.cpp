#include "models/db/DatabasePool.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>

namespace tarnwick {

namespace {

DatabaseError closedPoolError() { return DatabaseError(SQLITE_MISUSE, "Connection is closed"); }

thread_local bool reservedReadersAllowed = false;

// Polled by SQLite every few hundred virtual-machine steps of a statement.
int stopWhenInterrupted(void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; }
constexpr int kInterruptPollSteps = 1000;

DatabaseError busyPoolError() {
    return DatabaseError(SQLITE_BUSY, "unable to close due to unfinalized statements or unfinished backups");
}

}  // namespace

DatabasePool::DatabasePool(std::filesystem::path path, DatabaseConfiguration configuration)
    : path_(std::move(path)), configuration_(std::move(configuration)) {
    if (configuration_.readonly) {
        // No writer: open one reader now so that a bad file fails here.
        releaseReader(acquireReader(false), false);
        return;
    }
    writer_ = openConnection(/*writer=*/true);
    writer_->setCommitObserver([this](const TableSet& tables) { notifyCommit(tables); });
}

DatabasePool::~DatabasePool() {
    try {
        close();
    } catch (const DatabaseError&) {
        // Connections close themselves when destroyed.
    }
}

std::unique_ptr<Connection> DatabasePool::openConnection(bool writer) {
    const auto mode = configuration_.readonly ? Connection::OpenMode::readOnly
                      : writer                ? Connection::OpenMode::readWriteCreate
                                              : Connection::OpenMode::readOnly;
    auto connection = std::make_unique<Connection>(path_.string(), mode);
    if (configuration_.prepareDatabase) configuration_.prepareDatabase(*connection);
    connection->setBusyTimeout(configuration_.busyTimeout);
    sqlite3_progress_handler(connection->handle(), kInterruptPollSteps, &stopWhenInterrupted, &interrupted_);
    if (configuration_.foreignKeysEnabled) connection->execute("PRAGMA foreign_keys = ON");
    if (writer) {
        // Reads the file: a wrong key or a foreign file fails here.
        connection->fetchOne<std::string>("PRAGMA journal_mode = WAL");
        connection->execute("PRAGMA synchronous = NORMAL");
    } else {
        // Each commit empties a reader's page cache, so it mostly holds one
        // read's own pages: 1 MB keeps the upper pages of the indexes a read
        // walks, and the readers of a launch busy at once (the history's
        // fills beside the tabs' first reads) hold half the default.
        connection->execute("PRAGMA cache_size = -1024");
    }
    return connection;
}

DatabasePool::ReservedReaders::ReservedReaders() : previous_(std::exchange(reservedReadersAllowed, true)) {}

DatabasePool::ReservedReaders::~ReservedReaders() { reservedReadersAllowed = previous_; }

bool DatabasePool::mayLeaseReserved() { return reservedReadersAllowed; }

int DatabasePool::sharedReaderCount() const { return std::max(1, configuration_.maximumReaderCount); }

int DatabasePool::mostReaderLeases() const {
    return sharedReaderCount() + std::max(0, configuration_.reservedReaderCount);
}

std::unique_ptr<Connection> DatabasePool::acquireReader(bool reserved) {
    const int shared = sharedReaderCount();
    const int most = mostReaderLeases();
    std::unique_lock lock(readersMutex_);
    for (;;) {
        if (closed_) throw closedPoolError();
        if (leasedReaders_ < most && (reserved || sharedLeases_ < shared)) {
            ++leasedReaders_;
            if (!reserved) ++sharedLeases_;
            if (!idleReaders_.empty()) {
                auto connection = std::move(idleReaders_.back().connection);
                idleReaders_.pop_back();
                checkReadersLocked();
                return connection;
            }
            ++readerCount_;
            checkReadersLocked();
            lock.unlock();
            try {
                return openConnection(/*writer=*/false);
            } catch (...) {
                lock.lock();
                --readerCount_;
                --leasedReaders_;
                if (!reserved) --sharedLeases_;
                checkReadersLocked();
                readerReleased_.notify_all();
                throw;
            }
        }
        readerReleased_.wait(lock);
    }
}

void DatabasePool::releaseReader(std::unique_ptr<Connection> connection, bool reserved) {
    // An idle reader keeps no pages: the next read would mostly find them
    // stale (every commit of the writer empties a reader's cache), and idle
    // readers with full caches cost megabytes while the history jobs run.
    connection->releaseCachedPages();
    {
        std::lock_guard lock(readersMutex_);
        --leasedReaders_;
        if (!reserved) --sharedLeases_;
        const auto now = std::chrono::steady_clock::now();
        idleReaders_.push_back({std::move(connection), now});
        // Readers beyond the shared count close once unused for a while (here,
        // before a close of the pool can pass): the reserve keeps its schema
        // and statements through a burst of reads, not for the whole run.
        while (readerCount_ > sharedReaderCount() && !idleReaders_.empty() &&
               now - idleReaders_.front().since >= configuration_.surplusReaderIdle) {
            idleReaders_.erase(idleReaders_.begin());  // the least recently used; closes it, never throwing
            --readerCount_;
        }
        checkReadersLocked();
    }
    // Waiters of both kinds: a shared lease given back may be the one a
    // waiting shared read needs while a reserved one waits too.
    readerReleased_.notify_all();
}

void DatabasePool::openIdleReaders() {
    const auto full = [this] { return closed_ || readerCount_ >= mostReaderLeases(); };
    for (;;) {
        {
            std::lock_guard lock(readersMutex_);
            if (full()) return;
            ++openingReaders_;
        }
        // A close waits for this one, so that no connection outlives the pool.
        std::unique_ptr<Connection> connection;
        std::exception_ptr failure;
        try {
            connection = openConnection(/*writer=*/false);
            connection->prepare("SELECT 1 FROM sqlite_schema LIMIT 0");  // reads the schema
            connection->releaseCachedPages();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(readersMutex_);
            --openingReaders_;
            // Else a read opened one meanwhile, or the pool closed: this one closes.
            if (!failure && !full()) {
                ++readerCount_;
                // The least recently used end: leases take the most recent first.
                idleReaders_.insert(idleReaders_.begin(), {std::move(connection), std::chrono::steady_clock::now()});
                checkReadersLocked();
            }
        }
        connection.reset();
        readerReleased_.notify_all();
        if (failure) std::rethrow_exception(failure);
    }
}

void DatabasePool::checkReadersLocked() const {
    assert(readerCount_ == static_cast<int>(idleReaders_.size()) + leasedReaders_);
    assert(0 <= sharedLeases_ && sharedLeases_ <= leasedReaders_);
    assert(sharedLeases_ <= sharedReaderCount());
    assert(leasedReaders_ <= mostReaderLeases());
}

std::unique_ptr<Connection> DatabasePool::openOwnReader() {
    if (closed_) throw closedPoolError();
    return openConnection(/*writer=*/false);
}

int DatabasePool::openReaderCount() const {
    std::lock_guard lock(readersMutex_);
    return readerCount_;
}

void DatabasePool::WriterTurns::lock() {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    turnChanged_.wait(lock, [&] { return serving_ == ticket; });
}

bool DatabasePool::WriterTurns::try_lock() {
    std::lock_guard lock(mutex_);
    if (nextTicket_ != serving_) return false;
    ++nextTicket_;
    return true;
}

bool DatabasePool::WriterTurns::askedByAnother() {
    std::lock_guard lock(mutex_);
    return nextTicket_ - serving_ > 1;
}

std::chrono::steady_clock::duration DatabasePool::WriterTurns::quietFor() {
    std::lock_guard lock(mutex_);
    if (nextTicket_ != serving_) return {};
    return std::chrono::steady_clock::now() - lastTurnEnded_;
}

void DatabasePool::WriterTurns::unlock() {
    {
        std::lock_guard lock(mutex_);
        assert(serving_ < nextTicket_ && "unlock without the writer's turn");
        ++serving_;
        lastTurnEnded_ = std::chrono::steady_clock::now();
    }
    turnChanged_.notify_all();
}

bool DatabasePool::writeGivingWay(const std::function<void(Connection&)>& operation) {
    struct Watch {
        std::atomic<bool>& interrupted;
        WriterTurns& turns;
        bool gaveWay = false;
    } watch{interrupted_, writerTurns_};
    const auto stopWhenAsked = [](void* context) {
        auto& watch = *static_cast<Watch*>(context);
        if (watch.interrupted.load()) return 1;
        if (!watch.turns.askedByAnother()) return 0;
        watch.gaveWay = true;
        return 1;
    };
    WriterLease lease(*this);
    Connection& writer = lease.connection();
    sqlite3_progress_handler(writer.handle(), kInterruptPollSteps, stopWhenAsked, &watch);
    const auto restoreHandler = [&] {
        sqlite3_progress_handler(writer.handle(), kInterruptPollSteps, &stopWhenInterrupted, &interrupted_);
    };
    try {
        writer.executeCached("BEGIN IMMEDIATE TRANSACTION");
        operation(writer);
        writer.executeCached("COMMIT TRANSACTION");
    } catch (const DatabaseError& error) {
        restoreHandler();
        rollbackQuietly(writer);
        if (watch.gaveWay && !interrupted_.load() && error.resultCode() == SQLITE_INTERRUPT) return false;
        throw;
    } catch (...) {
        restoreHandler();
        rollbackQuietly(writer);
        throw;
    }
    restoreHandler();
    return true;
}

DatabasePool::WriterLease::WriterLease(DatabasePool& pool)
    : WriterLease(pool, std::unique_lock<WriterTurns>(pool.writerTurns_)) {}

DatabasePool::WriterLease::WriterLease(DatabasePool& pool, std::try_to_lock_t)
    : WriterLease(pool, std::unique_lock<WriterTurns>(pool.writerTurns_, std::try_to_lock)) {}

DatabasePool::WriterLease::WriterLease(DatabasePool& pool, std::unique_lock<WriterTurns> lock) : lock_(std::move(lock)) {
    if (pool.closed_) throw closedPoolError();
    if (!pool.writer_) throw DatabaseError(SQLITE_READONLY, "attempt to write a readonly database");
    connection_ = pool.writer_.get();
}

bool DatabasePool::writeIfFree(const std::function<void(Connection&)>& operation) {
    WriterLease lease(*this, std::try_to_lock);
    if (!lease.held()) return false;
    inWriteTransaction(lease.connection(), operation);
    return true;
}

DatabasePool::ReadTransaction::ReadTransaction(Connection& connection) : connection_(connection) {
    connection_.executeCached("BEGIN DEFERRED TRANSACTION");
}

DatabasePool::ReadTransaction::~ReadTransaction() {
    if (connection_.isAutocommit()) return;
    try {
        connection_.executeCached("COMMIT TRANSACTION");
    } catch (const DatabaseError&) {
        rollbackQuietly(connection_);
    }
}

void DatabasePool::rollbackQuietly(Connection& connection) {
    if (connection.isAutocommit()) return;
    try {
        connection.execute("ROLLBACK TRANSACTION");
    } catch (const DatabaseError&) {
        // The engine already rolled back, or the connection is unusable.
    }
}

void DatabasePool::close() {
    {
        std::unique_lock writerLock(writerTurns_, std::try_to_lock);
        if (!writerLock.owns_lock()) throw busyPoolError();
        std::unique_lock lock(readersMutex_);
        if (closed_) return;
        if (leasedReaders_ > 0) throw busyPoolError();
        readerReleased_.wait(lock, [this] { return openingReaders_ == 0; });  // moments: one reader's open
        while (!idleReaders_.empty()) {
            idleReaders_.back().connection->close();
            idleReaders_.pop_back();
            --readerCount_;
        }
        checkReadersLocked();
        if (writer_) writer_->close();  // the last connection checkpoints the WAL
        writer_.reset();
        closed_ = true;
    }
    readerReleased_.notify_all();
    stopObservations();
}

bool DatabasePool::addTransactionObserver(const std::shared_ptr<TransactionObserver>& observer) {
    std::lock_guard lock(observersMutex_);
    if (observationsStopped_) return false;
    observers_.push_back(observer);
    return true;
}

void DatabasePool::removeTransactionObserver(const TransactionObserver* observer) {
    std::lock_guard lock(observersMutex_);
    std::erase_if(observers_, [observer](const std::weak_ptr<TransactionObserver>& weak) {
        auto strong = weak.lock();
        return !strong || strong.get() == observer;
    });
}

void DatabasePool::stopObservations() {
    std::vector<std::weak_ptr<TransactionObserver>> observers;
    {
        std::lock_guard lock(observersMutex_);
        observationsStopped_ = true;
        observers.swap(observers_);
    }
    for (const auto& weak : observers) {
        if (auto observer = weak.lock()) observer->databaseWillStopObservations();
    }
}

void DatabasePool::resumeObservations() {
    std::lock_guard lock(observersMutex_);
    if (!closed_) observationsStopped_ = false;
}

void DatabasePool::notifyCommit(const TableSet& tables) {
    std::vector<std::shared_ptr<TransactionObserver>> observers;
    {
        std::lock_guard lock(observersMutex_);
        observers.reserve(observers_.size());
        for (const auto& weak : observers_) {
            if (auto observer = weak.lock()) observers.push_back(std::move(observer));
        }
    }
    for (const auto& observer : observers) observer->databaseDidCommit(tables);
}

}  // namespace tarnwick
