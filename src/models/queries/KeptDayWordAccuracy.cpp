#include "models/queries/KeptDayWordAccuracy.hpp"

#include <optional>

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/queries/CorrectionTimeAnalyzerQueries.hpp"
#include "models/queries/UserTypingModelQueries.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick::kept_day_word_accuracy {

using json = nlohmann::json;

namespace {

struct Record {
    Stand stand;
    Days days;
};

std::optional<Record> decode(const std::string& text) {
    try {
        const auto parsed = json::parse(text);
        Record record;
        record.stand.token = parsed.at("token").get<std::string>();
        record.stand.throughId = parsed.at("throughId").get<std::int64_t>();
        for (const auto& [day, counts] : parsed.at("days").items()) {
            record.days[day] = {counts.at(0).get<std::int64_t>(), counts.at(1).get<std::int64_t>(),
                                counts.at(2).get<std::int64_t>(), counts.at(3).get<std::int64_t>()};
        }
        return record;
    } catch (const std::exception& error) {
        logCaughtError("kept_day_word_accuracy.decode", error);
        return std::nullopt;  // read again and kept anew
    }
}

}  // namespace

std::string key(const std::string& inputSourceId) { return std::string(kKeyPrefix) + inputSourceId; }

std::int64_t newestWordId(Connection& db) { return user_typing_model_queries::newestWordEventId(db); }

Days lookUp(Connection& db, const std::string& inputSourceId, const Stand& now, std::int64_t closedBeforeMs) {
    const auto text = Setting::fetchValue(db, key(inputSourceId));
    auto record = text ? decode(*text) : std::nullopt;
    if (!record || record->stand.token != now.token || record->stand.throughId > now.throughId) return {};
    // A word stored late (an import, a clock set back) changes a closed day.
    if (correction_time_analyzer_queries::wordStoredLateThrough(db, inputSourceId, record->stand.throughId,
                                                                closedBeforeMs - 1)) {
        return {};
    }
    return std::move(record->days);
}

std::string encode(const Stand& stand, const Days& days) {
    json byDay = json::object();
    for (const auto& [key, day] : days) {
        byDay[key] = json::array({day.gradableWords, day.firstPassMisses, day.startMs, day.endMs});
    }
    return json{{"token", stand.token}, {"throughId", stand.throughId}, {"days", std::move(byDay)}}.dump();
}

}  // namespace tarnwick::kept_day_word_accuracy
