#include "training/CurriculumPreview.hpp"

#include "shared/UnicodeText.hpp"

namespace tarnwick {

std::string formatTargetGlyph(std::string_view value, MasteryTarget::EntityType type) {
    switch (type) {
        case MasteryTarget::EntityType::word:
        case MasteryTarget::EntityType::key: return std::string(value);
        case MasteryTarget::EntityType::bigram: {
            const auto chars = text::characters(value);
            return chars.size() == 2 ? chars[0] + "→" + chars[1] : std::string(value);
        }
        case MasteryTarget::EntityType::trigram: return text::lowercased(value);
    }
    return std::string(value);
}

std::string curriculumPreviewRationaleText(const std::optional<PlanItemRationale>& rationale) {
    static const std::string fallback = "Your recent typing shows this target costs more accuracy than nearby patterns.";
    if (!rationale || text::trimmed(rationale->plainLanguage).empty()) return fallback;
    return replaceTrainingJargon(rationale->plainLanguage);
}

TrainingFocusTarget makeFocusTarget(const PlannedStep& step, int rank) {
    TrainingFocusTarget target;
    target.id = std::to_string(step.id);
    target.plannedStepId = step.id;
    target.rank = rank;
    switch (step.target.type) {
        case MasteryTarget::EntityType::word: target.kind = TrainingFocusTarget::Kind::word; break;
        case MasteryTarget::EntityType::key: target.kind = TrainingFocusTarget::Kind::key; break;
        case MasteryTarget::EntityType::bigram:
        case MasteryTarget::EntityType::trigram: target.kind = TrainingFocusTarget::Kind::move; break;
    }
    target.drillType = step.drillType;
    target.exerciseFormat = step.exerciseFormat;
    target.glyph = formatTargetGlyph(step.target.value, step.target.type);
    target.duration = targetDurationMinutes(step.drillType);
    target.gain = step.projectedLiftWPM;
    target.diagnosisPlainLanguage = curriculumPreviewRationaleText(step.planItemRationale);
    return target;
}

}  // namespace tarnwick
