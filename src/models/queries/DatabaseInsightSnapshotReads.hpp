#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "models/InsightSnapshotQuerying.hpp"

namespace tarnwick {

class DatabaseManager;

// The insight feature snapshot's reads over the database: each queues one
// scheduled read of the manager (`DatabaseManager::startScheduledRead`) on
// the lane of the caller's query intent.
class DatabaseInsightSnapshotReads : public InsightSnapshotQuerying {
public:
    // `manager` must outlive the reads.
    explicit DatabaseInsightSnapshotReads(DatabaseManager& manager) : manager_(manager) {}

    Read<InsightRowCounts> readInsightRowCounts(const std::string& inputSourceId, std::stop_token stop) override;
    Read<DayPeaks> readDailyPeakWPM(const std::string& inputSourceId, const std::string& toDay, std::int64_t minSamples,
                                    std::stop_token stop) override;
    Read<std::optional<double>> readWeightedWPM(const std::string& inputSourceId, const std::string& fromDay,
                                                const std::string& toDay, std::stop_token stop) override;
    Read<std::vector<DailyStat>> readDailyStats(const std::string& inputSourceId, const std::string& fromDay,
                                                const std::string& toDay, std::stop_token stop) override;
    Read<std::map<std::string, double>> readDailyWeightedWPM(const std::string& inputSourceId,
                                                             const std::string& fromDay, const std::string& toDay,
                                                             std::stop_token stop) override;
    Read<InsightCorrectionRates> readCorrectionRates(const std::string& inputSourceId, std::int64_t nowMs,
                                                     std::int64_t windowDays, std::stop_token stop) override;
    Read<InsightTopErrorWord> readTopErrorWord(const std::string& inputSourceId, std::int64_t fromMs, std::int64_t toMs,
                                               std::stop_token stop) override;
    Read<InsightFlowBurstProfile> readFlowBurstProfile(const std::string& inputSourceId, const std::string& fromDay,
                                                       const std::string& toDay, std::stop_token stop) override;
    Read<std::optional<double>> readNightWordShare(const std::string& inputSourceId, std::int64_t fromMs,
                                                   std::int64_t toMs, std::stop_token stop) override;
    Read<std::optional<std::int64_t>> readUniqueVocabularyCount(const std::string& inputSourceId, std::int64_t fromMs,
                                                                std::int64_t toMs, std::stop_token stop) override;
    Read<InsightStreaks> readStreaks(const std::string& inputSourceId, const std::string& sinceDay,
                                     const std::string& todayKey, const std::string& yesterdayKey,
                                     std::stop_token stop) override;
    Read<InsightTopAppShare> readTopAppShare(const std::string& inputSourceId, const std::string& sinceDay,
                                             std::stop_token stop) override;
    Read<InsightWorkPlayShare> readWorkPlayShare(const std::string& inputSourceId, const std::string& sinceDay,
                                                 std::stop_token stop) override;
    Read<std::map<std::string, double>> readWordLengthAccuracy(const std::string& inputSourceId,
                                                               const std::string& sinceDay,
                                                               std::stop_token stop) override;
    Read<std::map<std::string, double>> readInsightPBMetrics(const std::string& inputSourceId,
                                                             std::stop_token stop) override;
    Read<std::optional<double>> readWordCorrectionRateImprovement(const std::string& word,
                                                                  const std::string& inputSourceId, std::int64_t nowMs,
                                                                  std::stop_token stop) override;

private:
    DatabaseManager& manager_;  // the reads' lanes
};

}  // namespace tarnwick
