#include "models/queries/KeptDailyPeaks.hpp"

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/db/Connection.hpp"
#include "shared/BuildInfo.hpp"

namespace tarnwick::kept_daily_peaks {

using json = nlohmann::json;

std::string key(const std::optional<std::string>& inputSourceId, std::int64_t minSamples) {
    return std::string(kKeyPrefix) + std::to_string(minSamples) + "_" + inputSourceId.value_or("*");
}

Marks marksOf(Connection& db) {
    Marks marks;
    marks.revision = overview_projection_revision::fetch(db) + ":" + std::string(build::kApplicationVersion);
    auto statement = db.prepare("SELECT id, start_ts FROM typing_bursts ORDER BY id DESC LIMIT 1");
    if (statement.step()) {
        marks.lastBurstId = statement.columnInt64(0);
        marks.lastBurstStartMs = statement.columnInt64(1);
    }
    return marks;
}

bool marksHold(Connection& db, const Marks& kept, const Marks& now) {
    if (kept.revision != now.revision || kept.lastBurstId > now.lastBurstId) return false;
    if (kept.lastBurstId == 0) return true;
    const auto start = db.fetchOne<std::int64_t>("SELECT start_ts FROM typing_bursts WHERE id = ?", kept.lastBurstId);
    return start && *start == kept.lastBurstStartMs;
}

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

std::string encode(const Record& record) {
    json days = json::array();
    for (const auto& [day, peak] : record.peaks) days.push_back(json::array({day, peak}));
    return json{{"revision", record.marks.revision},
                {"lastBurstId", record.marks.lastBurstId},
                {"lastBurstStartMs", record.marks.lastBurstStartMs},
                {"days", std::move(days)}}
        .dump();
}

std::optional<Record> decode(const std::string& text) {
    try {
        const auto parsed = json::parse(text);
        if (!parsed.is_object()) return std::nullopt;
        Record record;
        record.marks.revision = parsed.at("revision").get<std::string>();
        record.marks.lastBurstId = parsed.at("lastBurstId").get<std::int64_t>();
        record.marks.lastBurstStartMs = parsed.at("lastBurstStartMs").get<std::int64_t>();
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
