#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "models/db/DatabaseError.hpp"
#include "models/db/StorageSpace.hpp"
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

}  // namespace
}  // namespace tarnwick
