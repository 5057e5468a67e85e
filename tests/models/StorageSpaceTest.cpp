#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "models/db/Connection.hpp"
#include "models/db/DatabaseError.hpp"
#include "models/db/StorageSpace.hpp"
#include "shared/FaultInjection.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Which failures are a full disk: by SQLite's code, the system's error number
// an SQLite I/O error kept, or a system error's number.
TEST(StorageSpace, AFullDiskIsToldFromOtherFailures) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool full;
    };
    const auto errorOf = [](auto error) { return std::make_exception_ptr(error); };
    const Case cases[] = {
        {"database or disk is full", errorOf(DatabaseError(SQLITE_FULL, "database or disk is full")), true},
        {"I/O error, no space", errorOf(DatabaseError(SQLITE_IOERR_WRITE, "disk I/O error", "PRAGMA x", ENOSPC)), true},
        {"I/O error, quota", errorOf(DatabaseError(SQLITE_IOERR_SHMSIZE, "disk I/O error", "", EDQUOT)), true},
        {"I/O error, other", errorOf(DatabaseError(SQLITE_IOERR_READ, "disk I/O error", "", EIO)), false},
        {"busy", errorOf(DatabaseError(SQLITE_BUSY, "database is locked", "", ENOSPC)), false},
        {"write, no space", errorOf(std::system_error(ENOSPC, std::generic_category(), "write")), true},
        {"file system, no space",
         errorOf(fs::filesystem_error("copy", std::make_error_code(std::errc::no_space_on_device))), true},
        {"file system, denied",
         errorOf(fs::filesystem_error("copy", std::make_error_code(std::errc::permission_denied))), false},
        {"anything else", errorOf(std::runtime_error("no space left, says the text")), false},
    };
    const test::TempDir roomy;  // a folder with room: only the error itself can tell
    for (const auto& c : cases) {
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& error) {
            EXPECT_EQ(isOutOfSpace(error), c.full) << c.name;
        }
        EXPECT_EQ(isOutOfSpace(c.error, roomy.path()), c.full) << c.name;
    }
    const OutOfSpaceError words("/media/stick", "export your typing history");
    EXPECT_STREQ(words.what(), "There is not enough free space in /media/stick to export your typing history. Free some "
                               "space there, then try again. Your typing history is unchanged.");
}


// The database's file layer fails as the disk it stands for would: each
// injected failure of a commit, a read or a checkpoint comes back with
// SQLite's code for it, a full disk is told as one, and the rows committed
// before are whole afterwards.
TEST(StorageSpace, InjectedFailuresOfTheDatabaseFilesComeBackAsTheDiskWouldFailThem) {
    struct Case {
        const char* name;
        FileOperation operation;
        FileFault fault;
        const char* sql;
        int extendedCode;
        bool full;
    };
    const char* insert = "INSERT INTO t VALUES ('x')";
    const Case cases[] = {
        {"commit, disk full", FileOperation::write, FileFault::noSpace, insert, SQLITE_FULL, true},
        {"commit, cut short", FileOperation::write, FileFault::shortWrite, insert, SQLITE_FULL, true},
        {"commit, I/O error", FileOperation::write, FileFault::ioError, insert, SQLITE_IOERR_WRITE, false},
        {"commit's sync", FileOperation::sync, FileFault::ioError, insert, SQLITE_IOERR_FSYNC, false},
        {"read", FileOperation::read, FileFault::ioError, "SELECT COUNT(*) FROM t", SQLITE_IOERR_READ, false},
        {"checkpoint", FileOperation::truncate, FileFault::ioError, "PRAGMA wal_checkpoint(TRUNCATE)",
         SQLITE_IOERR_TRUNCATE, false},
    };
    const test::TempDir dir;
    const auto path = (dir / "faults.sqlite").string();
    {
        Connection setup(path, Connection::OpenMode::readWriteCreate);
        setup.execute("PRAGMA journal_mode = WAL");
        setup.execute("CREATE TABLE t (v TEXT)");
        setup.execute("INSERT INTO t VALUES ('kept')");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection db(path, Connection::OpenMode::readWrite);  // a cold cache: the read reaches the file
        db.execute("PRAGMA synchronous = FULL");
        FaultInjection::failNext(c.operation, c.fault, 1, "faults.sqlite");
        try {
            db.execute(c.sql);
            ADD_FAILURE() << "the injected failure did not reach the statement";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.extendedResultCode(), c.extendedCode) << error.what();
            EXPECT_EQ(isOutOfSpace(error), c.full);
        }
        FaultInjection::disarm();
        EXPECT_EQ(db.fetchOne<std::string>("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM t WHERE v = 'kept'"), 1);
    }
}

}  // namespace
}  // namespace tarnwick
