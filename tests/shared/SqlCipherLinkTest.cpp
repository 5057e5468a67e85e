#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

#include "shared/AtomicFile.hpp"

// The process must run on SQLCipher alone: a system libsqlite3 loaded beside it
// would split symbols between two engines.
TEST(SqlCipherLink, OnlySqlCipherIsLoaded) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    std::string cipherVersion;
    sqlite3_exec(
        db, "PRAGMA cipher_version;",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            return 0;
        },
        &cipherVersion, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(cipherVersion.rfind("4.", 0), 0u) << cipherVersion;
    EXPECT_GE(sqlite3_libversion_number(), 3035000);

    const std::string maps = tarnwick::readFile("/proc/self/maps");
    EXPECT_NE(maps.find("libsqlcipher.so"), std::string::npos);
    EXPECT_EQ(maps.find("libsqlite3.so"), std::string::npos);
}
