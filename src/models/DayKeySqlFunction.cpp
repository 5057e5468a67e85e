#include "models/DayKeySqlFunction.hpp"

#include <sqlite3.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>

#include "models/db/Connection.hpp"
#include "shared/Formatters.hpp"

namespace tarnwick {

namespace {

void dayKey(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const double seconds = sqlite3_value_double(arguments[0]);
    const auto milliseconds = std::isfinite(seconds) ? static_cast<std::int64_t>(std::floor(seconds * 1000.0)) : 0;
    const auto& zone = *static_cast<const icu::TimeZone*>(sqlite3_user_data(context));
    const std::string key =
        formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(milliseconds)), zone);
    sqlite3_result_text(context, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

void destroyZone(void* zone) { delete static_cast<icu::TimeZone*>(zone); }

}  // namespace

void registerDayKeySqlFunction(Connection& connection) {
    // The zone is looked up once, not per row. Not deterministic: the answer
    // follows the machine's time zone.
    icu::TimeZone* zone = icu::TimeZone::createDefault();
    const int rc = sqlite3_create_function_v2(connection.handle(), kDayKeySqlFunctionName, 1, SQLITE_UTF8, zone,
                                              &dayKey, nullptr, nullptr, &destroyZone);
    if (rc != SQLITE_OK) throw DatabaseError::fromConnection(connection.handle(), rc);
}

}  // namespace tarnwick
