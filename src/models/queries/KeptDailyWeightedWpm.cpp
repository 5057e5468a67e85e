#include "models/queries/KeptDailyWeightedWpm.hpp"

#include "models/queries/AnalysisQueries.hpp"
#include "models/queries/KeptDailyPeaks.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick::kept_daily_weighted_wpm {

namespace {

// A day's speed is of its own bursts alone, as a day's peak is: the kept
// days grow as the daily peaks' do, so they share one record's form.
using Days = kept_daily_peaks::Peaks;

Days inDayOrder(const std::map<std::string, double>& byDate) { return {byDate.begin(), byDate.end()}; }

}  // namespace

std::string key(const std::string& inputSourceId) { return std::string(kKeyPrefix) + inputSourceId; }

std::map<std::string, double> read(Connection& db, const std::string& inputSourceId,
                                   std::optional<std::string>& keep) {
    keep.reset();
    const auto marks = kept_daily_peaks::marksOf(db);
    const auto text = Setting::fetchValue(db, key(inputSourceId));
    if (const auto record = text ? kept_daily_peaks::decode(*text) : std::nullopt) {
        std::optional<std::string> firstDayRead;
        const auto readFrom = [&](const std::string& day) {
            return inDayOrder(analysis_queries::fetchWeightedWPMByDate(db, inputSourceId, day));
        };
        if (auto days = kept_daily_peaks::grown(db, *record, marks, inputSourceId, readFrom, firstDayRead)) {
            if (firstDayRead) keep = kept_daily_peaks::encode({marks, *days});
            return {days->begin(), days->end()};
        }
    }
    auto byDate = analysis_queries::fetchWeightedWPMByDate(db, inputSourceId);
    keep = kept_daily_peaks::encode({marks, inDayOrder(byDate)});
    return byDate;
}

}  // namespace tarnwick::kept_daily_weighted_wpm
