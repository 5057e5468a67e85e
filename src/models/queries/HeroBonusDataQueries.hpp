#pragma once

#include <string>
#include <vector>

// The bursts' series behind the share-mode hero panels, over typing_bursts
// from a local day key ("yyyy-MM-dd") on. Each runs one statement, prepared
// for each call, inside the caller's read and throws the database's error
// unchanged. All layouts and burst lengths count; bursts at 0 WPM do not.
namespace tarnwick {
class Connection;
}

namespace tarnwick::hero_bonus_data_queries {

// One day of a hero series: the day key ("yyyy-MM-dd") and its value.
struct DayPoint {
    std::string label;
    double value = 0;
    bool operator==(const DayPoint&) const = default;
};

// The plain mean WPM of each stored burst day from `sinceDay` on, by day
// ascending; a NULL day or mean reads as "" or 0.
std::vector<DayPoint> dailyAverageBurstWpm(Connection& reader, const std::string& sinceDay);
// Every burst's WPM from `sinceDay` on, ascending; a NULL reads as 0.
std::vector<double> burstWpmValues(Connection& reader, const std::string& sinceDay);

}  // namespace tarnwick::hero_bonus_data_queries
