#include "models/DayKeySqlFunction.hpp"

#include <sqlite3.h>

#include "models/db/Connection.hpp"
#include "shared/DayKey.hpp"

namespace tarnwick {

namespace {

void dayKey(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const std::string key = formatDayKey(sqlite3_value_double(arguments[0]));
    sqlite3_result_text(context, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

}  // namespace

void registerDayKeySqlFunction(Connection& connection) {
    // Not deterministic: the answer follows the machine's time zone.
    const int rc = sqlite3_create_function_v2(connection.handle(), kDayKeySqlFunctionName, 1, SQLITE_UTF8, nullptr,
                                              &dayKey, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw DatabaseError::fromConnection(connection.handle(), rc);
}

}  // namespace tarnwick
