#include "drills/DrillType.hpp"

namespace tarnwick {

const std::vector<DrillType>& allDrillTypes() {
    static const std::vector<DrillType> types = [] {
        std::vector<DrillType> all;
        for (std::size_t i = 0; i < EnumRawValues<DrillType>::texts.size(); ++i) all.push_back(static_cast<DrillType>(i));
        return all;
    }();
    return types;
}

const std::vector<DrillType>& targetedDrillTypes() {
    static const std::vector<DrillType> types = [] {
        std::vector<DrillType> targeted;
        for (auto type : allDrillTypes()) {
            if (!isModeDrill(type)) targeted.push_back(type);
        }
        return targeted;
    }();
    return types;
}

std::string_view displayName(DrillType type) {
    switch (type) {
        case DrillType::keyFocus: return "Key Focus";
        case DrillType::bigramFlow: return "Bigram Flow";
        case DrillType::trigramFlow: return "Trigram Flow";
        case DrillType::wordReplay: return "Weak Words";
        case DrillType::slowBurn: return "Slow Burn";
        case DrillType::rhythmBuilder: return "Rhythm Builder";
        case DrillType::symbolDrill: return "Symbol Drill";
        case DrillType::codeDrill: return "Code Drill";
        case DrillType::fingerDrill: return "Finger Drill";
        case DrillType::fingerReach: return "Finger Reach";
        case DrillType::speedLadder: return "Speed Ladder";
        case DrillType::contrast: return "Contrast";
        case DrillType::onboarding: return "First Impression";
    }
    return "Key Focus";
}

DrillFormat defaultFormat(DrillType type) {
    switch (type) {
        case DrillType::wordReplay:
        case DrillType::fingerReach:
        case DrillType::contrast: return DrillFormat::flashCards;
        case DrillType::fingerDrill: return DrillFormat::gauntlet;
        case DrillType::speedLadder: return DrillFormat::speedLadder;
        default: return DrillFormat::classic;
    }
}

bool isModeDrill(DrillType type) {
    return type == DrillType::slowBurn || type == DrillType::rhythmBuilder || type == DrillType::codeDrill;
}

}  // namespace tarnwick
