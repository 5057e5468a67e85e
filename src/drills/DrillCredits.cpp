#include "drills/DrillCredits.hpp"

#include <chrono>
#include <nlohmann/json.hpp>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillType.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick {

namespace {

constexpr double kSeconds1970To2001 = 978307200.0;

nlohmann::json creditJSON(const DrillCredit& credit) {
    return {{"key", credit.key},
            {"earnedAt", credit.earnedAt},
            {"totalWordCountAtCredit", credit.totalWordCountAtCredit},
            {"creditType", std::string(rawValueOf(credit.creditType))},
            {"formatIndex", credit.formatIndex}};
}

DrillCredit creditFromJSON(const nlohmann::json& json) {
    auto type = enumFromRawValue<CreditType>(json.at("creditType").get<std::string>());
    if (!type) throw std::invalid_argument("unknown credit type");
    return {json.at("key").get<std::string>(), json.at("earnedAt").get<double>(),
            json.at("totalWordCountAtCredit").get<std::int64_t>(), *type, json.at("formatIndex").get<int>()};
}

// The input source is the prefix plus ":" (its id may hold ":" itself, as
// "xkb:fr" does); the rest is a drill kind, ":" and the target (which may
// hold ":" too).
bool matchesPrefix(const std::string& key, const std::string& prefix) {
    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0 || key[prefix.size()] != ':') {
        return false;
    }
    const std::string_view rest = std::string_view(key).substr(prefix.size() + 1);
    const auto colon = rest.find(':');
    return colon != std::string_view::npos && enumFromRawValue<DrillType>(rest.substr(0, colon)).has_value();
}

}  // namespace

std::string drillCreditKey(const std::string& inputSourceId, const DrillDiagnosis& diagnosis) {
    return inputSourceId + ":" + std::string(rawValueOf(diagnosis.drillType)) + ":" + diagnosis.primaryTarget();
}

CreditType drillCreditType(const DrillDiagnosis& diagnosis, double accuracy) {
    if (diagnosis.drillType == DrillType::slowBurn || diagnosis.drillType == DrillType::rhythmBuilder) {
        return CreditType::earned;
    }
    return diagnosis.baselineAccuracy >= accuracy ? CreditType::escalated : CreditType::earned;
}

double secondsSince2001Now() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count() - kSeconds1970To2001;
}

std::string encodeDrillCredits(const DrillCreditMap& credits) {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, credit] : credits) json[key] = creditJSON(credit);
    return json.dump();
}

DrillCreditMap decodeDrillCredits(std::string_view text) {
    const auto json = nlohmann::json::parse(text);
    if (!json.is_object()) throw std::invalid_argument("drill credits are not an object");
    DrillCreditMap credits;
    for (const auto& [key, value] : json.items()) credits.emplace(key, creditFromJSON(value));
    return credits;
}

DrillCreditMap loadDrillCredits(Connection& db) {
    const auto stored = Setting::fetchValue(db, kDrillCreditsSettingKey);
    if (!stored) return {};
    try {
        return decodeDrillCredits(*stored);
    } catch (const std::exception& error) {
        AppLog::error(AppLogEventID::drillCreditStoreDrillcreditstoreDecodeFailed, {}, error);
        return {};
    }
}

void saveDrillCredits(Connection& db, const DrillCreditMap& credits) {
    std::string encoded;
    try {
        encoded = encodeDrillCredits(credits);
    } catch (const std::exception& error) {
        AppLog::error(AppLogEventID::drillCreditStoreDrillcreditstoreEncodeFailed, {}, error);
        return;
    }
    // A value that no longer decodes is kept aside rather than overwritten.
    if (const auto stored = Setting::fetchValue(db, kDrillCreditsSettingKey)) {
        try {
            decodeDrillCredits(*stored);
        } catch (const std::exception& error) {
            logCaughtError("drill_credits.unreadable_stored_credits", error);
            Setting::upsert(db, Setting{kUnreadableDrillCreditsSettingKey, *stored});
        }
    }
    Setting::upsert(db, Setting{kDrillCreditsSettingKey, encoded});
}

std::vector<DrillCredit> drillCreditsWithKeyPrefix(Connection& db, const std::string& prefix) {
    std::vector<DrillCredit> matching;
    for (const auto& [key, credit] : loadDrillCredits(db)) {
        if (matchesPrefix(credit.key, prefix)) matching.push_back(credit);
    }
    return matching;
}

void storeDrillCredit(Connection& db, std::optional<DrillCredit> credit, const std::string& key) {
    auto credits = loadDrillCredits(db);
    if (credit) {
        credit->key = key;
        credits[key] = std::move(*credit);
    } else {
        credits.erase(key);
    }
    saveDrillCredits(db, credits);
}

void updateDrillCredit(Connection& db, const std::string& key, std::int64_t totalWordCount) {
    auto credits = loadDrillCredits(db);
    const auto found = credits.find(key);
    if (found == credits.end()) return;
    found->second.totalWordCountAtCredit = totalWordCount;
    saveDrillCredits(db, credits);
}

DrillCredit recordDrillCredit(Connection& writer, const std::string& key, const std::string& inputSourceId,
                              CreditType type, double earnedAt) {
    int formatIndex = 1;
    for (const auto& credit : drillCreditsWithKeyPrefix(writer, inputSourceId)) {
        if (credit.key == key) {
            formatIndex = credit.formatIndex + 1;
            break;
        }
    }
    DrillCredit credit{key, earnedAt, 0, type, formatIndex};
    storeDrillCredit(writer, credit, key);
    return credit;
}

}  // namespace tarnwick
