#include "words/WordReplayRecommendationEngine.hpp"

#include <algorithm>
#include <cmath>

#include "models/queries/ProblemWordQueries.hpp"
#include "models/queries/WordHistoryQueries.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::WordReplayRecommendationEngine {

namespace {

constexpr double kErrorRateWeight = 0.55;
constexpr double kErrorCountWeight = 0.20;
constexpr double kErrorCountScale = 0.125;
constexpr double kRecencyWeight = 0.10;
constexpr double kRecencyWindowMs = 604'800'000;
constexpr double kFreshnessWeight = 0.25;
constexpr double kFreshnessWindowMs = 172'800'000;
constexpr double kTrendWeight = 0.20;
constexpr double kTrendScale = 0.2;
constexpr double kImprovingTrendFactor = -0.6;
constexpr double kExplanationTrend = 0.03;

double unitClamped(double value) { return std::clamp(value, 0.0, 1.0); }

std::string lowerWord(const RankedCandidate& candidate) { return text::lowercased(candidate.word.finalWord); }

int headRun(const std::vector<std::string>& recentPrimaryWords, const std::string& word) {
    int run = 0;
    for (const auto& recent : recentPrimaryWords) {
        if (recent != word) break;
        ++run;
    }
    return run;
}

}  // namespace

bool ranksBefore(const RankedCandidate& a, const RankedCandidate& b) {
    if (std::fabs(a.score - b.score) > kScoreTolerance) return a.score > b.score;
    if (a.word.errorRate != b.word.errorRate) return a.word.errorRate > b.word.errorRate;
    if (a.word.totalErrors != b.word.totalErrors) return a.word.totalErrors > b.word.totalErrors;
    return a.word.lastSeen > b.word.lastSeen;
}

std::vector<RankedCandidate> rankCandidates(const std::vector<problem_word_queries::ProblemWord>& words,
                                            const std::map<std::string, word_history_queries::WordTrendSignal>& trends,
                                            const std::map<std::string, std::int64_t>& lastDrilled,
                                            std::int64_t nowMs) {
    std::vector<RankedCandidate> ranked;
    ranked.reserve(words.size());
    for (const auto& word : words) {
        RankedCandidate candidate{word, std::nullopt, std::nullopt, 0};
        if (const auto found = trends.find(word_history_queries::normalizedHistoryWord(word.finalWord));
            found != trends.end()) {
            candidate.trend = found->second;
        }
        if (const auto found = lastDrilled.find(word.finalWord); found != lastDrilled.end()) {
            candidate.lastDrilledMs = found->second;
        }
        const double e = unitClamped(word.errorRate);
        const double f = unitClamped(static_cast<double>(word.totalErrors) * kErrorCountScale);
        const double r =
            unitClamped(1 - static_cast<double>(std::max<std::int64_t>(nowMs - word.lastSeen, 0)) / kRecencyWindowMs);
        const double d =
            candidate.lastDrilledMs
                ? unitClamped(kFreshnessWeight *
                              std::min(static_cast<double>(std::max<std::int64_t>(nowMs - *candidate.lastDrilledMs, 0)) /
                                           kFreshnessWindowMs,
                                       1.0))
                : kFreshnessWeight;
        double t = 0;
        if (candidate.trend && candidate.trend->previousErrorRate) {
            const double change = *candidate.trend->previousErrorRate - candidate.trend->recentErrorRate;
            t = change < 0 ? std::min(-change / kTrendScale, 1.0)
                           : kImprovingTrendFactor * std::min(change / kTrendScale, 1.0);
        }
        candidate.score = kErrorRateWeight * e + kErrorCountWeight * f + kRecencyWeight * r + d + kTrendWeight * t;
        ranked.push_back(std::move(candidate));
    }
    stableMergeSort(ranked, ranksBefore);
    return ranked;
}

std::vector<RankedCandidate> selectRotation(const std::vector<RankedCandidate>& ranked,
                                            const std::vector<std::string>& recentPrimaryWords,
                                            const std::set<std::string>& recentWordSet,
                                            const std::map<std::string, std::int64_t>& lastDrilledAtMs,
                                            std::int64_t nowMs) {
    if (ranked.empty()) return {};
    const auto blocked = [&](const RankedCandidate& candidate) {
        const auto word = lowerWord(candidate);
        if (headRun(recentPrimaryWords, word) >= 2) return true;
        const auto found = lastDrilledAtMs.find(word);
        return found != lastDrilledAtMs.end() && nowMs - found->second < kAnchorSpacingMs;
    };
    const auto anchor = std::find_if_not(ranked.begin(), ranked.end(), blocked);
    std::vector<RankedCandidate> rotation{anchor == ranked.end() ? ranked.front() : *anchor};
    std::set<std::string> chosen{lowerWord(rotation.front())};

    std::vector<RankedCandidate> pool;
    for (std::size_t i = 0; i < ranked.size() && i < kCompanionPool; ++i) {
        if (!chosen.contains(lowerWord(ranked[i]))) pool.push_back(ranked[i]);
    }
    stableMergeSort(pool, [](const RankedCandidate& a, const RankedCandidate& b) {
        const auto da = a.lastDrilledMs.value_or(0);
        const auto db = b.lastDrilledMs.value_or(0);
        if (da != db) return da < db;
        return a.score > b.score;
    });
    for (const auto& candidate : pool) {
        if (rotation.size() >= kRotationSize) break;
        rotation.push_back(candidate);
        chosen.insert(lowerWord(candidate));
    }

    std::vector<RankedCandidate> fresh;
    for (const auto& candidate : ranked) {
        const auto word = lowerWord(candidate);
        if (!chosen.contains(word) && !recentWordSet.contains(word)) fresh.push_back(candidate);
    }
    std::size_t nextFresh = 0;
    while (novelCount(rotation, recentWordSet) < kNovelWordsWanted) {
        if (nextFresh >= fresh.size() || rotation.size() < 2) break;
        std::optional<std::size_t> replace;
        for (std::size_t i = rotation.size() - 1; i >= 1; --i) {
            if (recentWordSet.contains(lowerWord(rotation[i]))) {
                replace = i;
                break;
            }
        }
        if (!replace) break;
        chosen.erase(lowerWord(rotation[*replace]));
        rotation[*replace] = fresh[nextFresh++];
        chosen.insert(lowerWord(rotation[*replace]));
    }
    return rotation;
}

std::size_t novelCount(const std::vector<RankedCandidate>& candidates, const std::set<std::string>& recentWordSet) {
    return static_cast<std::size_t>(std::count_if(candidates.begin(), candidates.end(), [&](const auto& candidate) {
        return !recentWordSet.contains(lowerWord(candidate));
    }));
}

std::optional<DrillDiagnosis> makeDiagnosis(const std::vector<RankedCandidate>& rotation) {
    if (rotation.empty()) return std::nullopt;
    DrillDiagnosis diagnosis;
    diagnosis.drillType = DrillType::wordReplay;
    double errorSum = 0;
    for (std::size_t i = 0; i < rotation.size(); ++i) {
        if (i > 0) diagnosis.target += ",";
        diagnosis.target += rotation[i].word.finalWord;
        errorSum += rotation[i].word.errorRate;
    }
    const double mean = errorSum / static_cast<double>(rotation.size());
    diagnosis.explanation = rotationRationale(rotation.front(), rotation.size());
    diagnosis.severity = std::clamp(2 * mean, 0.05, 1.0);
    diagnosis.baselineAccuracy = std::max((1 - mean) * 100, 0.0);
    diagnosis.exerciseFormat = DrillFormat::flashCards;
    diagnosis.isFocusTarget = false;
    diagnosis.projectedLiftWPM = 0;
    return diagnosis;
}

std::string rotationRationale(const RankedCandidate& anchor, std::size_t count) {
    const auto& word = anchor.word.finalWord;
    const auto n = std::to_string(count);
    if (anchor.trend && anchor.trend->previousErrorRate) {
        const double d = *anchor.trend->previousErrorRate - anchor.trend->recentErrorRate;
        if (d <= -kExplanationTrend) {
            return "'" + word + "' is regressing in real typing. Rotating " + n + " weak words to build transfer and variety.";
        }
        if (d >= kExplanationTrend) {
            return "'" + word + "' is improving. Rotating " + n + " nearby weak words to keep progress moving.";
        }
    }
    return "'" + word + "' is still weak in real typing. Rotating " + n + " high-priority words for relevant variation.";
}

}  // namespace tarnwick::WordReplayRecommendationEngine
