#include "dashboard/TrainingStartupCache.hpp"

#include <nlohmann/json.hpp>

namespace tarnwick {

std::string TrainingStartupCache::encode(const TrainingSnapshot& snapshot, std::int64_t savedAtMs) {
    nlohmann::json targets = nlohmann::json::array();
    for (const auto& target : snapshot.targets) {
        targets.push_back({{"id", target.id},
                           {"plannedStepId", target.plannedStepId},
                           {"rank", target.rank},
                           {"kind", static_cast<int>(target.kind)},
                           {"drillType", std::string(rawValueOf(target.drillType))},
                           {"exerciseFormat", std::string(rawValueOf(target.exerciseFormat))},
                           {"glyph", target.glyph},
                           {"count", target.count},
                           {"errorCount", target.errorCount},
                           {"rate", target.rate},
                           {"duration", target.duration},
                           {"gain", target.gain},
                           {"diagnosisPlainLanguage", target.diagnosisPlainLanguage}});
    }
    nlohmann::json graduated = nlohmann::json::array();
    for (const auto& pattern : snapshot.graduated) {
        graduated.push_back({{"id", pattern.id},
                             {"glyph", pattern.glyph},
                             {"due", pattern.status == TrainingGraduatedPattern::Status::due}});
    }
    nlohmann::json watchlist = nlohmann::json::array();
    for (const auto& pattern : snapshot.watchlist) {
        watchlist.push_back({{"id", pattern.id},
                             {"glyph", pattern.glyph},
                             {"count", pattern.count},
                             {"rate", pattern.rate},
                             {"duration", pattern.duration},
                             {"projectedGain", pattern.projectedGain},
                             {"watchlistReason", pattern.watchlistReason}});
    }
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
        for (const auto& item : root.at("targets")) {
            TrainingFocusTarget target;
            target.id = item.at("id").get<std::string>();
            target.plannedStepId = item.at("plannedStepId").get<std::int64_t>();
            target.rank = item.at("rank").get<int>();
            const int kind = item.at("kind").get<int>();
            if (kind < 0 || kind > 2) return std::nullopt;
            target.kind = static_cast<TrainingFocusTarget::Kind>(kind);
            const auto type = enumFromRawValue<DrillType>(item.at("drillType").get<std::string>());
            const auto format = enumFromRawValue<DrillFormat>(item.at("exerciseFormat").get<std::string>());
            if (!type || !format) return std::nullopt;
            target.drillType = *type;
            target.exerciseFormat = *format;
            target.glyph = item.at("glyph").get<std::string>();
            target.count = item.at("count").get<std::int64_t>();
            target.errorCount = item.at("errorCount").get<std::int64_t>();
            target.rate = item.at("rate").get<double>();
            target.duration = item.at("duration").get<int>();
            target.gain = item.at("gain").get<double>();
            target.diagnosisPlainLanguage = item.at("diagnosisPlainLanguage").get<std::string>();
            snapshot.targets.push_back(std::move(target));
        }
        for (const auto& item : root.at("graduated")) {
            snapshot.graduated.push_back({item.at("id").get<std::string>(), item.at("glyph").get<std::string>(),
                                          item.at("due").get<bool>() ? TrainingGraduatedPattern::Status::due
                                                                     : TrainingGraduatedPattern::Status::holding});
        }
        // Rows written before the watchlist was cached have none.
        for (const auto& item : root.value("watchlist", nlohmann::json::array())) {
            TrainingWatchlistPattern pattern;
            pattern.id = item.at("id").get<std::string>();
            pattern.glyph = item.at("glyph").get<std::string>();
            pattern.count = item.at("count").get<std::int64_t>();
            pattern.rate = item.at("rate").get<double>();
            pattern.duration = item.at("duration").get<int>();
            pattern.projectedGain = item.at("projectedGain").get<double>();
            pattern.watchlistReason = item.at("watchlistReason").get<std::string>();
            snapshot.watchlist.push_back(std::move(pattern));
        }
        for (const auto& target : snapshot.targets) snapshot.diagnoses.push_back(focusTargetDiagnosis(target));
        snapshot.applyColdStart();
        return snapshot;
    } catch (const std::exception&) {
        return std::nullopt;  // broken text: no cache
    }
}

}  // namespace tarnwick
