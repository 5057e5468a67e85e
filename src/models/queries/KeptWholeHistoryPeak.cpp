#include "models/queries/KeptWholeHistoryPeak.hpp"

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/OverviewSpanQueries.hpp"
#include "models/db/Connection.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick::kept_whole_history_peak {

using json = nlohmann::json;

namespace {

// Whether `record` still gives the source's peak: the same revision and
// history, and none of the source's bursts stored after its marks (another
// source's leave it as it is).
bool holds(Connection& db, const Record& record, const kept_daily_peaks::Marks& now,
           const std::string& inputSourceId) {
    const auto& kept = record.marks.history;
    if (record.marks.revision != now.revision || kept.burstId > now.history.burstId ||
        !overviewHistoryMarksHold(db, kept)) {
        return false;
    }
    if (kept.burstId == now.history.burstId) return true;
    // The rows after an id are a range of the table itself: the unary plus
    // keeps the planner from walking the source's index instead.
    return db.fetchOne<std::int64_t>(
                 "SELECT EXISTS (SELECT 1 FROM typing_bursts WHERE id > ? AND +input_source_id = ?)",
                 kept.burstId, inputSourceId)
               .value_or(1) == 0;
}

}  // namespace

std::string key(const std::string& inputSourceId) { return std::string(kKeyPrefix) + inputSourceId; }

peak_wpm_queries::PeakWPMSample read(Connection& db, const std::string& inputSourceId,
                                     std::optional<std::string>& keep) {
    keep.reset();
    const auto marks = kept_daily_peaks::marksOf(db);
    const auto text = Setting::fetchValue(db, key(inputSourceId));
    if (const auto record = text ? decode(*text) : std::nullopt; record && holds(db, *record, marks, inputSourceId))
        return record->sample;
    const auto sample = peak_wpm_queries::fetchPeakWPMWithSampleCount(db, inputSourceId, std::nullopt, std::nullopt);
    keep = encode({marks, sample});
    return sample;
}

std::string encode(const Record& record) {
    json value{{"sampleCount", record.sample.sampleCount}};
    value["peak"] = record.sample.peak ? json(*record.sample.peak) : json(nullptr);
    kept_daily_peaks::writeMarks(value, record.marks);
    return value.dump();
}

std::optional<Record> decode(const std::string& text) {
    try {
        const auto parsed = json::parse(text);
        if (!parsed.is_object()) return std::nullopt;
        Record record;
        record.marks = kept_daily_peaks::readMarks(parsed);
        record.sample.sampleCount = parsed.at("sampleCount").get<std::int64_t>();
        if (const auto& peak = parsed.at("peak"); !peak.is_null()) record.sample.peak = peak.get<double>();
        return record;
    } catch (const std::exception& error) {
        logCaughtError("kept_whole_history_peak.decode", error);
        return std::nullopt;  // read again and kept anew
    }
}

}  // namespace tarnwick::kept_whole_history_peak
