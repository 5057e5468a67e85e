#pragma once

#include <map>
#include <optional>
#include <string>

#include "drills/DrillType.hpp"
#include "insight_cards/InsightFacts.hpp"
#include "vocabulary/InsightType.hpp"
#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {

// What an insight is about: a key, key pair, key triple or word, as the
// detector normalised it.
struct AttributionTarget {
    std::string value;
    MasteryTarget::EntityType type = MasteryTarget::EntityType::key;
    bool operator==(const AttributionTarget&) const = default;
};

// One detector's proposal. `facts` always holds the case named like `type`;
// a candidate is never changed in place once a detector has returned it.
struct InsightCandidate {
    InsightType type = InsightType::hesitation;
    InsightFacts facts;
    double signal = 0;      // the effect in the detector's own unit; sign matters for trends
    double confidence = 0;  // 0 to 1
    double novelty = 0;     // 0 to 1; detectors propose 1
    double actionability = 0;
    std::map<DrillType, double> drillTypeAffinity;  // empty when no drill fits
    std::optional<AttributionTarget> attributionTarget;  // none for the session as a whole
};

}  // namespace tarnwick
