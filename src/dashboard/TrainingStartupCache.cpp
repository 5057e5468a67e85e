#include "dashboard/TrainingStartupCache.hpp"

#include <nlohmann/json.hpp>

namespace tarnwick {

std::string TrainingStartupCache::encode(const TrainingSnapshot& snapshot, std::int64_t savedAtMs) {
    nlohmann::json targets = nlohmann::json::array();
    for (const auto& target : snapshot.targets) targets.push_back(trainingFocusTargetJson(target));
    nlohmann::json graduated = nlohmann::json::array();
    for (const auto& pattern : snapshot.graduated) graduated.push_back(trainingGraduatedPatternJson(pattern));
    nlohmann::json watchlist = nlohmann::json::array();
    for (const auto& pattern : snapshot.watchlist) watchlist.push_back(trainingWatchlistPatternJson(pattern));
    nlohmann::json root{{"schema", kSchema},
                        {"savedAtMs", savedAtMs},
                        {"layoutID", snapshot.layoutID},
                        {"loadedAtMs", snapshot.loadedAtMs},
                        {"targets", std::move(targets)},
                        {"watchlist", std::move(watchlist)},
                        {"graduated", std::move(graduated)}};
    if (snapshot.daysCollected) root["daysCollected"] = *snapshot.daysCollected;
    return root.dump();
}

std::optional<TrainingSnapshot> TrainingStartupCache::decode(const std::string& text, std::int64_t nowMs) {
    try {
        const auto root = nlohmann::json::parse(text);
        if (root.at("schema").get<int>() != kSchema) return std::nullopt;
        const auto savedAt = root.at("savedAtMs").get<std::int64_t>();
        if (nowMs - savedAt > kMaxAgeMs) return std::nullopt;
        TrainingSnapshot snapshot;
        snapshot.layoutID = root.at("layoutID").get<std::string>();
        snapshot.loadedAtMs = root.at("loadedAtMs").get<std::int64_t>();
        if (root.contains("daysCollected")) snapshot.daysCollected = root.at("daysCollected").get<int>();
        for (const auto& item : root.at("targets")) snapshot.targets.push_back(trainingFocusTargetFromJson(item));
        for (const auto& item : root.at("graduated")) {
            snapshot.graduated.push_back(trainingGraduatedPatternFromJson(item));
        }
        // Rows written before the watchlist was cached have none.
        for (const auto& item : root.value("watchlist", nlohmann::json::array())) {
            snapshot.watchlist.push_back(trainingWatchlistPatternFromJson(item));
        }
        for (const auto& target : snapshot.targets) snapshot.diagnoses.push_back(focusTargetDiagnosis(target));
        snapshot.applyColdStart();
        return snapshot;
    } catch (const std::exception&) {
        return std::nullopt;  // broken text: no cache
    }
}

std::optional<TrainingSnapshot> TrainingStartupCache::decodeFor(const std::string& text, const std::string& layoutID,
                                                                std::int64_t nowMs) {
    auto snapshot = decode(text, nowMs);
    if (snapshot && snapshot->layoutID != layoutID) return std::nullopt;
    return snapshot;
}

}  // namespace tarnwick
