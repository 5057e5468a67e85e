#include "dashboard/TrainingSnapshot.hpp"

#include <algorithm>
#include <array>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

void TrainingSnapshot::applyColdStart() {
    if (!isColdStart()) return;
    diagnoses.clear();
    targets.clear();
    watchlist.clear();
    mistypePairsByTargetId.clear();
    confidence = ConfidenceLevel{};
}

int targetDurationMinutes(DrillType type) {
    switch (type) {
        case DrillType::bigramFlow:
        case DrillType::trigramFlow:
        case DrillType::fingerReach:
        case DrillType::contrast: return 4;
        case DrillType::wordReplay: return 3;
        default: return 2;
    }
}

std::string replaceTrainingJargon(std::string text) {
    static constexpr std::array<std::string_view, 5> terms{"sfb", "lsb", "scissor", "geminate", "rollover"};
    for (const auto term : terms) {
        // ASCII terms: a byte-wise case-insensitive search is exact here.
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(c < 0x80 ? std::tolower(c) : c); });
        std::string out;
        std::size_t from = 0;
        for (auto at = lower.find(term); at != std::string::npos; at = lower.find(term, from)) {
            out.append(text, from, at - from);
            out += "pattern";
            from = at + term.size();
        }
        out.append(text, from, std::string::npos);
        text = std::move(out);
    }
    return text;
}

DrillDiagnosis focusTargetDiagnosis(const TrainingFocusTarget& target) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = target.drillType;
    diagnosis.exerciseFormat = target.exerciseFormat;
    diagnosis.plannedStepId = target.plannedStepId;
    diagnosis.target = target.glyph;
    diagnosis.explanation = target.diagnosisPlainLanguage;
    diagnosis.severity = std::clamp(target.gain / 2.5, 0.1, 1.0);
    diagnosis.baselineAccuracy = std::clamp(100.0 - target.rate, 0.0, 100.0);
    diagnosis.isFocusTarget = false;
    diagnosis.projectedLiftWPM = target.gain;
    return diagnosis;
}

DrillDiagnosis watchlistDiagnosis(const TrainingWatchlistPattern& pattern) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = DrillType::bigramFlow;
    diagnosis.exerciseFormat = DrillFormat::classic;
    diagnosis.target = pattern.glyph;
    diagnosis.explanation = pattern.watchlistReason;
    diagnosis.severity = std::clamp(pattern.rate / 100, 0.1, 1.0);
    diagnosis.baselineAccuracy = std::clamp(100.0 - pattern.rate, 0.0, 100.0);
    diagnosis.projectedLiftWPM = pattern.projectedGain;
    return diagnosis;
}

std::string watchlistVerdict(double rate) {
    return rate >= 45 ? "High miss rate, lower total impact today." : "Worth watching, not your main limiter today.";
}

TrainingBaselineProgress trainingBaselineProgress(int daysCollected) {
    TrainingBaselineProgress result;
    result.daysCollected = daysCollected;
    result.daysRemaining = std::max(0, TrainingSnapshot::kBaselineDays - daysCollected);
    result.progress = std::clamp(static_cast<double>(daysCollected) / TrainingSnapshot::kBaselineDays, 0.0, 1.0);
    return result;
}

TrainingGraduatedChips trainingGraduatedChips(const std::vector<TrainingGraduatedPattern>& graduated, int limit) {
    TrainingGraduatedChips chips;
    const auto cap = static_cast<std::size_t>(std::max(0, limit));
    for (const auto& pattern : graduated) {
        if (pattern.status == TrainingGraduatedPattern::Status::due) {
            ++chips.dueCount;
            if (!chips.firstDue) chips.firstDue = pattern;
            if (chips.shownDue.size() < cap) chips.shownDue.push_back(pattern);
        } else {
            ++chips.holdingCount;
        }
    }
    const std::size_t holdingSlots = cap - chips.shownDue.size();
    for (const auto& pattern : graduated) {
        if (pattern.status == TrainingGraduatedPattern::Status::holding && chips.shownHolding.size() < holdingSlots) {
            chips.shownHolding.push_back(pattern);
        }
    }
    chips.hidden = std::max(0, static_cast<int>(graduated.size() - chips.shownDue.size() - chips.shownHolding.size()));
    return chips;
}

}  // namespace tarnwick
