#include "results/TrainingResultsFigures.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "drills/DrillRepSeries.hpp"
#include "shared/Formatters.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::TrainingResultsFigures {

using text::characters;
using text::lowercased;
using text::uppercased;

namespace {

std::set<std::string> targetCharacters(const std::vector<std::string>& components) {
    std::set<std::string> set;
    for (const std::string& component : components) {
        for (std::string& character : characters(lowercased(component))) set.insert(std::move(character));
    }
    return set;
}

double heroMetricDifference(const DrillResult& result, const ResultsDisplayConfig& config, const LastSession& last) {
    return config.heroIsAccuracy ? result.accuracy - last.accuracyPct : result.wpm - last.wpm;
}

long long roundedHalfAway(double value) { return std::llround(value); }

}  // namespace

std::string pairLabel(const DrillTargetMetadata& metadata) {
    return metadata.kind == DrillTargetKind::trigram ? lowercased(metadata.primary) : uppercased(metadata.primary);
}

double computeTargetAccuracy(const DrillResult& result, const std::vector<std::string>& components) {
    // A word drill's targets are its words: its own accuracy, as everywhere else it is shown.
    if (result.drillType == DrillType::wordReplay) return result.accuracy;
    if (result.keyErrors.empty()) return 100;
    // Measured as the accuracy card measures a key: slips out of the keystrokes aimed at the target keys.
    const auto targets = targetCharacters(components);
    int errors = 0;
    int attempts = 0;
    std::set<std::string> counted;
    for (const KeyErrorEntry& entry : result.keyErrors) {
        if (!targets.contains(lowercased(entry.key))) continue;
        errors += entry.errors;
        attempts += entry.total;
        counted.insert(entry.key);
    }
    if (errors == 0) return 100;
    // A target key typed without a slip has no entry: its keystrokes come from
    // the log, or without one from its places in the text.
    for (const DrillKeystroke& keystroke : result.keystrokeLog) {
        if (!counted.contains(keystroke.character) && targets.contains(lowercased(keystroke.character))) ++attempts;
    }
    if (result.keystrokeLog.empty()) {
        std::set<std::string> listed;
        for (const std::string& key : counted) listed.insert(lowercased(key));
        for (const std::string& character : characters(lowercased(result.drillText))) {
            if (targets.contains(character) && !listed.contains(character)) ++attempts;
        }
    }
    const double share = static_cast<double>(errors) / std::max({attempts, errors, 1});
    return std::clamp((1 - share) * 100, 0.0, 100.0);
}

double wordsAccuracy(const DrillResult& result) {
    std::size_t letters = 0;
    std::size_t slips = 0;
    for (const DrillWordResult& word : result.wordResults) {
        letters += word.intendedKeys.size();
        slips += std::min(word.errorKeys.size(), word.intendedKeys.size());
    }
    if (letters == 0) return result.accuracy;
    return 100.0 * static_cast<double>(letters - slips) / static_cast<double>(letters);
}

std::vector<double> computePerWordWPMs(const std::vector<DrillKeystroke>& log) {
    std::vector<double> speeds;
    if (log.size() < 2) return speeds;
    std::size_t start = 0;
    for (std::size_t i = 1; i < log.size(); ++i) {
        const bool last = i + 1 == log.size();
        if (log[i].character != " " && !last) continue;
        const auto length = static_cast<double>(i - start);
        const double duration = log[i].timestamp - log[start].timestamp;
        if (duration > 0.05 && length >= 1) speeds.push_back(std::clamp((length / 5) / (duration / 60), 5.0, 200.0));
        start = i + 1;
    }
    return speeds;
}

std::optional<double> storedTargetAccuracy(const std::vector<DrillWordAttempt>& words,
                                           const std::vector<std::string>& components, bool slipsRetyped) {
    const auto targets = targetCharacters(components);
    int letters = 0;
    int slips = 0;
    for (const DrillWordAttempt& word : words) {
        const auto intended = characters(word.finalWord);
        const auto typed = characters(word.firstAttempt);
        for (std::size_t i = 0; i < intended.size(); ++i) {
            if (!targets.contains(lowercased(intended[i]))) continue;
            ++letters;
            if (i >= typed.size() || typed[i] != intended[i]) ++slips;
        }
    }
    if (letters == 0) return std::nullopt;
    const double accuracy = slipsRetyped ? 100.0 * letters / (letters + slips) : 100.0 * (letters - slips) / letters;
    return std::clamp(accuracy, 0.0, 100.0);
}

ResultsCoachingLines makePreviewSummary(const DrillResult& result, const DrillDiagnosis& diagnosis) {
    ResultsCoachingLines lines;
    lines.headline = std::string(displayName(diagnosis.drillType)) + " complete";
    lines.subline = std::to_string(roundedHalfAway(result.accuracy)) + "% accuracy · " +
                    std::to_string(roundedHalfAway(result.wpm)) + " WPM";
    lines.insight = "Previewing " + lowercased(diagnosis.targetLabel()) + ".";
    return lines;
}

std::string formatClock(std::int64_t ms) {
    const std::int64_t seconds = std::max<std::int64_t>(ms, 0) / 1000;
    const std::int64_t rest = seconds % 60;
    return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

std::int64_t clearTimeMs(const DrillResult& result) {
    if (result.gauntletTimeMs) return *result.gauntletTimeMs;
    if (!std::isfinite(result.timeSeconds)) return 0;
    return std::max<std::int64_t>(static_cast<std::int64_t>(result.timeSeconds * 1000), 0);
}

std::optional<double> deltaVsLastSession(const DrillResult& result, const ResultsDisplayConfig& config,
                                         const std::optional<LastSession>& last) {
    if (!config.showDelta || !last) return std::nullopt;
    // The change shown under the hero is the hero's own: a target's figure
    // against the same figure of the last session, never the drills' accuracy.
    if (config.heroIsTargetFigure) {
        if (!last->targetAccuracyPct) return std::nullopt;
        return config.heroValue - *last->targetAccuracyPct;
    }
    return heroMetricDifference(result, config, *last);
}

ResultsMood resultsMood(const DrillResult& result, const ResultsDisplayConfig& config,
                        const std::optional<LastSession>& last) {
    if (result.completionReason == DrillCompletionReason::manualExit) return ResultsMood::neutral;
    if (!config.showDelta || !last) return ResultsMood::neutral;
    const double delta = heroMetricDifference(result, config, *last);
    if (delta >= 3) return ResultsMood::good;
    if (delta <= -3) return ResultsMood::bad;
    return ResultsMood::neutral;
}

std::optional<SpeedChangeLine> speedChangeLine(const DrillResult& result, const std::optional<LastSession>& last) {
    if (!last) return std::nullopt;
    const std::int64_t diff = clearTimeMs(result) - last->durationMs;
    if (diff < -999) return SpeedChangeLine{std::to_string(-diff / 1000) + "s faster than last session",
                                            SpeedChangeTone::faster};
    if (diff > 999) return SpeedChangeLine{std::to_string(diff / 1000) + "s slower than last session",
                                           SpeedChangeTone::slower};
    return SpeedChangeLine{"Same as last session", SpeedChangeTone::same};
}

std::string deltaChipLabel(double change) {
    const auto whole = static_cast<long long>(std::trunc(change));
    return (change >= 0 ? "+" : "") + std::to_string(whole) + " from last";
}

std::string deltaAccessibilityLabel(double change) {
    const auto whole = static_cast<long long>(std::trunc(std::fabs(change)));
    return (change >= 0 ? "up " : "down ") + std::to_string(whole) + " from last drill";
}

std::string nextStepTitle(const std::optional<DrillDiagnosis>& nextDiagnosis, bool hasPlanNext, bool isPlanSession) {
    if (!nextDiagnosis) return isPlanSession ? "Back to Dashboard" : "Explore more drills";
    if (hasPlanNext) return "Next: " + nextDiagnosis->targetLabel();
    const auto targets = nextDiagnosis->targets();
    const std::string label = targets.empty() ? nextDiagnosis->target : targets.front();
    switch (nextDiagnosis->drillType) {
        case DrillType::trigramFlow: return "Try " + label + " trigrams";
        case DrillType::bigramFlow: return "Try " + label + " bigrams";
        default: return "Drill " + lowercased(label) + " next";
    }
}

std::string rhythmStabilityLabel(const std::optional<double>& consistencyCV) {
    if (!consistencyCV) return "Too Short";
    if (*consistencyCV < 0.3) return "Steady";
    if (*consistencyCV <= 0.5) return "Moderate";
    return "Uneven";
}

std::optional<WPMChange> wpmChangeText(double wpm, const std::optional<LastSession>& last) {
    if (!last) return std::nullopt;
    const double change = wpm - last->wpm;
    if (std::abs(change) < 0.5) return std::nullopt;
    const auto whole = static_cast<long long>(std::trunc(change));
    return WPMChange{(change >= 0 ? "+" : "") + std::to_string(whole), change >= 0};
}

std::optional<std::string> rhythmAccessibilityLabel(const std::vector<double>& perWordWPMs,
                                                    const std::optional<double>& consistencyCV) {
    if (perWordWPMs.size() < 3) return std::nullopt;
    const auto [low, high] = std::minmax_element(perWordWPMs.begin(), perWordWPMs.end());
    return "Typing rhythm: " + rhythmStabilityLabel(consistencyCV) + ", " +
           std::to_string(static_cast<long long>(std::trunc(*low))) + " to " +
           std::to_string(static_cast<long long>(std::trunc(*high))) + " WPM";
}

std::optional<DrillDiagnosis> chooseNextDiagnosis(const std::vector<DrillDiagnosis>& ranked,
                                                  const DrillDiagnosis& drilled) {
    const auto keyOf = [](const DrillDiagnosis& diagnosis) { return lowercased(diagnosis.primaryTarget()); };
    const std::string current = keyOf(drilled);
    for (const auto& candidate : ranked) {
        if (candidate.drillType != drilled.drillType && keyOf(candidate) != current) return candidate;
    }
    for (const auto& candidate : ranked) {
        if (keyOf(candidate) != current) return candidate;
    }
    return std::nullopt;
}

std::optional<std::size_t> nextPlannedStepIndex(const std::vector<std::string>& stepTargets,
                                                const DrillTargetMetadata& drilled) {
    std::string normalized = drilled.primary;
    if (drilled.kind == DrillTargetKind::bigram || drilled.kind == DrillTargetKind::bigramSet) {
        static const std::string arrow = "→";
        for (auto at = normalized.find(arrow); at != std::string::npos; at = normalized.find(arrow, at)) {
            normalized.erase(at, arrow.size());
        }
    }
    normalized = text::lowercased(normalized);
    for (std::size_t i = 0; i < stepTargets.size(); ++i) {
        if (text::lowercased(stepTargets[i]) != normalized) return i;
    }
    return std::nullopt;
}

std::optional<int> nextAccuracyPercent(std::int64_t occurrences14d, double errorRate14d) {
    if (occurrences14d < 1 || !std::isfinite(errorRate14d)) return std::nullopt;
    return static_cast<int>(std::lround(std::clamp((1 - errorRate14d) * 100.0, 0.0, 100.0)));
}

std::string nextUpLabel(const std::optional<std::string>& target, const std::optional<int>& accuracy) {
    if (!target) return "next up: training queue";
    if (!accuracy) return "next up " + *target;
    return "next up " + *target + " · weakest pair (" + std::to_string(*accuracy) + "%)";
}

bool usesRepSeriesLayout(const DrillResult& result) {
    if (result.exerciseFormat == DrillFormat::gauntlet || result.targets.size() != 1) return false;
    if (result.drillType != DrillType::bigramFlow && result.drillType != DrillType::trigramFlow) return false;
    return DrillRepSeries::tryBuild(result).has_value();
}

}  // namespace tarnwick::TrainingResultsFigures
