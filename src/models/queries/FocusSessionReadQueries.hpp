#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/RadarFocusSessionQueries.hpp"
#include "models/records/LetterTransition.hpp"

namespace tarnwick {
class Connection;
struct WordEvent;
}

namespace tarnwick::focus_session_read_queries {

// Reads of focus sessions, key-pair transitions and burst windows: the
// bursts of closed sessions, burst speeds of a window, passive words of a
// span, peer flight references of well-mastered pairs, the watchlist's
// pairs and their recent totals, and the peak word rate between two days.

// A well-mastered key pair whose flight time serves as a reference.
struct PeerFlightRow {
    std::string fromChar;
    std::string toChar;
    std::optional<std::string> handClass;  // the pair's pathology class; none when NULL or empty
    double emaFlightMs = 0;
    double masteryScore = 0;
    bool operator==(const PeerFlightRow&) const = default;
};
struct ProjectedLiftTransitionInput {
    std::string target;  // from and to character, lower-cased
    std::int64_t errorCount = 0;
    std::int64_t totalCount = 0;
    std::optional<double> emaFlightMs;
    std::optional<std::string> handClass;
    bool operator==(const ProjectedLiftTransitionInput&) const = default;
};
struct ProjectedLiftPeerFlightSnapshot {
    std::map<std::string, double> byHandClass;
    std::optional<double> global;
    std::map<std::string, ProjectedLiftTransitionInput> transitionsByTarget;
};
struct PeakWordRate {
    double wpm = 0;
    std::int64_t burstCount = 0;
    bool operator==(const PeakWordRate&) const = default;
};
inline constexpr std::int64_t kPeakWordRateMinimumBurstMs = 15000;
inline constexpr double kPeakWordRateCapWpm = 250.0;

// One row per burst of a positive speed that starts inside a closed focus
// session starting in [from, to]; by session, then by burst start.
std::vector<RadarFocusSessionQueries::StaminaBurstRow> fetchStaminaBurstRows(std::int64_t fromMs, std::int64_t toMs,
                                                                             Connection& db);
// The 90th percentile speed of the bursts of at least 40 characters that
// overlap the window; all sources.
std::optional<double> fetchBurstP90WPM(std::int64_t fromMs, std::int64_t toMs, Connection& db);
// Passive word events with from <= timestamp <= to, oldest first; all sources.
std::vector<WordEvent> fetchPassiveWordEvents(std::int64_t fromMs, std::int64_t toMs, Connection& db);
std::vector<PeerFlightRow> fetchPeerFlightRows(const std::string& inputSourceId,
                                               const std::optional<std::string>& pathologyClass, std::int64_t limit,
                                               Connection& db);
// The median flight time of the best-mastered tenth of the rows of a hand
// class (all rows without one); none below `minimumCount` rows.
std::optional<double> peerFlightReference(const std::vector<PeerFlightRow>& rows,
                                          const std::optional<std::string>& handClass, std::int64_t minimumCount);
std::optional<double> median(std::vector<double> values);
ProjectedLiftPeerFlightSnapshot fetchProjectedLiftPeerFlightSnapshot(const std::string& inputSourceId, Connection& db);
// Occurrences and misses of one key pair since a cutoff, from the daily rows.
struct TransitionTotals {
    std::int64_t occurrences = 0;
    std::int64_t errors = 0;  // 0 ... occurrences
    bool operator==(const TransitionTotals&) const = default;
};
// The source's key pairs seen at least 30 times and missed at least 5 %
// of the time, worst first, at most 20.
std::vector<LetterTransition> fetchWatchlistCandidateTransitions(const std::string& inputSourceId, Connection& db);
// The value at index min(n - 1, floor(0.1 n)) of the sorted values.
std::optional<double> tenthPercentile(std::vector<double> values);
// The highest word rate of a burst of at least 15 s between two day keys
// (inclusive) and the number of bursts there; none when no burst qualifies.
std::optional<PeakWordRate> fetchPeakWordRateWPM(Connection& db, const std::string& firstDayKey,
                                                 const std::string& lastDayKey,
                                                 const std::optional<std::string>& inputSourceId);

}  // namespace tarnwick::focus_session_read_queries
