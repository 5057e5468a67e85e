#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/records/RecordMapping.hpp"

namespace tarnwick {

// One coaching insight as it was shown after a drill: scores, facts and the
// rendered texts. The three JSON columns are plain text here.
struct InsightObservation {
    std::optional<std::int64_t> id;
    std::int64_t sessionId = 0;
    std::int64_t timestamp = 0;
    std::string drillType;
    std::string insightType;
    std::optional<std::string> attributionTarget;
    std::string factsJson;
    double signal = 0;
    double confidence = 0;
    double novelty = 0;
    double actionability = 0;
    std::string drillTypeAffinityJson;
    double detectorWeightAtRender = 0;
    double finalRankScore = 0;
    std::string rankerRationaleJson;
    std::string renderedHeadline;
    std::string renderedSubline;
    std::string renderedInsight;
    std::optional<std::string> renderedSecondary;
    std::string primaryOrSecondary;  // "primary" or "secondary"
};

template <>
struct RecordTable<InsightObservation> {
    static constexpr std::string_view name = "insight_observations";
    static constexpr bool assignsRowId = true;
    static constexpr std::array<std::string_view, 1> primaryKey{"id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(InsightObservation, id), TARNWICK_FIELD(InsightObservation, sessionId),
        TARNWICK_FIELD(InsightObservation, timestamp), TARNWICK_FIELD(InsightObservation, drillType),
        TARNWICK_FIELD(InsightObservation, insightType), TARNWICK_FIELD(InsightObservation, attributionTarget),
        TARNWICK_FIELD(InsightObservation, factsJson), TARNWICK_FIELD(InsightObservation, signal),
        TARNWICK_FIELD(InsightObservation, confidence), TARNWICK_FIELD(InsightObservation, novelty),
        TARNWICK_FIELD(InsightObservation, actionability), TARNWICK_FIELD(InsightObservation, drillTypeAffinityJson),
        TARNWICK_FIELD(InsightObservation, detectorWeightAtRender), TARNWICK_FIELD(InsightObservation, finalRankScore),
        TARNWICK_FIELD(InsightObservation, rankerRationaleJson), TARNWICK_FIELD(InsightObservation, renderedHeadline),
        TARNWICK_FIELD(InsightObservation, renderedSubline), TARNWICK_FIELD(InsightObservation, renderedInsight),
        TARNWICK_FIELD(InsightObservation, renderedSecondary), TARNWICK_FIELD(InsightObservation, primaryOrSecondary));
};

}  // namespace tarnwick
