#include "models/queries/KeptDailyPeaks.hpp"

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/db/Connection.hpp"

namespace tarnwick::kept_daily_peaks {

using json = nlohmann::json;

std::string key(const std::optional<std::string>& inputSourceId, std::int64_t minSamples) {
    return std::string(kKeyPrefix) + std::to_string(minSamples) + "_" + inputSourceId.value_or("*");
}

Marks marksOf(Connection& db) {
    return {overview_projection_revision::fetchWithBuild(db), fetchOverviewHistoryMarks(db)};
}

bool marksHold(Connection& db, const Marks& kept, const Marks& now) {
    return kept.revision == now.revision && kept.history.burstId <= now.history.burstId &&
           overviewHistoryMarksHold(db, kept.history);
}

std::optional<std::string> firstDayStoredSince(Connection& db, const Marks& kept, const Marks& now,
                                               const std::optional<std::string>& inputSourceId) {
    if (kept.history.burstId == now.history.burstId) return std::nullopt;
    // The rows after an id are a range of the table itself: the unary plus
    // keeps the planner from walking the source's index instead.
    const auto burstId = kept.history.burstId;
    const auto first =
        inputSourceId
            ? db.fetchOne<std::optional<std::string>>(
                  "SELECT MIN(date) FROM typing_bursts WHERE id > ? AND +input_source_id = ?", burstId, *inputSourceId)
            : db.fetchOne<std::optional<std::string>>("SELECT MIN(date) FROM typing_bursts WHERE id > ?", burstId);
    return first ? *first : std::nullopt;
}

std::optional<Peaks> grown(Connection& db, const Record& record, const Marks& now,
                           const std::optional<std::string>& inputSourceId,
                           const std::function<Peaks(const std::string&)>& readFrom,
                           std::optional<std::string>& firstDayRead) {
    firstDayRead.reset();
    if (!marksHold(db, record.marks, now)) return std::nullopt;
    const auto from = firstDayStoredSince(db, record.marks, now, inputSourceId);
    if (!from) return record.peaks;  // none stored since, or bursts of other sources only
    // A day's peak is of its own bursts alone: the days before `from` are as kept.
    Peaks peaks;
    for (const auto& day : record.peaks) {
        if (day.first < *from) peaks.push_back(day);
    }
    auto read = readFrom(*from);
    peaks.insert(peaks.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    firstDayRead = from;
    return peaks;
}

void writeMarks(json& object, const Marks& marks) {
    object["revision"] = marks.revision;
    object["burstId"] = marks.history.burstId;
    object["burstStartMs"] = marks.history.burstStartMs;
    object["wordEventId"] = marks.history.wordEventId;
    object["wordTimestampMs"] = marks.history.wordTimestampMs;
}

Marks readMarks(const json& object) {
    Marks marks;
    marks.revision = object.at("revision").get<std::string>();
    marks.history.burstId = object.at("burstId").get<std::int64_t>();
    marks.history.burstStartMs = object.at("burstStartMs").get<std::int64_t>();
    marks.history.wordEventId = object.at("wordEventId").get<std::int64_t>();
    marks.history.wordTimestampMs = object.at("wordTimestampMs").get<std::int64_t>();
    return marks;
}

std::string encode(const Record& record) {
    json days = json::array();
    for (const auto& [day, peak] : record.peaks) days.push_back(json::array({day, peak}));
    json value{{"days", std::move(days)}};
    writeMarks(value, record.marks);
    return value.dump();
}

std::optional<Record> decode(const std::string& text) {
    try {
        const auto parsed = json::parse(text);
        if (!parsed.is_object()) return std::nullopt;
        Record record;
        record.marks = readMarks(parsed);
        for (const auto& day : parsed.at("days")) {
            record.peaks.emplace_back(day.at(0).get<std::string>(), day.at(1).get<double>());
        }
        return record;
    } catch (const std::exception& error) {
        logCaughtError("kept_daily_peaks.decode", error);
        return std::nullopt;  // read again and kept anew
    }
}

}  // namespace tarnwick::kept_daily_peaks
