#include "models/db/Connection.hpp"

#include "models/db/SqliteLibrary.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <cstring>

namespace tarnwick {

namespace {

// SQLite folds identifiers in ASCII only; so do we.
std::string lowercased(const char* name) {
    std::string text(name);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

int openFlags(Connection::OpenMode mode) {
    // URIs: a scratch image names its VFS ("file:...?vfs="); plain paths are
    // unaffected, as none starts with "file:".
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_URI;
    switch (mode) {
        case Connection::OpenMode::readOnly:
            return flags | SQLITE_OPEN_READONLY;
        case Connection::OpenMode::readWrite:
            return flags | SQLITE_OPEN_READWRITE;
        case Connection::OpenMode::readWriteCreate:
            return flags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    }
    return flags;
}

}  // namespace

CachedStatement::CachedStatement(Statement owned) : owned_(std::move(owned)) { statement_ = &*owned_; }

CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), busy_(std::exchange(other.busy_, nullptr)) {
    if (other.owned_) {
        owned_.emplace(std::move(*other.owned_));
        other.owned_.reset();
        statement_ = &*owned_;
    }
}

CachedStatement::~CachedStatement() {
    if (!statement_) return;
    statement_->reset();
    if (busy_) *busy_ = false;
}

Connection::Connection(const std::string& path, OpenMode mode) : path_(path) {
    configureSqliteLibrary();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, openFlags(mode), nullptr);
    if (rc != SQLITE_OK) {
        DatabaseError error = DatabaseError::fromConnection(db, rc);
        sqlite3_close_v2(db);
        throw error;
    }
    db_ = db;
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_set_authorizer(db_, &Connection::authorize, this);
    // Sorts, temporary tables and indexes stay in memory: a temporary file
    // would hold decrypted rows on disk. Reads nothing, so it may precede the key.
    const int tempStore = sqlite3_exec(db_, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    if (tempStore != SQLITE_OK) {
        DatabaseError error = DatabaseError::fromConnection(db_, tempStore);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw error;
    }
}

Connection::~Connection() {
    statementCache_.clear();
    if (db_) sqlite3_close_v2(db_);
}

void Connection::close() {
    if (!db_) return;
    statementCache_.clear();
    const int rc = sqlite3_close(db_);
    if (rc != SQLITE_OK) throw DatabaseError::fromConnection(db_, rc);
    db_ = nullptr;
}

void Connection::key(std::string_view keyText) {
    const int rc = sqlite3_key(db_, keyText.data(), static_cast<int>(keyText.size()));
    if (rc != SQLITE_OK) throw DatabaseError::fromConnection(db_, rc);
}

void Connection::setBusyTimeout(std::chrono::milliseconds timeout) {
    sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
}

void Connection::setTriggersEnabled(bool enabled) {
    if (!db_) throw DatabaseError(SQLITE_MISUSE, "Connection is closed");
    int now = -1;
    const int rc = sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, enabled ? 1 : 0, &now);
    if (rc != SQLITE_OK) throw DatabaseError::fromConnection(db_, rc);
    if (now != (enabled ? 1 : 0)) throw DatabaseError(SQLITE_ERROR, "the engine kept its triggers as they were");
}

Statement Connection::prepare(std::string_view sql) {
    if (!db_) throw DatabaseError(SQLITE_MISUSE, "Connection is closed", std::string(sql));
    TableSet written;
    writeSink_ = &written;
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    writeSink_ = nullptr;
    if (rc != SQLITE_OK) throw DatabaseError::fromConnection(db_, rc, std::string(sql));
    if (!statement) throw DatabaseError(SQLITE_MISUSE, "Empty statement", std::string(sql));
    return Statement(*this, statement, std::string(sql), std::move(written));
}

CachedStatement Connection::cached(std::string_view sql) {
    if (auto it = statementCache_.find(sql); it != statementCache_.end()) {
        CacheEntry& entry = *it->second;
        if (entry.busy) return CachedStatement(prepare(sql));
        if (trackingReads_) readTables_.insert(entry.readTables.begin(), entry.readTables.end());
        entry.lastUse = ++statementUses_;
        return CachedStatement(entry.statement, entry.busy);
    }
    if (statementCache_.size() >= kStatementCacheCapacity) {
        auto oldest = statementCache_.end();
        for (auto it = statementCache_.begin(); it != statementCache_.end(); ++it) {
            if (!it->second->busy && (oldest == statementCache_.end() || it->second->lastUse < oldest->second->lastUse)) {
                oldest = it;
            }
        }
        if (oldest == statementCache_.end()) return CachedStatement(prepare(sql));  // every one is lent
        statementCache_.erase(oldest);
    }
    TableSet reads;
    readSink_ = &reads;
    std::optional<Statement> statement;
    try {
        statement.emplace(prepare(sql));
    } catch (...) {
        readSink_ = nullptr;
        throw;
    }
    readSink_ = nullptr;
    auto entry = std::make_unique<CacheEntry>(CacheEntry{std::move(*statement), std::move(reads), false, ++statementUses_});
    CacheEntry& stored = *statementCache_.emplace(std::string(sql), std::move(entry)).first->second;
    return CachedStatement(stored.statement, stored.busy);
}

TableSet Connection::readColumns(std::string_view sql) {
    TableSet columns;
    readColumnSink_ = &columns;
    try {
        prepare(sql);
    } catch (...) {
        readColumnSink_ = nullptr;
        throw;
    }
    readColumnSink_ = nullptr;
    return columns;
}

void Connection::executeCached(const std::string& sql) { cached(sql)->run(); }

namespace {

std::string savepointStatement(std::string_view verb, std::string_view name) {
    assert(!name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }));
    return std::string(verb) + std::string(name);
}

}  // namespace

void Connection::savepoint(std::string_view name) { executeCached(savepointStatement("SAVEPOINT ", name)); }

void Connection::releaseSavepoint(std::string_view name) {
    executeCached(savepointStatement("RELEASE SAVEPOINT ", name));
}

void Connection::rollBackToSavepoint(std::string_view name) {
    executeCached(savepointStatement("ROLLBACK TO SAVEPOINT ", name));
}

void Connection::beginImmediate() { executeCached("BEGIN IMMEDIATE"); }

void Connection::commit() { executeCached("COMMIT"); }

void Connection::rollback() { executeCached("ROLLBACK"); }

void Connection::execute(std::string_view sql) {
    if (!db_) throw DatabaseError(SQLITE_MISUSE, "Connection is closed", std::string(sql));
    const char* cursor = sql.data();
    const char* end = sql.data() + sql.size();
    while (cursor < end) {
        TableSet written;
        writeSink_ = &written;
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db_, cursor, static_cast<int>(end - cursor), &raw, &tail);
        writeSink_ = nullptr;
        const std::string text(cursor, tail ? static_cast<std::size_t>(tail - cursor) : std::strlen(cursor));
        if (rc != SQLITE_OK) throw DatabaseError::fromConnection(db_, rc, text);
        cursor = tail ? tail : end;
        if (!raw) continue;  // whitespace or a comment
        Statement statement(*this, raw, text, std::move(written));
        statement.run();
    }
}

bool Connection::deserializeUntrustedImage(unsigned char* image, std::size_t size) {
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    const auto bytes = static_cast<sqlite3_int64>(size);
    return sqlite3_deserialize(db_, "main", image, bytes, bytes, SQLITE_DESERIALIZE_READONLY) == SQLITE_OK;
}

bool Connection::tableExists(std::string_view name) {
    return fetchOne<bool>("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?)", name)
        .value_or(false);
}

std::int64_t Connection::lastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

bool Connection::isAutocommit() const { return sqlite3_get_autocommit(db_) != 0; }

void Connection::releaseCachedPages() {
    if (db_) sqlite3_db_release_memory(db_);
}

std::int64_t Connection::cachedPageBytes() const {
    int current = 0;
    int highest = 0;
    if (!db_ || sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0) != SQLITE_OK) return 0;
    return current;
}

void Connection::beginReadTracking() {
    trackingReads_ = true;
    readTables_.clear();
}

TableSet Connection::endReadTracking() {
    trackingReads_ = false;
    return std::exchange(readTables_, {});
}

void Connection::setCommitObserver(std::function<void(const TableSet&)> observer) {
    commitObserver_ = std::move(observer);
    if (commitObserver_) {
        sqlite3_update_hook(db_, &Connection::didUpdate, this);
        sqlite3_commit_hook(db_, &Connection::willCommit, this);
        sqlite3_rollback_hook(db_, &Connection::didRollback, this);
    } else {
        sqlite3_update_hook(db_, nullptr, nullptr);
        sqlite3_commit_hook(db_, nullptr, nullptr);
        sqlite3_rollback_hook(db_, nullptr, nullptr);
    }
}

int Connection::authorize(void* self, int action, const char* arg1, const char* arg2, const char* dbName, const char*) {
    auto* connection = static_cast<Connection*>(self);
    // Only the main schema counts: not temp, not attached copies.
    const bool mainSchema = !dbName || std::strcmp(dbName, "main") == 0;
    if (!mainSchema) return SQLITE_OK;
    switch (action) {
        case SQLITE_READ:
            if (connection->trackingReads_ && arg1) connection->readTables_.insert(lowercased(arg1));
            if (connection->readSink_ && arg1) connection->readSink_->insert(lowercased(arg1));
            if (connection->readColumnSink_ && arg1 && arg2) {
                connection->readColumnSink_->insert(updatedColumnMark(lowercased(arg1), lowercased(arg2)));
            }
            break;
        case SQLITE_INSERT:
        case SQLITE_DELETE:
            if (connection->writeSink_ && arg1) {
                const std::string table = lowercased(arg1);
                connection->writeSink_->insert(rowsChangedMark(table));
                if (action == SQLITE_DELETE) connection->writeSink_->insert(rowsRemovedMark(table));
                connection->writeSink_->insert(table);
            }
            break;
        case SQLITE_UPDATE:
            if (connection->writeSink_ && arg1) {
                const std::string table = lowercased(arg1);
                if (arg2) connection->writeSink_->insert(updatedColumnMark(table, lowercased(arg2)));
                connection->writeSink_->insert(table);
            }
            break;
        case SQLITE_CREATE_TABLE:
        case SQLITE_DROP_TABLE:
        case SQLITE_CREATE_VTABLE:
        case SQLITE_DROP_VTABLE:
            if (connection->writeSink_) {
                if (arg1) connection->writeSink_->insert(lowercased(arg1));
                connection->writeSink_->insert("sqlite_master");
            }
            break;
        case SQLITE_ALTER_TABLE:
            if (connection->writeSink_) {
                if (arg2) connection->writeSink_->insert(lowercased(arg2));
                connection->writeSink_->insert("sqlite_master");
            }
            break;
        case SQLITE_CREATE_INDEX:
        case SQLITE_DROP_INDEX:
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_DROP_TRIGGER:
        case SQLITE_CREATE_VIEW:
        case SQLITE_DROP_VIEW:
            if (connection->writeSink_) connection->writeSink_->insert("sqlite_master");
            break;
        default:
            break;
    }
    return SQLITE_OK;
}

void Connection::didUpdate(void* self, int operation, const char* dbName, const char* table, long long) {
    auto* connection = static_cast<Connection*>(self);
    if (dbName && std::strcmp(dbName, "main") != 0) return;
    if (!table) return;
    std::string name = lowercased(table);
    if (operation != SQLITE_UPDATE) connection->touchedTables_.insert(rowsChangedMark(name));
    if (operation == SQLITE_DELETE) connection->touchedTables_.insert(rowsRemovedMark(name));
    connection->touchedTables_.insert(std::move(name));
}

int Connection::willCommit(void* self) {
    static_cast<Connection*>(self)->commitPending_ = true;
    return 0;
}

void Connection::didRollback(void* self) {
    auto* connection = static_cast<Connection*>(self);
    connection->touchedTables_.clear();
    connection->commitPending_ = false;
}

void Connection::willStep(TableSet* writtenTables) { writeSink_ = writtenTables; }

void Connection::didStep(const Statement&, TableSet* writtenTables, bool succeeded, long long changesBefore) {
    writeSink_ = nullptr;
    if (!commitObserver_) return;
    if (succeeded && writtenTables && !writtenTables->empty()) {
        const bool changedRows = sqlite3_total_changes64(db_) != changesBefore;
        if (changedRows || writtenTables->count("sqlite_master")) {
            touchedTables_.insert(writtenTables->begin(), writtenTables->end());
        }
    }
    if (!commitPending_) return;
    commitPending_ = false;
    if (!succeeded || !isAutocommit()) return;  // the commit did not happen; the transaction goes on
    TableSet committed = std::exchange(touchedTables_, {});
    if (!committed.empty()) commitObserver_(committed);
}

}  // namespace tarnwick
