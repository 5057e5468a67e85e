#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drills/DrillFormat.hpp"
#include "drills/DrillType.hpp"
#include "drills/PlanItemRationale.hpp"

namespace tarnwick {

struct DrillTargetMetadata;

// How much a target costs the user's speed; ordered low < moderate < high.
enum class ImpactTier { high, moderate, low };

constexpr int impactOrder(ImpactTier tier) {
    switch (tier) {
        case ImpactTier::low: return 0;
        case ImpactTier::moderate: return 1;
        case ImpactTier::high: return 2;
    }
    return 0;
}
constexpr bool operator<(ImpactTier a, ImpactTier b) { return impactOrder(a) < impactOrder(b); }
constexpr bool operator>(ImpactTier a, ImpactTier b) { return b < a; }
constexpr bool operator<=(ImpactTier a, ImpactTier b) { return !(b < a); }
constexpr bool operator>=(ImpactTier a, ImpactTier b) { return !(a < b); }

// The stored names: "high", "moderate", "low".
constexpr std::string_view impactTierText(ImpactTier tier) {
    switch (tier) {
        case ImpactTier::high: return "high";
        case ImpactTier::moderate: return "moderate";
        case ImpactTier::low: return "low";
    }
    return "low";
}
constexpr std::optional<ImpactTier> impactTierFromText(std::string_view text) {
    for (const auto tier : {ImpactTier::high, ImpactTier::moderate, ImpactTier::low}) {
        if (impactTierText(tier) == text) return tier;
    }
    return std::nullopt;
}

// One drill request: what every launcher builds and everything that runs a
// drill reads. The target text is read by `targets` and the parsers of
// DrillTargetText.hpp: items separated by ",", each optionally ending in
// ":<weight>"; a bigram is two letters, with "→" or "->" between them or
// side by side; a contrast is bigrams separated by "/"; a mode drill's target
// is a free label. It has no equality of its own: callers that tell two
// diagnoses apart build their own key from the fields.
// What a diagnosis' `baselineAccuracy` is: the target's everyday accuracy, the
// learner model's mastery of it, or no measure at all (the first typing test).
enum class BaselineMeasure { accuracy, mastery, none };

struct DrillDiagnosis {
    DrillType drillType = DrillType::keyFocus;
    std::string target;
    std::string explanation;  // why it was chosen, shown with the drill
    double severity = 0;      // larger is more urgent
    double baselineAccuracy = 0;  // percent, before the drill
    BaselineMeasure baselineMeasure = BaselineMeasure::accuracy;
    DrillFormat exerciseFormat = DrillFormat::classic;
    std::optional<std::int64_t> plannedStepId;
    std::optional<ImpactTier> impactTier;
    std::optional<std::string> impactReason;
    bool isFocusTarget = false;
    std::optional<PlanItemRationale> rationale;
    double projectedLiftWPM = 0;

    // The type's name, with " · " and the format's name when the format is not the type's default.
    std::string displayTitle() const;
    // The items of the target, weights dropped; an item may be empty.
    std::vector<std::string> targets() const;
    // The first item for word replay (the whole target when there is none), else the target.
    std::string primaryTarget() const;
    // What the screens call the target: "e key", "th pair", "\"their\"", "15 weak words", "first typing test"
    // or the target itself.
    std::string targetLabel() const;
    // The typed description stored with the drill.
    DrillTargetMetadata targetMetadata() const;
};

}  // namespace tarnwick
