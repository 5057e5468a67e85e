#pragma once

#include "diagnostics/AppLogField.hpp"
#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillTargetMetadata.hpp"
#include "drills/DrillType.hpp"

namespace tarnwick {

// A drill's type as event lines print it.
inline AppLogName appLogName(DrillType type) {
    switch (type) {
        case DrillType::keyFocus: return "key_focus";
        case DrillType::bigramFlow: return "bigram_flow";
        case DrillType::trigramFlow: return "trigram_flow";
        case DrillType::wordReplay: return "word_replay";
        case DrillType::slowBurn: return "slow_burn";
        case DrillType::rhythmBuilder: return "rhythm_builder";
        case DrillType::symbolDrill: return "symbol_drill";
        case DrillType::codeDrill: return "code_drill";
        case DrillType::fingerDrill: return "finger_drill";
        case DrillType::fingerReach: return "finger_reach";
        case DrillType::speedLadder: return "speed_ladder";
        case DrillType::contrast: return "contrast";
        case DrillType::onboarding: return "onboarding";
    }
    return "key_focus";
}

// What kind of target a drill has, as event lines print it: never the target
// itself, which may be a word the user typed.
inline AppLogName targetKindName(const DrillDiagnosis& diagnosis) {
    switch (diagnosis.targetMetadata().kind) {
        case DrillTargetKind::key: return "key";
        case DrillTargetKind::keySet: return "key_set";
        case DrillTargetKind::bigram: return "bigram";
        case DrillTargetKind::bigramSet: return "bigram_set";
        case DrillTargetKind::trigram: return "trigram";
        case DrillTargetKind::word: return "word";
        case DrillTargetKind::wordSet: return "word_set";
        case DrillTargetKind::mode: return "mode";
        case DrillTargetKind::raw: return "raw";
    }
    return "raw";
}

}  // namespace tarnwick
