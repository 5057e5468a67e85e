#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/queries/FocusSessionReadQueries.hpp"
#include "training/TrainingSnapshot.hpp"

namespace tarnwick {

class DatabaseManager;

// Up to five weak key pairs of a layout that are not today's focus targets,
// ranked by the typing time they are projected to cost.
struct TrainingWatchlist {
    static constexpr std::int64_t kWindowMs = 1'209'600'000;  // 14 days
    static constexpr std::int64_t kMinimumOccurrences = 10;
    static constexpr double kMinimumErrorRate = 0.05;
    static constexpr double kErrorCostMs = 600;
    static constexpr double kMinimumGain = 0.05;
    static constexpr double kReasonMargin = 0.05;
    static constexpr double kThresholdWithoutTargets = 0.5;
    static constexpr std::size_t kLength = 5;
    static constexpr const char* kRarerReason =
        "You stumble here too, but it shows up less often than today's focus targets.";
    static constexpr const char* kCommonerReason = "Worth watching — today's focus targets show up more often.";

    // Reads the candidates and the 14-day totals, then ranks them. Throws when
    // the candidate read fails; a failed totals read leaves the list empty.
    static std::vector<WatchlistPattern> build(const std::string& layoutID, DatabaseManager& db,
                                                       const std::vector<TrainingFocusTarget>& targets,
                                                       std::int64_t nowMs);

    // The ranking, from what `build` reads: candidates worst first, the peer
    // flight baseline and the totals keyed by from, U+001F, to.
    static std::vector<WatchlistPattern> rank(
        const std::vector<LetterTransition>& candidates, std::optional<double> peerBaselineMs,
        const std::map<std::string, focus_session_read_queries::TransitionTotals>& totals,
        const std::vector<TrainingFocusTarget>& targets);
};

// A glyph compared as a key: "→" removed, spaces and line breaks trimmed, lower case.
std::string normalizedGlyphKey(const std::string& glyph);

}  // namespace tarnwick
