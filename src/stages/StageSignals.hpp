#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/ConsistencyStatistics.hpp"
#include "models/queries/StageSignalsQueries.hpp"
#include "stages/RegimeSignalThresholds.hpp"

namespace tarnwick {

class Connection;

// The measured inputs of one stage classification, over the window of
// `windowMinDays` days that ends at the moment of classification.
struct StageSignals {
    double burstWpmP90 = 0;
    double netAccuracy = 0;  // 0 to 1
    double rawAccuracy = 0;  // 0 to 1
    double rhythmCV = 0;
    int observedDays = 0;
    int observedSessions = 0;
    double craterMinWpm = 0;
    double pairFlightCV = 0;  // all time
    double medianInterWordGapMs = 0;
    std::optional<double> latestInterWordPauseRatio;
    std::optional<double> latestCognitiveLoadDelta;
    std::string inputFingerprint;

    bool operator==(const StageSignals&) const = default;
};

// The signals as of `asOfMs`, or none with too few qualifying sessions or
// bursts. Runs inside the caller's read or write; database errors propagate.
std::optional<StageSignals> computeStageSignals(Connection& db, const RegimeSignalThresholds& thresholds,
                                                std::int64_t asOfMs);

// FNV-1a 64 of the eleven signal texts joined by "|", in lower-case hex.
std::string stageInputFingerprint(const StageSignals& signals);

// Pooled within-pair standard deviation of flight times over their overall
// mean, from rows of (sum, sum of squares, count); none when it cannot be told.
using FlightSums = stage_signals_queries::FlightSums;
std::optional<double> pooledFlightCV(const std::vector<FlightSums>& rows);

}  // namespace tarnwick
