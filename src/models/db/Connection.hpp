#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "models/db/DatabaseError.hpp"
#include "models/db/DatabaseRegion.hpp"
#include "models/db/Statement.hpp"

struct sqlite3;

namespace tarnwick {

// A statement lent by a connection's statement cache, reset with its bindings
// cleared when the handle goes. Movable, not copyable; used on the connection's
// thread while the connection lives.
class CachedStatement {
public:
    CachedStatement(CachedStatement&& other) noexcept;
    CachedStatement& operator=(CachedStatement&&) = delete;
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;
    ~CachedStatement();

    Statement& operator*() { return *statement_; }
    Statement* operator->() { return statement_; }

private:
    friend class Connection;
    CachedStatement(Statement& statement, bool& busy) : statement_(&statement), busy_(&busy) { busy = true; }
    explicit CachedStatement(Statement owned);

    Statement* statement_ = nullptr;
    bool* busy_ = nullptr;             // the cache entry's mark while lent
    std::optional<Statement> owned_;   // a statement outside the cache
};

// One SQLite (SQLCipher) connection. Used by one thread at a time; the pool
// hands each connection to one caller at a time. Closed when destroyed.
class Connection {
public:
    enum class OpenMode { readOnly, readWrite, readWriteCreate };

    // Opens `path` (":memory:" for a private in-memory database). Throws
    // `DatabaseError` when the engine refuses.
    Connection(const std::string& path, OpenMode mode);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Closes now; throws `DatabaseError` when the engine cannot close (the
    // connection then stays open). Closing twice does nothing.
    void close();
    bool isOpen() const { return db_ != nullptr; }

    sqlite3* handle() const { return db_; }
    const std::string& path() const { return path_; }

    // Keys the connection through the engine's keying call, so the key never
    // stands in statement text: `keyText` is "x'<64 hex digits>'" for a raw key.
    void key(std::string_view keyText);
    void setBusyTimeout(std::chrono::milliseconds timeout);
    // Turns the connection's triggers off or back on. A change makes every
    // prepared statement of the connection prepare again at its next step.
    void setTriggersEnabled(bool enabled);

    Statement prepare(std::string_view sql);
    // The prepared statement of `sql` from the connection's cache, prepared
    // once and reused for the life of the connection. While a text's statement
    // is lent, asking for the same text again gives a fresh statement outside
    // the cache. A full cache gives up its least recently used statement that
    // is not lent.
    CachedStatement cached(std::string_view sql);
    // Runs one statement without arguments from the cache (transaction control).
    void executeCached(const std::string& sql);
    // Transaction control by name, from the cache. `name` is a fixed
    // identifier of the caller's (letters, digits and '_'), never input.
    void savepoint(std::string_view name);
    void releaseSavepoint(std::string_view name);
    void rollBackToSavepoint(std::string_view name);
    // A transaction of the caller's own, outside the pool's `write`.
    void beginImmediate();
    void commit();
    void rollback();
    // Runs one or more statements without arguments.
    void execute(std::string_view sql);
    // Runs one statement with arguments bound to ?1, ?2, ... (cached).
    template <typename... Args>
    void run(std::string_view sql, const Args&... args) {
        auto statement = cached(sql);
        statement->bindAll(args...);
        statement->run();
    }
    // The first column of the first row; none when there is no row (cached).
    template <typename T, typename... Args>
    std::optional<T> fetchOne(std::string_view sql, const Args&... args) {
        auto statement = cached(sql);
        statement->bindAll(args...);
        if (!statement->step()) return std::nullopt;
        return statement->template column<T>(0);
    }
    // The first column of every row (cached).
    template <typename T, typename... Args>
    std::vector<T> fetchColumn(std::string_view sql, const Args&... args) {
        auto statement = cached(sql);
        statement->bindAll(args...);
        std::vector<T> values;
        while (statement->step()) values.push_back(statement->template column<T>(0));
        return values;
    }

    // Statements the cache holds at most.
    static constexpr std::size_t kStatementCacheCapacity = 128;
    std::size_t cachedStatementCount() const { return statementCache_.size(); }

    // Makes `image` this connection's main database, read-only and in place:
    // the bytes must stay alive and unchanged until the connection is closed.
    // The image comes from outside, so nothing in it may run code of its own
    // (defensive mode, untrusted schema). False when the engine refuses it.
    bool deserializeUntrustedImage(unsigned char* image, std::size_t size);

    bool tableExists(std::string_view name);
    std::int64_t lastInsertRowid() const;
    // Rows the last INSERT, UPDATE or DELETE of this connection changed, as the
    // engine counts them (rows of triggers not included); asks the engine, runs no SQL.
    std::int64_t changes() const;
    bool isAutocommit() const;
    // Hands back the page cache's pages that no running statement holds.
    void releaseCachedPages();
    // Bytes the page cache holds now.
    std::int64_t cachedPageBytes() const;

    // Reads tracking: between `beginReadTracking` and `endReadTracking` every
    // table that a prepared statement reads is recorded.
    void beginReadTracking();
    TableSet endReadTracking();
    // The columns `sql` reads, each as `updatedColumnMark(table, column)`; prepares it and runs nothing.
    TableSet readColumns(std::string_view sql);

    // Commit tracking (the pool's writer): after each committed transaction,
    // `observer` receives the tables that it changed, and beside each table
    // `rowsChangedMark(table)` when rows were added or removed (with
    // `rowsRemovedMark(table)` when some were removed; a row an INSERT OR
    // REPLACE displaces is not seen as removed) and
    // `updatedColumnMark(table, column)` for each column an UPDATE may have set. Called on the writing
    // thread, after the commit, with no lock of this connection held.
    void setCommitObserver(std::function<void(const TableSet&)> observer);

private:
    friend class Statement;

    static int authorize(void* self, int action, const char* arg1, const char* arg2, const char* dbName,
                         const char* trigger);
    static void didUpdate(void* self, int operation, const char* dbName, const char* table, long long rowid);
    static int willCommit(void* self);
    static void didRollback(void* self);

    // Around each step of a statement: write tracking and commit delivery.
    void willStep(TableSet* writtenTables);
    void didStep(const Statement& statement, TableSet* writtenTables, bool succeeded, long long changesBefore);

    struct CacheEntry {
        Statement statement;
        TableSet readTables;  // what the statement reads, for read tracking on reuse
        bool busy = false;
        std::uint64_t lastUse = 0;
    };
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    sqlite3* db_ = nullptr;
    std::string path_;
    std::unordered_map<std::string, std::unique_ptr<CacheEntry>, TextHash, std::equal_to<>> statementCache_;
    std::uint64_t statementUses_ = 0;

    bool trackingReads_ = false;
    TableSet readTables_;
    TableSet* readSink_ = nullptr;  // where the authorizer records read tables while caching
    TableSet* writeSink_ = nullptr;  // where the authorizer records written tables
    TableSet* readColumnSink_ = nullptr;  // where the authorizer records read columns (`readColumns`)

    std::function<void(const TableSet&)> commitObserver_;
    TableSet touchedTables_;  // changed by the open transaction
    bool commitPending_ = false;
};

}  // namespace tarnwick
