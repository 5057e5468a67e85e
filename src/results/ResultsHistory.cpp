#include "results/ResultsHistory.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "results/TrainingResultsFigures.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::ResultsHistory {

namespace {

// The rows of the same target in the same format: a gauntlet's clear time or
// accuracy says nothing about a classic drill's, nor the other way round.
// Rows stored without a format are classic ones.
std::vector<const DrillSession*> sameTarget(const std::vector<DrillSession>& rows, const DrillResult& result,
                                            const DrillDiagnosis& diagnosis) {
    const std::string_view format = rawValueOf(result.exerciseFormat);
    std::vector<const DrillSession*> out;
    for (const DrillSession& row : rows) {
        if (row.targets == diagnosis.target && row.drillFormat.value_or("classic") == format) out.push_back(&row);
    }
    return out;
}

}  // namespace

std::optional<DrillSession> selectLastSession(const std::vector<DrillSession>& rows, const DrillResult& result,
                                              const DrillDiagnosis& diagnosis) {
    if (result.exerciseFormat == DrillFormat::gauntlet) {
        const auto same = sameTarget(rows, result, diagnosis);
        const std::int64_t clearTime = TrainingResultsFigures::clearTimeMs(result);
        for (const DrillSession* row : same) {
            if (std::llabs(row->durationMs - clearTime) > 10 ||
                std::fabs(row->accuracyPct - result.accuracy) >= 0.01) {
                return *row;
            }
        }
        return std::nullopt;
    }
    // Only a drill on the same target is comparable: another target's figures say nothing about this one.
    for (const DrillSession* row : sameTarget(rows, result, diagnosis)) {
        if (std::fabs(row->wpm - result.wpm) > 0.01 || std::fabs(row->accuracyPct - result.accuracy) > 0.01) {
            return *row;
        }
    }
    return std::nullopt;
}

bool computeIsPB(const std::vector<DrillSession>& rows, const DrillResult& result, const DrillDiagnosis& diagnosis,
                 bool heroIsAccuracy) {
    if (result.exerciseFormat == DrillFormat::gauntlet) return result.gauntletPBBeaten.value_or(false);
    const auto same = sameTarget(rows, result, diagnosis);
    if (same.size() < 2) return false;
    const double mine = heroIsAccuracy ? result.accuracy : result.wpm;
    double best = -1;
    for (auto it = same.begin() + 1; it != same.end(); ++it) {
        best = std::max(best, heroIsAccuracy ? (*it)->accuracyPct : (*it)->wpm);
    }
    return mine > best;
}


bool tracksTargetProgress(DrillType type) {
    return type != DrillType::slowBurn && type != DrillType::rhythmBuilder && type != DrillType::onboarding;
}

ProgressRequest targetProgressRequest(const DrillResult& result, const DrillDiagnosis& diagnosis) {
    ProgressRequest request;
    if (!tracksTargetProgress(result.drillType)) return request;
    for (const auto& target : diagnosis.targets()) {
        if (text::characterCount(target) == 1) request.keys.push_back(text::lowercased(target));
    }
    if (result.drillType == DrillType::wordReplay && result.wordAccuracies) {
        for (const auto& entry : *result.wordAccuracies) request.words.push_back(entry.first);
    }
    return request;
}

ProgressMap multiCharacterProgress(const std::vector<DrillSession>& rows, const DrillDiagnosis& diagnosis) {
    ProgressMap progress;
    for (const auto& item : diagnosis.targets()) {
        const std::string target = text::lowercased(item);
        if (text::characterCount(target) < 2) continue;
        const DrillSession* newest = nullptr;
        const DrillSession* oldest = nullptr;
        int matches = 0;
        for (const DrillSession& row : rows) {
            if (text::lowercased(row.targets) != target) continue;
            if (!newest) newest = &row;
            oldest = &row;
            ++matches;
        }
        if (matches >= 2) progress[target] = Progress{oldest->accuracyPct, newest->accuracyPct};
    }
    return progress;
}

}  // namespace tarnwick::ResultsHistory
