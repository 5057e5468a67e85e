#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "models/db/Connection.hpp"
#include "models/db/DatabaseRegion.hpp"

namespace tarnwick {

// How a pool opens its connections.
struct DatabaseConfiguration {
    // Open every connection read-only; `write` then fails.
    bool readonly = false;
    int maximumReaderCount = 5;
    // Readers beyond `maximumReaderCount` that only reads inside a
    // `DatabasePool::ReservedReaders` scope may lease, so that what a screen
    // waits for never waits for a long job's read to give a reader back.
    int reservedReaderCount = 0;
    // How long a reader beyond the shared count stays open unused: long
    // enough to serve the next burst of reads with its schema already read
    // (at launch, the other tabs' start after the first screen's).
    std::chrono::milliseconds surplusReaderIdle{2000};
    bool foreignKeysEnabled = true;
    std::chrono::milliseconds busyTimeout{5000};
    // Runs on every new connection before any other statement (the key).
    std::function<void(Connection&)> prepareDatabase;
};

// Told about commits of a pool's writer. Called on the writing thread while the
// writer is still held: an observer only records and schedules, never blocks.
class TransactionObserver {
public:
    virtual ~TransactionObserver() = default;
    // A transaction that changed `tables` has committed.
    virtual void databaseDidCommit(const TableSet& tables) = 0;
    // The pool is about to close: observation of it ends here.
    virtual void databaseWillStopObservations() = 0;
};

// One writer and up to `maximumReaderCount` readers (and the reserved ones)
// on one database file in WAL mode: readers run concurrently with each other
// and with the writer, and each read sees one committed state. Thread-safe.
//
// Locking: `writerTurns_` is held for the whole of one write and alone guards
// `writer_`; `readersMutex_` guards the reader bookkeeping; `observersMutex_`
// guards the observers. Order: `writerTurns_` before either of the others
// (a commit's observers are told, and a close empties the readers, with the
// writer held); the readers' and the observers' locks are never held together.
// The readers' lock is never held while a reader opens or runs a statement;
// idle readers close under it (a close never waits on the file's locks).
class DatabasePool {
public:
    // While one lives, the reads of its thread (on any pool) lease outside the
    // shared count, up to the reserved readers beyond it: they do not wait
    // while jobs hold every shared reader.
    class ReservedReaders {
    public:
        ReservedReaders();
        ~ReservedReaders();
        ReservedReaders(const ReservedReaders&) = delete;
        ReservedReaders& operator=(const ReservedReaders&) = delete;

    private:
        bool previous_;
    };

    // Opens the writer (creating the file unless read-only) and switches the
    // file to WAL. Throws `DatabaseError`, for a wrong key among others.
    DatabasePool(std::filesystem::path path, DatabaseConfiguration configuration);
    ~DatabasePool();
    DatabasePool(const DatabasePool&) = delete;
    DatabasePool& operator=(const DatabasePool&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Distinct for every pool the process makes, also where one reuses another's address.
    std::uint64_t serial() const { return serial_; }

    // Runs `operation(connection)` in a read transaction on a reader; waits for
    // a free reader when all are busy. The reader's page cache is emptied
    // when the operation ends.
    template <typename F>
    auto read(F&& operation) -> std::invoke_result_t<F&, Connection&> {
        ReaderLease lease(*this);
        ReadTransaction transaction(lease.connection());
        return operation(lease.connection());
    }

    // Like `read`, and also returns the tables the operation read.
    template <typename F>
    auto readTrackingRegion(F&& operation) -> std::pair<std::invoke_result_t<F&, Connection&>, DatabaseRegion> {
        ReaderLease lease(*this);
        Connection& connection = lease.connection();
        ReadTransaction transaction(connection);
        connection.beginReadTracking();
        try {
            auto value = operation(connection);
            return {std::move(value), DatabaseRegion::tables(connection.endReadTracking())};
        } catch (...) {
            connection.endReadTracking();
            throw;
        }
    }

    // A read-only connection of its own, outside the readers the reads share:
    // for one read that holds it for minutes (a scan of the whole file). The
    // pool's `interrupt` stops it too; close it before the pool.
    std::unique_ptr<Connection> openOwnReader();

    // Runs `operation(writer)` in an immediate transaction: committed when it
    // returns, rolled back when it throws.
    template <typename F>
    auto write(F&& operation) -> std::invoke_result_t<F&, Connection&> {
        WriterLease lease(*this);
        return inWriteTransaction(lease.connection(), operation);
    }

    // `write` at once if nobody holds or waits for the writer; false, with
    // nothing run, otherwise. For a write a screen's read would wait on that
    // can as well be made another time.
    bool writeIfFree(const std::function<void(Connection&)>& operation);

    // Like `write`, for a long write that can wait: when another write is
    // asked for while it runs, it is rolled back and returns false, so that
    // no other write waits behind it for long (capture's words, a screen's
    // save). True when it committed.
    bool writeGivingWay(const std::function<void(Connection&)>& operation);
    // How long nobody has held or asked for the writer: zero while someone
    // does. Before a write that gives way, so that it starts in a lull.
    std::chrono::steady_clock::duration writerQuietFor() { return writerTurns_.quietFor(); }

    // Runs `operation(writer)` outside any transaction (checkpoints, ATTACH).
    template <typename F>
    auto writeWithoutTransaction(F&& operation) -> std::invoke_result_t<F&, Connection&> {
        WriterLease lease(*this);
        return operation(lease.connection());
    }

    // Closes every connection, then ends the observations of the pool. Throws
    // `DatabaseError` (SQLITE_BUSY) and stays open while a read or write is
    // running. Later reads and writes fail.
    void close();
    bool isClosed() const { return closed_.load(); }

    // Makes every statement running or started later on any connection of the
    // pool fail with SQLITE_INTERRUPT (a write rolls back), so that a close can
    // follow without waiting for a long read. For the end of the pool's life.
    void interrupt() { interrupted_.store(true); }
    bool isInterrupted() const { return interrupted_.load(); }

    // Observers are held weakly. Returns false when observations have stopped.
    bool addTransactionObserver(const std::shared_ptr<TransactionObserver>& observer);
    void removeTransactionObserver(const TransactionObserver* observer);
    // Ends every observation of this pool (before it is taken out of service);
    // later observers are refused until `resumeObservations`.
    void stopObservations();
    void resumeObservations();

    int openReaderCount() const;

    // Opens idle readers, each with the schema read, until the pool holds as
    // many as its reads may lease together (the shared and the reserved): for
    // the reads about to run side by side (a screen's tabs loading together),
    // which would otherwise each open one and parse the schema first. Never
    // leases a reader, so no read waits on it; a close waits for the one it is
    // opening, and ends it.
    void openIdleReaders();

private:
    class ReaderLease {
    public:
        explicit ReaderLease(DatabasePool& pool)
            : pool_(pool), reserved_(mayLeaseReserved()), connection_(pool.acquireReader(reserved_)) {}
        ~ReaderLease() { pool_.releaseReader(std::move(connection_), reserved_); }
        ReaderLease(const ReaderLease&) = delete;
        ReaderLease& operator=(const ReaderLease&) = delete;
        Connection& connection() { return *connection_; }

    private:
        DatabasePool& pool_;
        const bool reserved_;
        std::unique_ptr<Connection> connection_;
    };

    // The writer in the order it was asked for. A job that writes in a loop
    // of short transactions would otherwise take it back at once each time
    // (a plain mutex favours the thread that just let go), keeping a waiting
    // write, such as capture's words, out for many of its turns.
    class WriterTurns {
    public:
        void lock();
        bool try_lock();  // only while nobody holds or waits for it
        void unlock();
        bool askedByAnother();  // by the holder: someone waits for its turn
        std::chrono::steady_clock::duration quietFor();

    private:
        // All under `mutex_`. serving_ <= nextTicket_: the turn served is one
        // handed out, and nobody holds the writer when they are equal.
        std::mutex mutex_;
        std::condition_variable turnChanged_;
        std::uint64_t nextTicket_ = 0;  // of the next asker
        std::uint64_t serving_ = 0;     // the ticket whose turn it is
        std::chrono::steady_clock::time_point lastTurnEnded_ = std::chrono::steady_clock::now();
    };

    class WriterLease {
    public:
        explicit WriterLease(DatabasePool& pool);
        // Without waiting: `held()` is false when another holds or waits for the writer.
        WriterLease(DatabasePool& pool, std::try_to_lock_t);
        bool held() const { return lock_.owns_lock(); }
        Connection& connection() { return *connection_; }

    private:
        WriterLease(DatabasePool& pool, std::unique_lock<WriterTurns> lock);
        std::unique_lock<WriterTurns> lock_;
        Connection* connection_;
    };

    // `operation` in one write transaction on `writer`, rolled back if it throws.
    template <typename F>
    static auto inWriteTransaction(Connection& writer, F& operation) -> std::invoke_result_t<F&, Connection&> {
        writer.executeCached("BEGIN IMMEDIATE TRANSACTION");
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F&, Connection&>>) {
                operation(writer);
                writer.executeCached("COMMIT TRANSACTION");
            } else {
                auto value = operation(writer);
                writer.executeCached("COMMIT TRANSACTION");
                return value;
            }
        } catch (...) {
            rollbackQuietly(writer);
            throw;
        }
    }

    // Ends a read transaction whatever the operation did.
    class ReadTransaction {
    public:
        explicit ReadTransaction(Connection& connection);
        ~ReadTransaction();
        ReadTransaction(const ReadTransaction&) = delete;
        ReadTransaction& operator=(const ReadTransaction&) = delete;

    private:
        Connection& connection_;
    };

    std::unique_ptr<Connection> openConnection(bool writer);
    static bool mayLeaseReserved();
    int sharedReaderCount() const;  // at least one
    int mostReaderLeases() const;   // the shared and the reserved
    std::unique_ptr<Connection> acquireReader(bool reserved);
    void releaseReader(std::unique_ptr<Connection> connection, bool reserved);
    // REQUIRES: `readersMutex_` held. Asserts the readers' invariants below.
    void checkReadersLocked() const;
    static void rollbackQuietly(Connection& connection);
    void notifyCommit(const TableSet& tables);

    const std::filesystem::path path_;
    const DatabaseConfiguration configuration_;
    std::atomic<bool> closed_{false};
    std::atomic<bool> interrupted_{false};

    WriterTurns writerTurns_;  // held for the whole of one write
    std::unique_ptr<Connection> writer_;  // used only by the holder of `writerTurns_`

    // The readers. Invariants, under the lock: readerCount_ ==
    // idleReaders_.size() + leasedReaders_; 0 <= sharedLeases_ <=
    // leasedReaders_ <= the shared count plus the reserve; sharedLeases_ <=
    // the shared count.
    mutable std::mutex readersMutex_;
    std::condition_variable readerReleased_;
    struct IdleReader {
        std::unique_ptr<Connection> connection;
        std::chrono::steady_clock::time_point since;
    };
    std::vector<IdleReader> idleReaders_;  // under `readersMutex_`; the most recently given back last
    int readerCount_ = 0;                  // under `readersMutex_`; open, idle or leased
    int leasedReaders_ = 0;                // under `readersMutex_`
    int sharedLeases_ = 0;  // under `readersMutex_`; of `leasedReaders_`, those leased outside a `ReservedReaders` scope
    int openingReaders_ = 0;  // under `readersMutex_`; opened ahead, not yet counted

    std::mutex observersMutex_;
    std::vector<std::weak_ptr<TransactionObserver>> observers_;  // under `observersMutex_`
    inline static std::atomic<std::uint64_t> serials_{0};
    const std::uint64_t serial_ = ++serials_;
    bool observationsStopped_ = false;  // under `observersMutex_`
};

}  // namespace tarnwick
