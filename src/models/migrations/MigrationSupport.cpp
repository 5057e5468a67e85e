#include "models/migrations/MigrationSupport.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>

#include "models/db/Connection.hpp"

namespace tarnwick::migration_support {

std::vector<std::string> columnNames(Connection& db, std::string_view table) {
    return db.fetchColumn<std::string>("SELECT name FROM pragma_table_info(?) ORDER BY cid", table);
}

bool hasColumn(Connection& db, std::string_view table, std::string_view column) {
    const auto names = columnNames(db, table);
    return std::find(names.begin(), names.end(), column) != names.end();
}

void addColumnIfMissing(Connection& db, std::string_view table, std::string_view column,
                        std::string_view alterStatement) {
    if (!hasColumn(db, table, column)) db.execute(alterStatement);
}

std::vector<std::vector<std::string>> indexColumnLists(Connection& db, std::string_view table) {
    std::vector<std::vector<std::string>> lists;
    for (const auto& index : db.fetchColumn<std::string>("SELECT name FROM pragma_index_list(?)", table)) {
        lists.push_back(db.fetchColumn<std::string>(
            "SELECT COALESCE(name, '') FROM pragma_index_info(?) ORDER BY seqno", index));
    }
    return lists;
}

bool hasIndexOnColumns(Connection& db, std::string_view table, const std::vector<std::string>& columns) {
    const auto lists = indexColumnLists(db, table);
    return std::find(lists.begin(), lists.end(), columns) != lists.end();
}

std::int64_t nowMilliseconds() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return static_cast<std::int64_t>(seconds * 1000.0);
}

void failMigration(const std::string& message) { throw DatabaseError(SQLITE_ERROR, message); }

}  // namespace tarnwick::migration_support
