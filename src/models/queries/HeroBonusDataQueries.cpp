#include "models/queries/HeroBonusDataQueries.hpp"

#include "models/db/Connection.hpp"
#include "models/db/Statement.hpp"

namespace tarnwick::hero_bonus_data_queries {

std::vector<DayPoint> dailyAverageBurstWpm(Connection& reader, const std::string& sinceDay) {
    auto statement = reader.prepare(
        "SELECT substr(date, 1, 10) AS day, AVG(wpm) AS avg_wpm\nFROM typing_bursts\nWHERE date >= ? AND wpm > 0\n"
        "GROUP BY substr(date, 1, 10)\nORDER BY day");
    statement.bind(1, sinceDay);
    std::vector<DayPoint> days;
    while (statement.step()) {
        DayPoint point;
        if (!statement.isNull(0)) point.label = statement.columnText(0);
        if (!statement.isNull(1)) point.value = statement.columnDouble(1);
        days.push_back(std::move(point));
    }
    return days;
}

std::vector<double> burstWpmValues(Connection& reader, const std::string& sinceDay) {
    auto statement = reader.prepare("SELECT wpm FROM typing_bursts\nWHERE date >= ? AND wpm > 0\nORDER BY wpm");
    statement.bind(1, sinceDay);
    std::vector<double> speeds;
    while (statement.step()) speeds.push_back(statement.isNull(0) ? 0.0 : statement.columnDouble(0));
    return speeds;
}

}  // namespace tarnwick::hero_bonus_data_queries
