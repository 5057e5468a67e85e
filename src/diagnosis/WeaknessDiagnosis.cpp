#include "diagnosis/WeaknessDiagnosis.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "diagnosis/WeaknessDetectors.hpp"
#include "models/ConsistencyStatistics.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::DiagnosisEngine {

namespace {

// The first character of each non-empty lower-cased text; nil when the JSON
// is not an array of texts.
std::optional<std::vector<std::string>> decodeKeys(const std::string& json) {
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
    std::vector<std::string> keys;
    for (const auto& element : parsed) {
        if (!element.is_string()) return std::nullopt;
        auto characters = text::characters(text::lowercased(element.get<std::string>()));
        if (!characters.empty()) keys.push_back(std::move(characters.front()));
    }
    return keys;
}

}  // namespace

const std::set<std::string>& symbolDrillCharacters() {
    static const std::set<std::string> characters{";", "[", "]", "{", "}", "(", ")", "<", ">", ":", "'", "\"", "="};
    return characters;
}

int tieBreakRank(DrillType type) {
    switch (type) {
        case DrillType::keyFocus: return 0;
        case DrillType::wordReplay: return 1;
        case DrillType::slowBurn:
        case DrillType::contrast: return 2;
        case DrillType::bigramFlow:
        case DrillType::speedLadder: return 3;
        case DrillType::trigramFlow: return 4;
        case DrillType::rhythmBuilder: return 5;
        case DrillType::fingerDrill:
        case DrillType::fingerReach: return 6;
        case DrillType::symbolDrill: return 7;
        case DrillType::codeDrill: return 8;
        case DrillType::onboarding: return 9;
    }
    return 9;
}

Evidence measureEvidence(const std::vector<ParsedDiagnosisEvent>& events) { return measureEvidence(tallyOf(events)); }

Evidence measureEvidence(const WeaknessTally& tally) {
    Evidence evidence;
    evidence.errors = tally.errors;
    evidence.sessions = static_cast<int>(tally.sessions.count());
    evidence.apps = static_cast<int>(tally.apps.size());
    return evidence;
}

ConfidenceLevel assessConfidence(const Evidence& evidence, const std::vector<double>& wpmSamples) {
    return assessConfidence(evidence, stabilityIndex(wpmSamples));
}

ConfidenceLevel assessConfidence(const Evidence& evidence, double speedStability) {
    if (evidence.errors < 5) return ConfidenceLevel::none();
    if (evidence.sessions >= 3 && evidence.apps >= 2) {
        if (speedStability < 0.6)
            return ConfidenceLevel::low(
                "Your typing speed varies a lot between sessions -- we need more data to be certain.");
        return ConfidenceLevel::high();
    }
    return ConfidenceLevel::low("Early estimate -- " + std::to_string(evidence.errors) + " errors across " +
                                std::to_string(evidence.sessions) + " session(s)");
}

ParsedDiagnosisEvent parseEvent(DiagnosisWordEvent&& row) {
    ParsedDiagnosisEvent event;
    event.timestamp = row.timestamp;
    event.appBundleId = std::move(row.appBundleId);
    event.firstAttempt = std::move(row.firstAttempt);
    event.finalWord = std::move(row.finalWord);
    event.wasCorrected = row.wasCorrected;
    event.wasMisspelled = row.wasMisspelled;
    event.isRealWord = row.isRealWord == 1;
    event.durationMs = row.durationMs;
    event.typingDomain = std::move(row.typingDomain);
    if (row.intendedKeys) event.intendedKeys = decodeKeys(*row.intendedKeys);
    // No error keys stored means none were made; a stored list that does not decode is unknown.
    event.errorKeys = row.errorKeys ? decodeKeys(*row.errorKeys) : std::vector<std::string>{};
    return event;
}

void orderDiagnoses(std::vector<DrillDiagnosis>& diagnoses) {
    std::stable_sort(diagnoses.begin(), diagnoses.end(), [](const DrillDiagnosis& a, const DrillDiagnosis& b) {
        if (std::abs(a.severity - b.severity) < 0.01) return tieBreakRank(a.drillType) < tieBreakRank(b.drillType);
        return a.severity > b.severity;
    });
}

std::optional<std::string> mostMistypedLetter(const std::vector<ParsedDiagnosisEvent>& events) {
    return mostMistypedLetter(tallyOf(events));
}

std::optional<std::string> mostMistypedLetter(const WeaknessTally& tally) {
    std::optional<std::string> best;
    std::pair<int, int> bestCounts{0, 0};  // occurrences, errors
    for (const auto& [key, occurrences] : tally.keys.occurrences) {  // ascending keys: the first of equals stays
        if (occurrences < 1 || !text::isLetter(key)) continue;
        const auto errorCount = tally.keys.errors.find(key);
        const std::pair<int, int> value{occurrences,
                                        errorCount == tally.keys.errors.end() ? 0 : errorCount->second};
        if (!best || value.second > bestCounts.second ||
            (value.second == bestCounts.second && value.first > bestCounts.first)) {
            best = key;
            bestCounts = value;
        }
    }
    return best;
}

std::vector<DrillDiagnosis> combineCandidates(const std::vector<std::optional<DrillDiagnosis>>& slots,
                                              const std::vector<ParsedDiagnosisEvent>& events) {
    return combineCandidates(slots, tallyOf(events));
}

std::vector<DrillDiagnosis> combineCandidates(const std::vector<std::optional<DrillDiagnosis>>& slots,
                                              const WeaknessTally& tally) {
    std::vector<DrillDiagnosis> list;
    for (const auto& slot : slots) {
        if (!slot) continue;
        if (slot->drillType == DrillType::slowBurn || slot->drillType == DrillType::rhythmBuilder ||
            slot->drillType == DrillType::codeDrill)
            continue;
        list.push_back(*slot);
    }
    if (list.empty()) {
        DrillDiagnosis mastered;
        mastered.drillType = DrillType::keyFocus;
        mastered.target = mostMistypedLetter(tally).value_or("e");
        mastered.explanation = "You've mastered all weaknesses -- your typing is in great shape.";
        mastered.severity = 0.1;
        mastered.baselineAccuracy = 100.0;
        mastered.exerciseFormat = DrillFormat::classic;
        return {mastered};
    }
    orderDiagnoses(list);
    return list;
}

}  // namespace tarnwick::DiagnosisEngine
