#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {

// The numbers the curriculum planner ranked one candidate target by.
struct PlanItemScoreTerms {
    double impact = 0;
    double base = 0;
    double regression = 0;
    double spacing = 0;
    double transfer = 0;
    double total = 0;
    double mistypeCount14d = 0;
    double projectedLift = 0;
};

// The one plain sentence that says why a curriculum step was picked; stored
// as the JSON object {"plainLanguage": ...}.
struct PlanItemRationale {
    enum class Component { impact, base, regression, spacing, transfer };

    std::string plainLanguage;
    bool operator==(const PlanItemRationale&) const = default;

    // The single largest positive weight; none when nothing is positive or the largest ties.
    static std::optional<Component> dominantComponent(const PlanItemScoreTerms& terms);
    // The sentence for a target ranked by `terms`: lower case, no full stop.
    static std::string compose(const PlanItemScoreTerms& terms, const MasteryTarget& target);

    std::string encodeJSON() const;
    // None when the text is not a JSON object with a text "plainLanguage".
    static std::optional<PlanItemRationale> decodeJSON(std::string_view json);
};

}  // namespace tarnwick
