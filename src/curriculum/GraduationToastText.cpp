#include "curriculum/GraduationToastText.hpp"

#include <cmath>

namespace tarnwick {
namespace {

std::string quoted(const DrillAttribution& attribution) { return "\"" + attribution.pattern + "\""; }

std::string joinedQuoted(const std::vector<DrillAttribution>& attributions, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        text += quoted(attributions[i]);
    }
    return text;
}

}  // namespace

std::string graduationToastText(const std::vector<DrillAttribution>& attributions) {
    const std::size_t count = attributions.size();
    if (count == 0) return {};
    if (count == 1) {
        const double percent = attributions.front().improvementPct * 100;
        // A value that is not a number has no whole percentage to show.
        if (!std::isfinite(percent)) return quoted(attributions.front()) + " graduated";
        return quoted(attributions.front()) + " graduated +" + std::to_string(std::llround(percent)) + "%";
    }
    if (count <= 3) return joinedQuoted(attributions, count) + " graduated";
    return std::to_string(count) + " patterns graduated (" + joinedQuoted(attributions, 3) + ")";
}

}  // namespace tarnwick
