#include "models/DatabaseManager.hpp"

#include <cmath>

namespace tarnwick {

DatabaseManager::InputSourceScope DatabaseManager::inputSourceScopeClause(const std::string& inputSourceId,
                                                                          const std::optional<std::string>& alias) {
    const std::string column = alias ? *alias + ".input_source_id" : std::string("input_source_id");
    if (!inputSourceId.empty()) return {column + " = ?", inputSourceId};
    return {"(" + column + " = ? OR " + column + " IS NULL)", std::string()};
}

std::string DatabaseManager::passiveWordEventPredicate(std::string_view alias) {
    const std::string p = alias.empty() ? std::string() : std::string(alias) + ".";
    return "((" + p + "event_source = 'passive'\n"
           " OR (" + p + "event_source = 'legacy' AND " + p +
           "classification_source IN ('legacy_detect', 'pipeline_v1'))\n"
           " OR (" + p + "event_source IS NULL AND " + p + "classification_source = 'legacy_detect'))\n"
           " AND (" + p + "app_bundle_id IS NULL OR " + p + "app_bundle_id != 'com.tarnwick.drill'))";
}

double DatabaseManager::lenientDouble(const Statement& row, int column) {
    switch (row.columnType(column)) {
        case Statement::ValueType::real: return row.columnDouble(column);
        case Statement::ValueType::integer: return static_cast<double>(row.columnInt64(column));
        default: return 0.0;
    }
}

std::vector<std::string> DatabaseManager::sqlPlaceholders(std::size_t count) {
    return std::vector<std::string>(count, "?");
}

std::int64_t DatabaseManager::millisecondsSince1970(std::chrono::system_clock::time_point time) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    return micros / 1000;  // integer division truncates toward zero
}

}  // namespace tarnwick
