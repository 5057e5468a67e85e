#include "training/TrainingWatchlist.hpp"

#include <algorithm>
#include <set>

#include "diagnostics/CaughtError.hpp"
#include "learner/KeptLearnerReads.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/FocusSessionReadQueries.hpp"
#include "shared/CancellationError.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

constexpr const char* kArrow = "→";

std::string removingArrows(std::string text) {
    const std::string arrow(kArrow);
    for (auto at = text.find(arrow); at != std::string::npos; at = text.find(arrow, at)) text.erase(at, arrow.size());
    return text;
}

// Keyed by from-character, U+001F, to-character; pairs with an empty
// character are left out, and the misses are at most the occurrences.
std::map<std::string, focus_session_read_queries::TransitionTotals> totalsOf(
    const learner::TransitionWindowRows& rows) {
    std::map<std::string, focus_session_read_queries::TransitionTotals> totals;
    for (const auto& row : rows) {
        if (row.fromChar.empty() || row.toChar.empty()) continue;
        const auto occurrences = std::max<std::int64_t>(row.sums.occurrences.value_or(0), 0);
        const auto errors = std::clamp<std::int64_t>(row.sums.errors.value_or(0), 0, occurrences);
        totals[row.fromChar + learner::kPairSeparator + row.toChar] = {occurrences, errors};
    }
    return totals;
}

// The smallest gain among the focus targets: a pattern clearly below it is the rarer kind.
double reasonThreshold(const std::vector<TrainingFocusTarget>& targets) {
    if (targets.empty()) return TrainingWatchlist::kThresholdWithoutTargets;
    double smallest = targets.front().gain;
    for (const auto& target : targets) smallest = std::min(smallest, target.gain);
    return smallest;
}

std::optional<WatchlistPattern> patternOf(
    const LetterTransition& row, std::optional<double> peerBaselineMs,
    const std::map<std::string, focus_session_read_queries::TransitionTotals>& totals,
    const std::set<std::string>& focusKeys, double threshold) {
    const std::string glyph = row.fromChar + kArrow + row.toChar;
    if (focusKeys.contains(normalizedGlyphKey(glyph))) return std::nullopt;
    const auto found = totals.find(text::lowercased(row.fromChar) + '\x1f' + text::lowercased(row.toChar));
    if (found == totals.end()) return std::nullopt;
    const auto [occurrences, errors] = found->second;
    if (occurrences < TrainingWatchlist::kMinimumOccurrences || errors < 1) return std::nullopt;
    const double errorRate = static_cast<double>(errors) / static_cast<double>(occurrences);
    if (errorRate < TrainingWatchlist::kMinimumErrorRate) return std::nullopt;
    const double base = peerBaselineMs.value_or(row.emaFlightMs.value_or(0));
    const double excessMs = std::max(0.0, row.emaFlightMs.value_or(base) - base);
    const double cost = static_cast<double>(errors) * TrainingWatchlist::kErrorCostMs +
                        excessMs * static_cast<double>(occurrences);
    if (cost <= 0) return std::nullopt;
    const double gain = cost * 0.25 / 14000;
    if (gain < TrainingWatchlist::kMinimumGain) return std::nullopt;
    WatchlistPattern pattern;
    pattern.id = glyph;
    pattern.glyph = glyph;
    pattern.count = occurrences;
    pattern.rate = errorRate * 100;
    pattern.duration = 2;
    pattern.projectedGain = gain;
    pattern.watchlistReason = threshold - gain > TrainingWatchlist::kReasonMargin ? TrainingWatchlist::kRarerReason
                                                                                   : TrainingWatchlist::kCommonerReason;
    return pattern;
}

}  // namespace

std::string normalizedGlyphKey(const std::string& glyph) {
    return text::lowercased(text::trimmed(removingArrows(glyph)));
}

std::vector<WatchlistPattern> TrainingWatchlist::rank(
    const std::vector<LetterTransition>& candidates, std::optional<double> peerBaselineMs,
    const std::map<std::string, focus_session_read_queries::TransitionTotals>& totals,
    const std::vector<TrainingFocusTarget>& targets) {
    std::set<std::string> focusKeys;
    for (const auto& target : targets) focusKeys.insert(normalizedGlyphKey(target.glyph));
    const double threshold = reasonThreshold(targets);
    std::vector<WatchlistPattern> patterns;
    for (const auto& row : candidates) {
        if (auto pattern = patternOf(row, peerBaselineMs, totals, focusKeys, threshold)) patterns.push_back(*pattern);
    }
    std::stable_sort(patterns.begin(), patterns.end(), [](const auto& a, const auto& b) {
        if (a.projectedGain != b.projectedGain) return a.projectedGain > b.projectedGain;
        if (a.rate != b.rate) return a.rate > b.rate;
        return a.count > b.count;
    });
    if (patterns.size() > kLength) patterns.resize(kLength);
    return patterns;
}

std::vector<WatchlistPattern> TrainingWatchlist::build(const std::string& layoutID, DatabaseManager& db,
                                                               const std::vector<TrainingFocusTarget>& targets,
                                                               std::int64_t nowMs) {
    struct Candidates {
        std::vector<LetterTransition> rows;
        std::optional<double> peerBaselineMs;
    };
    const auto candidates = db.scheduledRead("training_watchlist.build", [&](Connection& reader) {
        Candidates result;
        result.rows = focus_session_read_queries::fetchWatchlistCandidateTransitions(layoutID, reader);
        const auto peers = focus_session_read_queries::fetchPeerFlightRows(layoutID, std::nullopt, 200, reader);
        result.peerBaselineMs = focus_session_read_queries::peerFlightReference(peers, std::nullopt, 1);
        return result;
    });
    std::map<std::string, focus_session_read_queries::TransitionTotals> totals;
    try {
        totals =
            totalsOf(*learner::transitionWindowRows(db, "training_watchlist.build_2", layoutID, nowMs - kWindowMs));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        logCaughtError("training_watchlist.transition_totals", error);
        totals.clear();  // no totals: nothing qualifies
    }
    return rank(candidates.rows, candidates.peerBaselineMs, totals, targets);
}

}  // namespace tarnwick
