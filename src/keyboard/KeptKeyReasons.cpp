#include "keyboard/KeptKeyReasons.hpp"

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/queries/KeyboardQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/Formatters.hpp"

namespace tarnwick::kept_key_reasons {

using json = nlohmann::json;
using KeyDiagnosisEngine::KeyReason;
using KeyDiagnosisEngine::KeyReasons;

namespace {

// The error kinds' backfill: its end changes the kinds of the last 30 days' words in place.
constexpr const char* kErrorKindsFilledKey = "t6_error_classifier_backfill_v1_done";

}  // namespace

std::string changeToken(Connection& db, std::int64_t nowMs) {
    const auto rows = keyboard_queries::keyReasonsChangeToken(db);
    // The repair sweep classifies old corrected words in place: its backlog
    // counts what is left, on its own partial index (none before its first run).
    std::string backlog = "-";
    if (keyboard_queries::hasUnclassifiedCorrectedIndex(db))
        backlog = std::to_string(keyboard_queries::unclassifiedCorrectedWords(db));
    const std::string day = formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(nowMs)));
    return std::to_string(rows) + ":" + overview_projection_revision::fetch(db) + ":" +
           Setting::fetchValue(db, kErrorKindsFilledKey).value_or("0") + ":" + backlog + ":" + day;
}

std::string encode(const std::string& token, const KeyReasons& reasons) {
    json keys = json::object();
    for (const auto& [key, list] : reasons) {
        json items = json::array();
        for (const auto& reason : list) {
            items.push_back({{"type", std::string(rawValue(reason.type))},
                             {"severity", reason.severity},
                             {"displayData", reason.displayData},
                             {"isDrillable", reason.isDrillable}});
        }
        keys[key] = std::move(items);
    }
    return json{{"token", token}, {"reasons", std::move(keys)}}.dump();
}

std::optional<KeyReasons> decode(const std::string& text, const std::string& token) {
    try {
        const auto record = json::parse(text);
        if (!record.is_object() || record.at("token").get<std::string>() != token) return std::nullopt;
        KeyReasons reasons;
        for (const auto& [key, items] : record.at("reasons").items()) {
            auto& list = reasons[key];
            for (const auto& item : items) {
                const auto type = KeyDiagnosisEngine::parseKeyReasonType(item.at("type").get<std::string>());
                if (!type) return std::nullopt;
                list.push_back(KeyReason{*type, item.at("severity").get<double>(),
                                         item.at("displayData").get<std::string>(), item.at("isDrillable").get<bool>()});
            }
        }
        return reasons;
    } catch (const std::exception& error) {
        logCaughtError("kept_key_reasons.decode", error);
        return std::nullopt;  // computed again and kept anew
    }
}

std::optional<KeyReasons> load(Connection& db, const std::string& inputSourceId, const std::string& token) {
    const auto text = Setting::fetchValue(db, kKeyPrefix + inputSourceId);
    if (!text) return std::nullopt;
    return decode(*text, token);
}

void save(Connection& db, const std::string& inputSourceId, const std::string& token, const KeyReasons& reasons) {
    Setting::upsert(db, Setting{kKeyPrefix + inputSourceId, encode(token, reasons)});
}

}  // namespace tarnwick::kept_key_reasons
