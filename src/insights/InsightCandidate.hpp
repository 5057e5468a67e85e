#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dashboard/DrillType.hpp"
#include "insights/InsightType.hpp"
#include "insights/Stage.hpp"
#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {

// What an insight is about.
struct AttributionTarget {
    std::string value;
    MasteryTarget::EntityType type = MasteryTarget::EntityType::key;
    bool operator==(const AttributionTarget&) const = default;
};

struct RhythmConsistencyFacts {
    double sessionCV = 0;
    std::optional<double> baselineCV;
    std::vector<std::string> breakerKeys;
    std::optional<double> previousCV;
    std::optional<double> weeklyAvgCV;
    std::optional<Stage> stage;
    bool operator==(const RhythmConsistencyFacts&) const = default;
};

// The facts of one insight: one payload per insight type. Payloads join as
// their detectors are built.
using InsightFacts = std::variant<RhythmConsistencyFacts>;

// One detector's proposal.
struct InsightCandidate {
    InsightType type = InsightType::hesitation;
    InsightFacts facts;
    double signal = 0;
    double confidence = 0;
    double novelty = 0;
    double actionability = 0;
    std::map<DrillType, double> drillTypeAffinity;
    std::optional<AttributionTarget> attributionTarget;
};

}  // namespace tarnwick
