#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "models/DatabaseQueryIntent.hpp"
#include "models/queries/HeroBonusDataQueries.hpp"
#include "view_components/ShareableCard.hpp"

namespace tarnwick {

class DatabaseManager;
class MainThreadExecutor;

// One day of a hero series: the day key ("yyyy-MM-dd") and its value.
using HeroBonusPoint = hero_bonus_data_queries::DayPoint;

// The per-day and per-burst series of the last 30 days that some share-mode
// bonus panels draw besides the range's figures. Days without data have no
// entry; nothing is padded.
struct HeroBonusData {
    std::vector<HeroBonusPoint> dailyWpm;       // plain mean burst WPM per stored burst day
    std::vector<HeroBonusPoint> dailyAccuracy;  // word accuracy percent per local day, current layout
    std::vector<double> burstSpeeds;            // every burst's WPM above 0, ascending
    bool operator==(const HeroBonusData&) const = default;
};

// The one field of `HeroBonusData` a hero card needs; `none` for the cards
// whose panels read only the range's figures.
enum class HeroBonusSeries { none, dailyWpm, dailyAccuracy, burstSpeeds };
HeroBonusSeries heroBonusSeries(ShareableCard card);

// Copies the field `series` of `from` into `into`, leaving its other fields.
void assignHeroBonusSeries(HeroBonusData& into, HeroBonusSeries series, const HeroBonusData& from);

// The first day of the window: 30 calendar days before `now`, as a local day
// key. The window runs from that day to today (up to 31 days).
std::string heroBonusStartDay(std::chrono::system_clock::time_point now);

// Reads the series `card` needs, blocking (never on the GUI thread); throws
// when the database is unavailable or a statement fails. The other fields
// stay empty.
HeroBonusData readHeroBonusSeries(DatabaseManager& database, ShareableCard card, const std::string& sinceDay,
                                  const std::string& inputSourceId, DatabaseQueryIntent intent);

// Loads a hero card's series off the GUI thread and hands it back there.
class HeroBonusLoader {
public:
    struct Dependencies {
        // Asked on the main thread at each load; none: the process-wide
        // manager; null: nothing is read.
        std::function<DatabaseManager*()> database;
        std::function<std::string()> currentLayoutID;  // none: no layout filter
        std::function<std::chrono::system_clock::time_point()> now;  // none: the system clock
        // Runs blocking work off the main thread; none: the shared task pool.
        std::function<void(std::function<void()>)> runInBackground;
        MainThreadExecutor* mainThread = nullptr;  // none: the process-wide executor
    };
    using Apply = std::function<void(HeroBonusSeries, HeroBonusData)>;

    explicit HeroBonusLoader(Dependencies dependencies);

    // Main thread. `apply` runs on the main thread with the card's field
    // filled, only when the read succeeded; a card without a series, or a
    // failed read, never calls it.
    void load(ShareableCard card, Apply apply);

private:
    Dependencies deps_;
};

}  // namespace tarnwick
