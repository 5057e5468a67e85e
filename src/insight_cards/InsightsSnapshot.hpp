#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/queries/InsightsSnapshotQueries.hpp"
#include "models/queries/RadarQueries.hpp"
#include "models/records/InsightUnlockRecords.hpp"

namespace tarnwick {

class DatabaseManager;
class Connection;

// One card of the insights tab's top row, whatever its source: a materialized
// insight card or one of the legacy cards computed on every load.
struct LegacyInsightCard {
    std::string id;        // "insight:momentum", or the materialized card's id
    std::string title;     // shown as given
    std::string icon;      // symbol name ("trophy.fill")
    std::string headline;
    std::string subline;   // may be empty
    std::string message;   // may be empty
    std::optional<std::string> insightId;     // the unlocked insight behind a materialized card
    std::optional<std::string> evidenceJSON;  // share evidence of a materialized card
    bool operator==(const LegacyInsightCard&) const = default;
};

enum class EnergyZone { peak, normal, moderate, fatigue };

// The productive-hour map: speed, accuracy and steadiness per active local hour.
struct EnergyMapData {
    struct HourBucket {
        int hour = 0;            // 0 to 23, local
        double accuracy = 0;     // fraction of the hour's words typed without a correction
        std::int64_t sampleCount = 0;
        EnergyZone zone = EnergyZone::normal;
        double wpm = 0;          // the hour's 90th-percentile burst speed
        std::int64_t wordCount = 0;
        double rhythmCV = 0;     // variation of milliseconds per character; lower is steadier
        bool operator==(const HourBucket&) const = default;
    };
    std::vector<HourBucket> hourlyBuckets;  // ascending hour
    int peakHour = 0;
    double peakWpm = 0;
    int lowHour = 0;
    double lowWpm = 0;
    double overallAverage = 0;  // word-weighted mean speed of all buckets
    int activeHourCount = 0;
    bool operator==(const EnergyMapData&) const = default;
};

// What one load of the insights tab publishes, always for one layout.
struct InsightsSnapshot {
    std::vector<LegacyInsightCard> insightCards;  // display order, at most 3
    std::optional<EnergyMapData> energyMap;       // none with too little hourly data
    std::string layoutID;
    std::chrono::system_clock::time_point loadedAt;
    bool operator==(const InsightsSnapshot&) const = default;
};

// One joined hour of the energy map's two queries.
struct HourlyEnergyRow {
    int hour = 0;
    double accuracy = 0;
    std::int64_t sampleCount = 0;
    double wpm = 0;
    std::int64_t wordCount = 0;
    double rhythmCV = 0;
    bool operator==(const HourlyEnergyRow&) const = default;
};

// The default loader: the top-row cards and the energy map of `layoutID`. Never
// throws: a part that cannot be read is logged and left empty.
InsightsSnapshot loadInsightsSnapshot(DatabaseManager& db, const std::string& layoutID,
                                      std::chrono::system_clock::time_point now);

// The top row: fresh materialized cards, else stale ones (both topped up with
// legacy cards), else the legacy cards alone. At most 3; never throws.
// `materializedReadEnabled` is the feature flag; none reads it from the
// standard preferences.
std::vector<LegacyInsightCard> loadTopRowCards(DatabaseManager& db, std::chrono::system_clock::time_point now,
                                               const std::string& layoutID,
                                               std::optional<bool> materializedReadEnabled = std::nullopt);
// Fills up to 3 cards with legacy cards whose dedupe keys are not taken yet.
std::vector<LegacyInsightCard> supplementTopRowCards(std::vector<LegacyInsightCard> cards, DatabaseManager& db,
                                                     std::chrono::system_clock::time_point now,
                                                     const std::string& layoutID);
// "personal_best", "momentum", "consistency", or title|id for anything else.
std::string topRowDedupeKey(const LegacyInsightCard& card);
LegacyInsightCard legacyInsightCard(const InsightCardMaterialized& row);

// The energy map's hourly reads, queued on the database's read lane.
struct PendingHourlyEnergyRows {
    std::future<std::vector<HourlyEnergyRow>> rows;
    std::chrono::steady_clock::time_point startedAt;
};
PendingHourlyEnergyRows startHourlyEnergyRows(DatabaseManager& db, const std::string& layoutID,
                                              std::chrono::system_clock::time_point now);
// Their rows; empty (and logged) when a read failed.
std::vector<HourlyEnergyRow> finishHourlyEnergyRows(PendingHourlyEnergyRows pending);
// The hours of the 30 days before `now` with both enough words and at least
// 5 bursts, their speed the bursts' 90th percentile. Empty on a read error.
std::vector<HourlyEnergyRow> loadHourlyEnergyRows(DatabaseManager& db, const std::string& layoutID,
                                                  std::chrono::system_clock::time_point now);
// The joined rows of the two hourly reads, in the word read's order.
std::vector<HourlyEnergyRow> joinHourlyEnergyRows(const std::vector<radar_queries::HourlyEnergyRow>& words,
                                                  const std::map<int, double>& burstP90);
// Zones, peak and low; none for fewer than 3 rows or no words.
std::optional<EnergyMapData> makeEnergyMapData(const std::vector<HourlyEnergyRow>& rows);

// The value that moves whenever the tab has something new to show: the query
// file's fingerprint, under the name its callers know.
inline constexpr auto& makeInsightsChangeFingerprint = insights_snapshot_queries::changeFingerprint;

}  // namespace tarnwick
