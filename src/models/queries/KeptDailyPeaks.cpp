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

namespace {

// The first day of the source's bursts stored after `burstId`; none without any.
std::optional<std::string> firstDayAfter(Connection& db, std::int64_t burstId,
                                         const std::optional<std::string>& inputSourceId) {
    // The rows after an id are a range of the table itself: the unary plus
    // keeps the planner from walking the source's index instead.
    const auto first =
        inputSourceId
            ? db.fetchOne<std::optional<std::string>>(
                  "SELECT MIN(date) FROM typing_bursts WHERE id > ? AND +input_source_id = ?", burstId, *inputSourceId)
            : db.fetchOne<std::optional<std::string>>("SELECT MIN(date) FROM typing_bursts WHERE id > ?", burstId);
    return first ? *first : std::nullopt;
}

}  // namespace

std::optional<Peaks> grown(Connection& db, const Record& record, const Marks& now,
                           const std::optional<std::string>& inputSourceId,
                           const std::function<Peaks(const std::string&)>& readFrom,
                           std::optional<std::string>& firstDayRead) {
    firstDayRead.reset();
    const auto& kept = record.marks.history;
    if (record.marks.revision != now.revision || kept.burstId > now.history.burstId ||
        !overviewHistoryMarksHold(db, kept)) {
        return std::nullopt;
    }
    if (kept.burstId == now.history.burstId) return record.peaks;
    const auto from = firstDayAfter(db, kept.burstId, inputSourceId);
    if (!from) return record.peaks;  // bursts of other sources only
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

std::string encode(const Record& record) {
    json days = json::array();
    for (const auto& [day, peak] : record.peaks) days.push_back(json::array({day, peak}));
    const auto& history = record.marks.history;
    return json{{"revision", record.marks.revision},          {"burstId", history.burstId},
                {"burstStartMs", history.burstStartMs},       {"wordEventId", history.wordEventId},
                {"wordTimestampMs", history.wordTimestampMs}, {"days", std::move(days)}}
        .dump();
}

std::optional<Record> decode(const std::string& text) {
    try {
        const auto parsed = json::parse(text);
        if (!parsed.is_object()) return std::nullopt;
        Record record;
        record.marks.revision = parsed.at("revision").get<std::string>();
        auto& history = record.marks.history;
        history.burstId = parsed.at("burstId").get<std::int64_t>();
        history.burstStartMs = parsed.at("burstStartMs").get<std::int64_t>();
        history.wordEventId = parsed.at("wordEventId").get<std::int64_t>();
        history.wordTimestampMs = parsed.at("wordTimestampMs").get<std::int64_t>();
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
