#include "keyboard/KeyDrillCallToAction.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "shared/UnicodeText.hpp"
#include "vocabulary/KeyboardGeometry.hpp"

namespace tarnwick::KeyDrillCallToAction {
namespace {

using KeyDiagnosisEngine::KeyReason;
using KeyDiagnosisEngine::KeyReasonType;

constexpr const char* kArrow = "\u2192";

DrillType drillTypeOf(KeyReasonType type) {
    switch (type) {
        case KeyReasonType::lowAccuracy: return DrillType::keyFocus;
        case KeyReasonType::badTransition: return DrillType::bigramFlow;
        case KeyReasonType::hesitation: return DrillType::fingerReach;
        case KeyReasonType::speedSensitive: return DrillType::speedLadder;
        case KeyReasonType::fingerWeakness: return DrillType::fingerDrill;
        case KeyReasonType::transposition: return DrillType::contrast;
        case KeyReasonType::fatigue:
        case KeyReasonType::contextSpecific: return DrillType::keyFocus;
    }
    return DrillType::keyFocus;
}

DrillFormat formatOf(DrillType type) {
    switch (type) {
        case DrillType::wordReplay:
        case DrillType::fingerReach:
        case DrillType::contrast: return DrillFormat::flashCards;
        case DrillType::fingerDrill: return DrillFormat::gauntlet;
        case DrillType::speedLadder: return DrillFormat::speedLadder;
        default: return DrillFormat::classic;
    }
}

bool isCodeSymbol(const std::string& character) {
    static const std::set<std::string> symbols{";", "[", "]", "{", "}", "(", ")", "<", ">", ":", "'", "\"", "="};
    return symbols.contains(character);
}

std::string normalised(const std::string& text) { return text::lowercased(text::trimmed(text)); }

// A letter whose lower-case form is again one letter.
std::optional<std::string> plainLetter(const std::string& character) {
    if (!text::isLetter(character)) return std::nullopt;
    std::string lower = text::lowercased(character);
    if (text::characterCount(lower) != 1 || !text::isLetter(lower)) return std::nullopt;
    return lower;
}

std::optional<std::pair<std::string, std::string>> parseTransition(std::string text, const char* separator,
                                                                   bool acceptAscii) {
    if (acceptAscii) {
        for (std::size_t at = text.find("->"); at != std::string::npos; at = text.find("->", at + 3))
            text.replace(at, 2, kArrow);
    }
    const auto characters = text::characters(text::lowercased(text::foldDiacritics(text)));
    const auto split = std::find(characters.begin(), characters.end(), std::string(separator));
    if (split == characters.end()) return std::nullopt;
    std::optional<std::string> before;
    for (auto it = split; it != characters.begin() && !before;) before = plainLetter(*--it);
    std::optional<std::string> after;
    for (auto it = split + 1; it != characters.end() && !after; ++it) after = plainLetter(*it);
    if (!before || !after) return std::nullopt;
    return std::pair{*before, *after};
}

double motorRoleRate(const MotorRoleChipEntry& entry) {
    if (!entry.errorRate) return 0.5;
    if (std::isnan(*entry.errorRate)) return 0.05;
    return std::min(std::max(*entry.errorRate, 0.05), 1.0);
}

std::optional<std::string> trimmedTrigram(const MotorRoleChipEntry& entry) {
    if (!entry.trigram) return std::nullopt;
    std::string trimmed = text::trimmed(*entry.trigram);
    if (text::characterCount(trimmed) != 3) return std::nullopt;
    return trimmed;
}

}  // namespace

std::string drillLabel(DrillType type) {
    switch (type) {
        case DrillType::keyFocus: return "Key Focus";
        case DrillType::bigramFlow: return "Bigram Flow";
        case DrillType::wordReplay: return "Word Replay";
        case DrillType::slowBurn: return "Slow Burn";
        case DrillType::symbolDrill: return "Symbol Drill";
        case DrillType::fingerDrill: return "Finger Drill";
        case DrillType::fingerReach: return "Finger Reach";
        case DrillType::speedLadder: return "Speed Ladder";
        case DrillType::contrast: return "Contrast";
        default: return "Practice";
    }
}

namespace {

// A finger reach drills the move between two keys: a home-row key's hesitation
// without a named move would be a reach from the key to itself.
bool reachesAnotherKey(const std::string& keyText, const KeyReason& reason) {
    const std::string target = drillTarget(keyText, DrillType::fingerReach, reason);
    const auto arrow = parseArrowTransition(target);
    return arrow && arrow->first != arrow->second;
}

}  // namespace

std::optional<KeyReason> firstDrillableReason(const SelectedKey& key) {
    for (const auto& reason : key.reasons) {
        if (!reason.isDrillable) continue;
        if (drillTypeOf(reason.type) == DrillType::fingerReach && !reachesAnotherKey(key.character, reason)) continue;
        return reason;
    }
    return std::nullopt;
}

std::optional<DrillType> suggestedDrillType(const SelectedKey& key) {
    if (key.character.empty()) return std::nullopt;
    if (const auto reason = firstDrillableReason(key)) return drillTypeOf(reason->type);
    return isCodeSymbol(key.character) ? DrillType::symbolDrill : DrillType::keyFocus;
}

std::optional<std::pair<std::string, std::string>> parseArrowTransition(const std::string& text) {
    return parseTransition(text, kArrow, true);
}

std::optional<std::pair<std::string, std::string>> parseSwapTransition(const std::string& text) {
    return parseTransition(text, "\u2194", false);
}

std::string drillTarget(const std::string& keyText, DrillType type, const std::optional<KeyReason>& reason) {
    const std::string key = normalised(keyText);
    const auto arrow = reason ? parseArrowTransition(reason->displayData) : std::nullopt;
    switch (type) {
        case DrillType::bigramFlow: return arrow ? arrow->first + kArrow + arrow->second : key;
        case DrillType::fingerReach: {
            if (arrow) return arrow->first + kArrow + arrow->second;
            if (key.empty()) return key;
            const std::string first = text::prefixCharacters(key, 1);
            return KeyboardGeometry::findHomeKey(first) + kArrow + first;
        }
        case DrillType::contrast: {
            if (!reason) return key;
            auto pair = parseSwapTransition(reason->displayData);
            if (!pair) pair = arrow;
            if (!pair) return key;
            return pair->first + kArrow + pair->second + "/" + pair->second + kArrow + pair->first;
        }
        default: return key;
    }
}

std::optional<DrillDiagnosis> selectedKeyDrillDiagnosis(const SelectedKey& key) {
    if (key.presses < 20 || key.character.empty()) return std::nullopt;
    const auto type = suggestedDrillType(key);
    if (!type) return std::nullopt;
    const auto reason = firstDrillableReason(key);
    DrillDiagnosis diagnosis;
    diagnosis.drillType = *type;
    diagnosis.target = drillTarget(key.character, *type, reason);
    if (reason) {
        diagnosis.severity = reason->severity;
        // The header shows it as the key's accuracy, as the tab does: never a severity.
        diagnosis.baselineAccuracy = key.accuracy;
        diagnosis.explanation = reason->displayData + " -- " + drillLabel(*type) + " drill";
        diagnosis.exerciseFormat = formatOf(*type);
    } else {
        diagnosis.severity = (100 - key.accuracy) / 100.0;
        diagnosis.baselineAccuracy = key.accuracy;
        if (*type == DrillType::symbolDrill) {
            diagnosis.explanation = "Practice typing '" + key.character + "' in context";
            diagnosis.exerciseFormat = DrillFormat::classic;
        } else {
            diagnosis.explanation = "Practice words containing '" + key.character + "'";
            diagnosis.exerciseFormat = formatOf(*type);
        }
    }
    return diagnosis;
}

std::optional<DrillDiagnosis> motorRoleDrillDiagnosis(const MotorRoleChipEntry& entry) {
    DrillDiagnosis diagnosis;
    if (const auto trigram = trimmedTrigram(entry)) {
        diagnosis.drillType = DrillType::trigramFlow;
        diagnosis.target = text::lowercased(*trigram);
        diagnosis.explanation = "Practice the " + text::uppercased(*trigram) + " trigram motion";
    } else if (entry.fromKey && entry.toKey) {
        diagnosis.drillType = DrillType::bigramFlow;
        diagnosis.target = text::lowercased(*entry.fromKey) + kArrow + text::lowercased(*entry.toKey);
        diagnosis.explanation =
            "Practice the " + text::uppercased(*entry.fromKey) + kArrow + text::uppercased(*entry.toKey) + " transition";
    } else {
        return std::nullopt;
    }
    const double rate = motorRoleRate(entry);
    diagnosis.severity = rate;
    diagnosis.baselineAccuracy = std::max(std::min(100 - 100 * rate, 100.0), 0.0);
    diagnosis.exerciseFormat = DrillFormat::classic;
    return diagnosis;
}

std::string motorRoleDrillTitle(const MotorRoleChipEntry& entry) {
    if (const auto trigram = trimmedTrigram(entry)) return "Drill " + text::uppercased(*trigram);
    if (entry.fromKey && entry.toKey)
        return "Drill " + text::uppercased(*entry.fromKey) + kArrow + text::uppercased(*entry.toKey);
    return "Drill " + text::uppercased(entry.otherKey);
}

std::optional<DrillCTA> drillCTA(const SelectedKey& key, const std::optional<MotorRoleChipEntry>& motorRole) {
    if (motorRole) {
        if (auto diagnosis = motorRoleDrillDiagnosis(*motorRole))
            return DrillCTA{motorRoleDrillTitle(*motorRole), std::move(*diagnosis)};
    }
    auto diagnosis = selectedKeyDrillDiagnosis(key);
    if (!diagnosis) return std::nullopt;
    return DrillCTA{drillLabel(diagnosis->drillType), std::move(*diagnosis)};
}

}  // namespace tarnwick::KeyDrillCallToAction
