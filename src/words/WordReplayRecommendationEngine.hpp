#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "models/queries/ProblemWordQueries.hpp"
#include "models/queries/WordHistoryQueries.hpp"

namespace tarnwick {

// Ranks the problem words of real typing for a word-replay drill and picks a
// rotation of up to five: an anchor that was not just drilled, companions
// drilled longest ago, and at least two words outside the recent drills when
// the ranking has them. No state, no input or output.
namespace WordReplayRecommendationEngine {

struct RankedCandidate {
    problem_word_queries::ProblemWord word;
    std::optional<word_history_queries::WordTrendSignal> trend;
    std::optional<std::int64_t> lastDrilledMs;
    double score = 0;
};

inline constexpr double kScoreTolerance = 0.0001;
inline constexpr std::size_t kRotationSize = 5;
inline constexpr std::size_t kCompanionPool = 12;
inline constexpr std::size_t kNovelWordsWanted = 2;
inline constexpr std::int64_t kAnchorSpacingMs = 14'400'000;

// One candidate per word, best first. `trends` is keyed by the normalised
// word, `lastDrilled` by the final word as stored.
std::vector<RankedCandidate> rankCandidates(const std::vector<problem_word_queries::ProblemWord>& words,
                                            const std::map<std::string, word_history_queries::WordTrendSignal>& trends,
                                            const std::map<std::string, std::int64_t>& lastDrilled, std::int64_t nowMs);
// The ranking's order: score (within the tolerance counts as equal), then
// error rate, error count and last error, each higher first.
bool ranksBefore(const RankedCandidate& a, const RankedCandidate& b);

std::vector<RankedCandidate> selectRotation(const std::vector<RankedCandidate>& ranked,
                                            const std::vector<std::string>& recentPrimaryWords,
                                            const std::set<std::string>& recentWordSet,
                                            const std::map<std::string, std::int64_t>& lastDrilledAtMs,
                                            std::int64_t nowMs);

std::size_t novelCount(const std::vector<RankedCandidate>& candidates, const std::set<std::string>& recentWordSet);

std::optional<DrillDiagnosis> makeDiagnosis(const std::vector<RankedCandidate>& rotation);

std::string rotationRationale(const RankedCandidate& anchor, std::size_t count);

// A stable merge sort by `before`; unlike the standard sorts it needs no
// strict weak order, which the score tolerance is not.
template <typename T, typename Before>
void stableMergeSort(std::vector<T>& items, Before before) {
    if (items.size() < 2) return;
    std::vector<T> buffer(items.size());
    for (std::size_t width = 1; width < items.size(); width *= 2) {
        for (std::size_t left = 0; left < items.size(); left += 2 * width) {
            const std::size_t mid = std::min(left + width, items.size());
            const std::size_t right = std::min(left + 2 * width, items.size());
            std::size_t i = left, j = mid, out = left;
            while (i < mid && j < right) {
                // Take from the right run only when it strictly comes first: keeps equal items in order.
                if (before(items[j], items[i])) buffer[out++] = std::move(items[j++]);
                else buffer[out++] = std::move(items[i++]);
            }
            while (i < mid) buffer[out++] = std::move(items[i++]);
            while (j < right) buffer[out++] = std::move(items[j++]);
        }
        items.swap(buffer);
    }
}

}  // namespace WordReplayRecommendationEngine

}  // namespace tarnwick
