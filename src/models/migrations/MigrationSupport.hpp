#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Small schema and clock helpers shared by the migration bodies.
namespace tarnwick {
class Connection;
}

namespace tarnwick::migration_support {

// The application's own bundle identifier and the one of its drill screens.
inline constexpr const char* kAppBundleId = "com.tarnwick.app";
inline constexpr const char* kDrillBundleId = "com.tarnwick.drill";

// The column names of `table`, in order; empty when it does not exist.
std::vector<std::string> columnNames(Connection& db, std::string_view table);
bool hasColumn(Connection& db, std::string_view table, std::string_view column);
// Runs `alterStatement` (an ADD COLUMN of `column`) unless `table` has that column.
void addColumnIfMissing(Connection& db, std::string_view table, std::string_view column,
                        std::string_view alterStatement);
// The column lists of every index of `table`.
std::vector<std::vector<std::string>> indexColumnLists(Connection& db, std::string_view table);
bool hasIndexOnColumns(Connection& db, std::string_view table, const std::vector<std::string>& columns);

// Now in milliseconds since 1970: the seconds as a double times 1000,
// truncated toward zero. A migration takes it once.
std::int64_t nowMilliseconds();

// A failed check of a migration: SQLITE_ERROR with `message`.
[[noreturn]] void failMigration(const std::string& message);

}  // namespace tarnwick::migration_support
