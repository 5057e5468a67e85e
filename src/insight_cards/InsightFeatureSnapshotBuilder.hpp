#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "insight_cards/InsightFeatureSnapshot.hpp"
#include "models/InsightSnapshotQuerying.hpp"

namespace tarnwick {

// Fills one `InsightFeatureSnapshot` from the database. Its reads start
// together on the database's read lanes, are awaited in a fixed order, and on
// the first error the reads not yet awaited are cancelled and awaited before
// that error is thrown, unchanged. Keeps nothing between builds.
class InsightFeatureSnapshotBuilder {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    static constexpr int kDefaultLookbackDays = 30;

    // `db` must outlive the builder (the application gives the reads of its
    // database manager, `DatabaseInsightSnapshotReads`).
    explicit InsightFeatureSnapshotBuilder(InsightSnapshotQuerying& db, int lookbackDays = kDefaultLookbackDays)
        : db_(&db), lookbackDays_(lookbackDays) {}

    // Blocks until every read has ended; throws the first failed read's error.
    // Call it from a task, never from inside a database read (the reads
    // queue behind it).
    InsightFeatureSnapshot build(const std::string& inputSourceId, TimePoint now) const;

    int lookbackDays() const { return lookbackDays_; }

private:
    InsightSnapshotQuerying* db_;  // the reads
    int lookbackDays_;             // calendar days of the window before `now`
};

// Mean accuracy of the rows with words; none without such a row.
std::optional<double> averageActiveAccuracy(const std::vector<DailyStat>& days);

// Consecutive day-over-day steps, counted back from the newest of `activeDays`
// (sorted oldest first), on which accuracy held within 0.2 points or rose.
std::int64_t accuracyImprovementStreak(const std::vector<DailyStat>& activeDays);

// "yyyy-MM-dd" of `date` in the current time zone.
std::string formatInsightDayKey(std::chrono::system_clock::time_point date);
// Local midnight of a "yyyy-MM-dd" key; none when it does not parse.
std::optional<std::chrono::system_clock::time_point> parseInsightDayKey(const std::string& dayKey);

}  // namespace tarnwick
