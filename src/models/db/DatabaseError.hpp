#pragma once

#include <stdexcept>
#include <string>

#include "diagnostics/AppLog.hpp"

struct sqlite3;

namespace tarnwick {

// An error of the database engine, or one the database layer raises in its
// terms: an SQLite result code, a message and, when a statement failed, its
// text. Statement arguments never appear in it, so a key bound to a statement
// cannot leak through an error description.
class DatabaseError : public std::runtime_error, public AppLog::ErrorIdentity {
public:
    DatabaseError(int extendedResultCode, std::string message, std::string sql = {}, int systemErrno = 0);

    // The primary result code (SQLITE_ERROR, SQLITE_BUSY, ...).
    int resultCode() const { return extendedResultCode_ & 0xff; }
    int extendedResultCode() const { return extendedResultCode_; }
    const std::string& message() const { return message_; }
    const std::string& sql() const { return sql_; }
    // The operating system's error number behind an I/O error (ENOSPC for a
    // full disk); 0 when none was kept.
    int systemErrno() const { return systemErrno_; }

    // Another connection held the lock the work needed (SQLITE_BUSY or SQLITE_LOCKED).
    bool isBusyOrLocked() const;
    // The engine could not read or write its files (SQLITE_IOERR).
    bool isDiskError() const;

    std::string errorDomain() const override { return "sqlite"; }
    std::int64_t errorCode() const override { return resultCode(); }

    // The connection's last error for a call that returned `resultCode`.
    static DatabaseError fromConnection(sqlite3* db, int resultCode, std::string sql = {});
    // Work the database layer gave up before it finished (SQLITE_ABORT).
    static DatabaseError aborted(std::string message);

private:
    int extendedResultCode_;
    std::string message_;
    std::string sql_;
    int systemErrno_ = 0;
};

}  // namespace tarnwick
