#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "models/queries/ProblemWordQueries.hpp"
#include "models/queries/WordHistoryQueries.hpp"
#include "models/records/DrillRecords.hpp"

namespace tarnwick {

// What a row of the Words tab shows beside the numbers: the drill attribution
// that covers a word, the combined trend of real typing and drills, the
// error-rate tone and the last-seen text. Pure functions of the store's data.
namespace ProblemWordPresentation {

enum class TrendOutcome { improving, stable, regressing };

struct CombinedTrend {
    TrendOutcome outcome = TrendOutcome::stable;
    std::string symbol;       // "↗", "→" or "↘"
    std::string tooltipText;  // three lines
    bool operator==(const CombinedTrend&) const = default;
};

// The colour band of an error rate: above 50 %, above 30 %, above 20 %, else.
enum class ErrorRateTone { red, orange, yellow, plain };

// The attribution with the largest improvement among those whose pattern
// occurs in the lower-cased word (first one on a tie), or none.
std::optional<DrillAttribution> attribution(const std::string& finalWord,
                                            const std::vector<DrillAttribution>& attributions);

// Real-typing delta plus drill improvement: at least +0.03 improving, at most
// -0.03 regressing. None without an attribution and without a previous rate.
std::optional<CombinedTrend> combinedTrend(const std::string& finalWord,
                                           const std::optional<DrillAttribution>& attribution,
                                           const std::map<std::string, word_history_queries::WordTrendSignal>& signals);

ErrorRateTone errorRateTone(double errorRate);

// "42s ago", "5m ago", "3h ago", "2d ago" for `lastSeenMs` seen from `nowSeconds`.
std::string formatLastSeen(std::int64_t lastSeenMs, double nowSeconds);
std::string formatLastSeen(std::int64_t lastSeenMs);

// The drill of the first 15 words, in the given order.
DrillDiagnosis makeProblemWordsDiagnosis(const std::vector<problem_word_queries::ProblemWord>& words);

// The words ordered by their last drill on the layout, oldest first; never
// drilled (no entry) counts as 0; equal values keep the given order.
std::vector<problem_word_queries::ProblemWord> orderByLastDrilled(
    std::vector<problem_word_queries::ProblemWord> words, const std::map<std::string, std::int64_t>& lastDrilled);

}  // namespace ProblemWordPresentation

}  // namespace tarnwick
