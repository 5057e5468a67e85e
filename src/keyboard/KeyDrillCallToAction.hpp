#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "keyboard/MotorRoleChipPayload.hpp"
#include "vocabulary/KeyDiagnosisReason.hpp"

namespace tarnwick::KeyDrillCallToAction {

// The drill the key detail offers: the button's title and the drill it starts.
struct DrillCTA {
    std::string title;
    DrillDiagnosis diagnosis;
};

// What the selected key's figures say; `character` is the one lower-case
// character the key types in its selected layer (empty when none).
struct SelectedKey {
    std::string character;
    int accuracy = 0;
    int presses = 0;
    std::vector<KeyDiagnosisEngine::KeyReason> reasons;  // the store's order
};

// "Key Focus", "Bigram Flow", ...; "Practice" for the types without a label of their own.
std::string drillLabel(DrillType type);
std::optional<KeyDiagnosisEngine::KeyReason> firstDrillableReason(const SelectedKey& key);
// The drill of the first drillable reason; else a symbol drill for a code symbol, else key focus.
std::optional<DrillType> suggestedDrillType(const SelectedKey& key);

// The two letters around the first "→" ("->" too) or, for swaps, "↔".
std::optional<std::pair<std::string, std::string>> parseArrowTransition(const std::string& text);
std::optional<std::pair<std::string, std::string>> parseSwapTransition(const std::string& text);
std::string drillTarget(const std::string& keyText, DrillType type,
                        const std::optional<KeyDiagnosisEngine::KeyReason>& reason);

// None below 20 presses or without a character.
std::optional<DrillDiagnosis> selectedKeyDrillDiagnosis(const SelectedKey& key);
// A trigram or key-pair drill of a chip; none for a chip of a single key.
std::optional<DrillDiagnosis> motorRoleDrillDiagnosis(const MotorRoleChipEntry& entry);
std::string motorRoleDrillTitle(const MotorRoleChipEntry& entry);

// The chip's drill when it has one, else the key's; none when neither has.
std::optional<DrillCTA> drillCTA(const SelectedKey& key, const std::optional<MotorRoleChipEntry>& motorRole);

}  // namespace tarnwick::KeyDrillCallToAction
