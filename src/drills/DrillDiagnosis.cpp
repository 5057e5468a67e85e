#include "drills/DrillDiagnosis.hpp"

#include "drills/DrillTargetMetadata.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

std::string DrillDiagnosis::displayTitle() const {
    std::string title(displayName(drillType));
    if (exerciseFormat != defaultFormat(drillType)) {
        title += " · ";
        title += displayName(exerciseFormat);
    }
    return title;
}

std::vector<std::string> DrillDiagnosis::targets() const {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= target.size()) {
        auto comma = target.find(',', start);
        if (comma == std::string::npos) comma = target.size();
        if (comma > start) {
            std::string item = text::trimmedSpacesAndTabs(std::string_view(target).substr(start, comma - start));
            if (const auto colon = item.find(':'); colon != std::string::npos) item.resize(colon);
            items.push_back(std::move(item));
        }
        start = comma + 1;
    }
    return items;
}

std::string DrillDiagnosis::primaryTarget() const {
    if (drillType != DrillType::wordReplay) return target;
    const auto items = targets();
    return items.empty() ? target : items.front();
}

std::string DrillDiagnosis::targetLabel() const {
    switch (drillType) {
        case DrillType::keyFocus:
        case DrillType::symbolDrill:
        case DrillType::fingerDrill:
        case DrillType::speedLadder: return primaryTarget() + " key";
        case DrillType::contrast: return primaryTarget() + " pair";
        case DrillType::wordReplay: {
            // A drill of several words carries the set's mean accuracy, so it is named as the set.
            const auto words = targets();
            if (words.size() > 1) return std::to_string(words.size()) + " weak words";
            return "\"" + primaryTarget() + "\"";
        }
        // The first typing test has no target of its own: it is named, never shown by its id.
        case DrillType::onboarding: return "first typing test";
        default: return target;
    }
}

DrillTargetMetadata DrillDiagnosis::targetMetadata() const { return targetMetadataOf(*this); }

}  // namespace tarnwick
