#include "training/TrainingStartupCache.hpp"

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/SettingsQueries.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick {

namespace {
bool isSet(const nlohmann::json& json, const char* key) { return json.contains(key) && !json.at(key).is_null(); }
}  // namespace

std::string TrainingStartupCache::encode(const TrainingSnapshot& snapshot, std::int64_t cachedAtMs) {
    nlohmann::json targets = nlohmann::json::array();
    for (const auto& target : snapshot.targets) targets.push_back(trainingFocusTargetJson(target));
    nlohmann::json watchlist = nlohmann::json::array();
    for (const auto& pattern : snapshot.watchlist) watchlist.push_back(trainingWatchlistPatternJson(pattern));
    nlohmann::json graduated = nlohmann::json::array();
    for (const auto& pattern : snapshot.graduated) graduated.push_back(trainingGraduatedPatternJson(pattern));
    nlohmann::json diagnoses = nlohmann::json::array();
    for (const auto& diagnosis : snapshot.diagnoses) diagnoses.push_back(drillDiagnosisJson(diagnosis));
    nlohmann::json root{{"layoutID", snapshot.layoutID},
                        {"targets", std::move(targets)},
                        {"watchlist", std::move(watchlist)},
                        {"graduated", std::move(graduated)}};
    if (snapshot.daysCollected) root["daysCollected"] = *snapshot.daysCollected;
    root["diagnoses"] = std::move(diagnoses);
    root["cachedAtMs"] = cachedAtMs;
    root["schemaVersion"] = kSchemaVersion;
    return root.dump();
}

std::optional<TrainingSnapshot> TrainingStartupCache::decode(const std::string& text, std::int64_t nowMs) {
    try {
        const auto root = nlohmann::json::parse(text);
        if (root.at("schemaVersion").get<int>() != kSchemaVersion) return std::nullopt;
        const auto cachedAt = root.at("cachedAtMs").get<std::int64_t>();
        // A clock set back gives a negative age: fresh.
        if (nowMs > cachedAt && nowMs - cachedAt > kMaxAgeMs) return std::nullopt;
        TrainingSnapshot snapshot;
        snapshot.layoutID = root.at("layoutID").get<std::string>();
        snapshot.loadedAtMs = cachedAt;
        if (isSet(root, "daysCollected")) snapshot.daysCollected = root.at("daysCollected").get<int>();
        for (const auto& item : root.at("targets")) snapshot.targets.push_back(trainingFocusTargetFromJson(item));
        for (const auto& item : root.at("watchlist")) snapshot.watchlist.push_back(trainingWatchlistPatternFromJson(item));
        for (const auto& item : root.at("graduated")) snapshot.graduated.push_back(trainingGraduatedPatternFromJson(item));
        for (const auto& item : root.at("diagnoses")) {
            if (auto diagnosis = drillDiagnosisFromJson(item)) snapshot.diagnoses.push_back(std::move(*diagnosis));
        }
        snapshot.confidence = snapshot.diagnoses.empty() ? ConfidenceLevel::none() : ConfidenceLevel::low(kRefreshingCaveat);
        snapshot.applyColdStart();
        return snapshot;
    } catch (const std::exception& error) {
        logCaughtError("training_startup_cache.decode", error);
        return std::nullopt;  // broken text: no cache
    }
}

std::optional<TrainingSnapshot> TrainingStartupCache::decodeFor(const std::string& text, const std::string& layoutID,
                                                                std::int64_t nowMs) {
    auto snapshot = decode(text, nowMs);
    if (snapshot && snapshot->layoutID != layoutID) return std::nullopt;
    return snapshot;
}

std::optional<TrainingSnapshot> TrainingStartupCache::read(DatabaseManager& db, const std::string& layoutID,
                                                           std::int64_t nowMs) {
    const auto text = db.scheduledRead(
        "training_startup_cache.read", [&](Connection& reader) { return Setting::fetchValue(reader, key(layoutID)); },
        DatabaseQueryIntent::foreground);
    if (!text) return std::nullopt;
    auto snapshot = decodeFor(*text, layoutID, nowMs);
    if (!snapshot) settings_queries::removeSetting(db, key(layoutID));
    return snapshot;
}

}  // namespace tarnwick
