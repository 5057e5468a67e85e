#include "models/queries/KeptWholeHistoryPeak.hpp"

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/db/Connection.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick::kept_whole_history_peak {

using json = nlohmann::json;

std::string key(const std::string& inputSourceId) { return std::string(kKeyPrefix) + inputSourceId; }

peak_wpm_queries::PeakWPMSample read(Connection& db, const std::string& inputSourceId,
                                     std::optional<std::string>& keep) {
    keep.reset();
    const auto marks = kept_daily_peaks::marksOf(db);
    const auto text = Setting::fetchValue(db, key(inputSourceId));
    // Another source's bursts stored since leave it as it is.
    if (const auto record = text ? decode(*text) : std::nullopt;
        record && kept_daily_peaks::marksHold(db, record->marks, marks) &&
        !kept_daily_peaks::firstDayStoredSince(db, record->marks, marks, inputSourceId)) {
        return record->sample;
    }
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
