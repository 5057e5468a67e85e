#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/db/DatabaseError.hpp"
#include "models/db/DatabaseRegion.hpp"
#include "models/db/Statement.hpp"

struct sqlite3;

namespace tarnwick {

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

    Statement prepare(std::string_view sql);
    // Runs one statement without arguments from a cache of prepared
    // statements kept for the life of the connection (transaction control).
    void executeCached(const std::string& sql);
    // Runs one or more statements without arguments.
    void execute(std::string_view sql);
    // Runs one statement with arguments bound to ?1, ?2, ...
    template <typename... Args>
    void run(std::string_view sql, const Args&... args) {
        auto statement = prepare(sql);
        statement.bindAll(args...);
        statement.run();
    }
    // The first column of the first row; none when there is no row.
    template <typename T, typename... Args>
    std::optional<T> fetchOne(std::string_view sql, const Args&... args) {
        auto statement = prepare(sql);
        statement.bindAll(args...);
        if (!statement.step()) return std::nullopt;
        return statement.column<T>(0);
    }
    // The first column of every row.
    template <typename T, typename... Args>
    std::vector<T> fetchColumn(std::string_view sql, const Args&... args) {
        auto statement = prepare(sql);
        statement.bindAll(args...);
        std::vector<T> values;
        while (statement.step()) values.push_back(statement.column<T>(0));
        return values;
    }

    bool tableExists(std::string_view name);
    std::int64_t lastInsertRowid() const;
    bool isAutocommit() const;

    // Reads tracking: between `beginReadTracking` and `endReadTracking` every
    // table that a prepared statement reads is recorded.
    void beginReadTracking();
    TableSet endReadTracking();

    // Commit tracking (the pool's writer): after each committed transaction,
    // `observer` receives the tables that it changed. Called on the writing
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

    sqlite3* db_ = nullptr;
    std::string path_;
    std::map<std::string, Statement> cachedStatements_;

    bool trackingReads_ = false;
    TableSet readTables_;
    TableSet* writeSink_ = nullptr;  // where the authorizer records written tables

    std::function<void(const TableSet&)> commitObserver_;
    TableSet touchedTables_;  // changed by the open transaction
    bool commitPending_ = false;
};

}  // namespace tarnwick
