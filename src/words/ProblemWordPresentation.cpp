#include "words/ProblemWordPresentation.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "models/queries/ProblemWordQueries.hpp"
#include "models/queries/WordHistoryQueries.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::ProblemWordPresentation {

namespace {

constexpr double kTrendThreshold = 0.03;
constexpr std::size_t kDrillWordLimit = 15;

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

}  // namespace

std::optional<DrillAttribution> attribution(const std::string& finalWord,
                                            const std::vector<DrillAttribution>& attributions) {
    const auto word = text::lowercased(finalWord);
    std::optional<DrillAttribution> best;
    for (const auto& candidate : attributions) {
        if (word.find(candidate.pattern) == std::string::npos) continue;
        if (!best || candidate.improvementPct > best->improvementPct) best = candidate;
    }
    return best;
}

std::optional<CombinedTrend> combinedTrend(
    const std::string& finalWord, const std::optional<DrillAttribution>& attribution,
    const std::map<std::string, word_history_queries::WordTrendSignal>& signals) {
    const auto found = signals.find(word_history_queries::normalizedHistoryWord(finalWord));
    const word_history_queries::WordTrendSignal* signal = found == signals.end() ? nullptr : &found->second;
    const bool hasDelta = signal && signal->previousErrorRate;
    if (!attribution && !hasDelta) return std::nullopt;
    const double delta = hasDelta ? *signal->previousErrorRate - signal->recentErrorRate : 0;
    const double combined = delta + (attribution ? attribution->improvementPct : 0);

    CombinedTrend trend;
    std::string first;
    if (combined >= kTrendThreshold) {
        trend = {TrendOutcome::improving, "\u2197", {}};
        first = "Combined trend: improving";
    } else if (combined <= -kTrendThreshold) {
        trend = {TrendOutcome::regressing, "\u2198", {}};
        first = "Combined trend: regressing";
    } else {  // also a combined value that is not a number
        trend = {TrendOutcome::stable, "\u2192", {}};
        first = "Combined trend: stable";
    }

    std::string real;
    if (!signal) {
        real = "Real typing: not enough data";
    } else if (!signal->previousErrorRate) {
        real = format("Real typing: need more history (last10 %.0f%%)", signal->recentErrorRate * 100);
    } else {
        real = format("Real typing: %s %.1fpp (prev10 %.0f%% \u2192 last10 %.0f%%)", delta >= 0 ? "improved" : "worsened",
                      std::fabs(delta * 100), *signal->previousErrorRate * 100, signal->recentErrorRate * 100);
    }

    std::string drill;
    if (!attribution) {
        drill = "Drill transfer: no attribution yet";
    } else if (attribution->improvementPct * 100 >= 0) {
        drill = format("Drill transfer: +%.0f%% since drill", attribution->improvementPct * 100);
    } else {
        drill = format("Drill transfer: %.0f%% since drill", attribution->improvementPct * 100);
    }
    trend.tooltipText = first + "\n" + real + "\n" + drill;
    return trend;
}

ErrorRateTone errorRateTone(double errorRate) {
    const double percent = errorRate * 100;
    if (percent > 50) return ErrorRateTone::red;
    if (percent > 30) return ErrorRateTone::orange;
    if (percent > 20) return ErrorRateTone::yellow;
    return ErrorRateTone::plain;
}

std::string formatLastSeen(std::int64_t lastSeenMs, double nowSeconds) {
    const double difference = nowSeconds - static_cast<double>(lastSeenMs) / 1000.0;
    // Stored times never give a difference outside an int64; clamp rather than fail.
    std::int64_t seconds = 0;
    if (std::isfinite(difference)) {
        seconds = difference >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
                  : difference <= -9.2e18 ? std::numeric_limits<std::int64_t>::min()
                                          : static_cast<std::int64_t>(difference);
    }
    if (seconds <= 59) return std::to_string(seconds) + "s ago";
    if (seconds < 3600) return std::to_string(seconds / 60) + "m ago";
    if (seconds < 86400) return std::to_string(seconds / 3600) + "h ago";
    return std::to_string(seconds / 86400) + "d ago";
}

std::string formatLastSeen(std::int64_t lastSeenMs) {
    const auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return formatLastSeen(lastSeenMs, now);
}

DrillDiagnosis makeProblemWordsDiagnosis(const std::vector<problem_word_queries::ProblemWord>& words) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = DrillType::wordReplay;
    diagnosis.exerciseFormat = DrillFormat::flashCards;
    if (words.empty()) {
        diagnosis.explanation = "No problem words found.";
        diagnosis.severity = 0;
        diagnosis.baselineAccuracy = 100;
        return diagnosis;
    }
    const std::size_t count = std::min(words.size(), kDrillWordLimit);
    double errorSum = 0;
    double accuracySum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) diagnosis.target += ",";
        diagnosis.target += words[i].finalWord;
        errorSum += words[i].errorRate;
        accuracySum += 1 - words[i].errorRate;
    }
    diagnosis.explanation = "Your " + std::to_string(count) +
                            " weakest words by error rate. Focused repetition will lock in the correct patterns.";
    diagnosis.severity = std::min(2 * errorSum / static_cast<double>(count), 1.0);
    diagnosis.baselineAccuracy = accuracySum / static_cast<double>(count) * 100;
    return diagnosis;
}

std::vector<problem_word_queries::ProblemWord> orderByLastDrilled(
    std::vector<problem_word_queries::ProblemWord> words, const std::map<std::string, std::int64_t>& lastDrilled) {
    const auto drilledAt = [&](const problem_word_queries::ProblemWord& word) -> std::int64_t {
        const auto found = lastDrilled.find(word.finalWord);
        return found == lastDrilled.end() ? 0 : found->second;
    };
    std::stable_sort(words.begin(), words.end(),
                     [&](const auto& a, const auto& b) { return drilledAt(a) < drilledAt(b); });
    return words;
}

}  // namespace tarnwick::ProblemWordPresentation
