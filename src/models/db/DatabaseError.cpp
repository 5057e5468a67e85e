#include "models/db/DatabaseError.hpp"

#include <sqlite3.h>

namespace tarnwick {

namespace {

std::string describe(int code, const std::string& message, const std::string& sql) {
    std::string text = "SQLite error " + std::to_string(code & 0xff) + ": " + message;
    if (!sql.empty()) text += " - while executing `" + sql + "`";
    return text;
}

}  // namespace

DatabaseError::DatabaseError(int extendedResultCode, std::string message, std::string sql, int systemErrno)
    : std::runtime_error(describe(extendedResultCode, message, sql)),
      extendedResultCode_(extendedResultCode),
      message_(std::move(message)),
      sql_(std::move(sql)),
      systemErrno_(systemErrno) {}

DatabaseError DatabaseError::fromConnection(sqlite3* db, int resultCode, std::string sql) {
    int extended = resultCode;
    std::string message = sqlite3_errstr(resultCode);
    int systemErrno = 0;
    if (db) {
        systemErrno = sqlite3_system_errno(db);
        const int lastExtended = sqlite3_extended_errcode(db);
        if ((lastExtended & 0xff) == (resultCode & 0xff)) {
            extended = lastExtended;
            if (const char* text = sqlite3_errmsg(db)) message = text;
        }
    }
    return DatabaseError(extended, std::move(message), std::move(sql), systemErrno);
}

bool DatabaseError::isBusyOrLocked() const { return resultCode() == SQLITE_BUSY || resultCode() == SQLITE_LOCKED; }

bool DatabaseError::isDiskError() const { return resultCode() == SQLITE_IOERR; }

DatabaseError DatabaseError::aborted(std::string message) { return DatabaseError(SQLITE_ABORT, std::move(message)); }

}  // namespace tarnwick
