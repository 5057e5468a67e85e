#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/AppLogField.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/queries/BurstPeakSummary.hpp"

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::peak_wpm_queries {

// Peak WPM and the distributions of burst speeds: peaks over spans, days and
// hours, and the burst-peak summaries of the day, week, month and all time.
//
// A peak is the 90th percentile of the speeds of bursts of at least 40
// characters with a speed above 0.

inline constexpr std::int64_t kPeakMinimumChars = 40;
// The sorted value at index trunc(p × (n − 1)); no interpolation.
std::optional<double> percentile(std::vector<double> values, double p);
std::optional<double> fetchPeakWPM(DatabaseManager& manager, const std::optional<std::string>& inputSourceId,
                                   std::optional<std::chrono::system_clock::time_point> from,
                                   std::optional<std::chrono::system_clock::time_point> to);
struct PeakWPMSample {
    std::optional<double> peak;
    std::int64_t sampleCount = 0;
    bool operator==(const PeakWPMSample&) const = default;
};
PeakWPMSample fetchPeakWPMWithSampleCount(DatabaseManager& manager, const std::optional<std::string>& inputSourceId,
                                          std::optional<std::chrono::system_clock::time_point> from,
                                          std::optional<std::chrono::system_clock::time_point> to);
// Day keys inclusive at both ends; absent bounds and source filter nothing.
PeakWPMSample fetchPeakWPMWithSampleCount(Connection& reader, const std::optional<std::string>& inputSourceId,
                                          const std::optional<std::string>& fromDay,
                                          const std::optional<std::string>& toDay);
std::vector<std::pair<std::string, double>> fetchDailyPeakWPM(DatabaseManager& manager,
                                                              const std::optional<std::string>& inputSourceId,
                                                              const std::optional<std::string>& fromDay,
                                                              const std::optional<std::string>& toDay,
                                                              std::int64_t minSamples);
std::vector<std::pair<std::string, double>> fetchDailyPeakWPM(Connection& reader,
                                                              const std::optional<std::string>& inputSourceId,
                                                              const std::optional<std::string>& fromDay,
                                                              const std::optional<std::string>& toDay,
                                                              std::int64_t minSamples);
// The same, kept while no commit may have changed the bursts. A span that
// reaches back to the first burst reads the whole history's days, from the
// copy kept in the settings while it holds (`kept_daily_peaks`); a shorter
// span is cut from those once they are kept, and reads its own days before
// that. For a scheduled read that has read nothing yet. The overload on the
// manager also keeps the whole history's copy for the next launch.
std::vector<std::pair<std::string, double>> fetchKeptDailyPeakWPM(Connection& reader,
                                                                  const std::optional<std::string>& inputSourceId,
                                                                  const std::optional<std::string>& fromDay,
                                                                  const std::optional<std::string>& toDay,
                                                                  std::int64_t minSamples);
// Local hour -> peak over bursts started after `days` ago; hours with
// fewer than `minSamples` bursts are missing.
std::map<int, double> fetchHourlyPeakWPM(DatabaseManager& manager, const std::optional<std::string>& inputSourceId,
                                         std::int64_t days, std::int64_t minSamples);
// `utcOffsetSeconds` places every burst in its hour, one offset for all.
std::map<int, double> fetchHourlyPeakWPM(Connection& reader, const std::optional<std::string>& inputSourceId,
                                         std::int64_t days, std::int64_t minSamples, std::int64_t nowMs,
                                         std::int64_t utcOffsetSeconds);
// The best word rate of bursts of at least 15 s with a word in them,
// capped at 250, and the number of bursts; the default burst-peak query.
std::optional<BurstPeakSummary> fetchBurstPeakSummary(Connection& reader, const std::string& startDayKey,
                                                      const std::string& endDayKey,
                                                      const std::optional<std::string>& inputSourceId);

struct BurstPeakSummaries {
    std::optional<BurstPeakSummary> today, yesterday, week, month, allTime;
};
struct BurstPeakRequest {
    std::string todayStartDayKey, todayEndDayKey, yesterdayStartDayKey, yesterdayEndDayKey;
    std::string weekStartDayKey, monthStartDayKey, allTimeStartDayKey;
    std::optional<std::string> inputSourceID;
    bool includeYesterday = false, includeWeek = false, includeMonth = false, includeAllTime = false;
};
// The best burst speeds of today and, as asked, yesterday, the week, the
// month and all time, in one scheduled read of the manager's burst-peak query
// (`DatabaseManager::Dependencies::fetchBurstPeakSummary`). A period whose
// query fails is absent; only the gate's or the read's own failure is thrown.
BurstPeakSummaries fetchBurstPeakSummaries(DatabaseManager& manager, AppLogName label, const BurstPeakRequest& request,
                                           DatabaseQueryIntent intent = currentDatabaseQueryIntent());
// The current time zone's offset from UTC, in seconds, at `nowMs`.
std::int64_t currentUtcOffsetSeconds(std::int64_t nowMs);

}  // namespace tarnwick::peak_wpm_queries
