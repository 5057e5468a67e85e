#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/records/KeyStat.hpp"

namespace tarnwick {

// Running totals of one ordered key pair per input source (letter_transitions).
// The table's classifier_version and classifier_layout_family are not mapped.
struct LetterTransition {
    std::string fromChar;
    std::string toChar;
    std::string inputSourceId;
    std::int64_t errorCount = 0;
    std::int64_t totalCount = 0;
    double errorRate = 0;
    std::optional<double> lastErrorRate;
    std::optional<std::int64_t> lastUpdated;
    std::optional<double> sumFlightMs;
    std::optional<double> sumSquaredFlightMs;
    std::optional<std::int64_t> flightCount;
    std::optional<double> masteryScore;
    std::optional<double> emaFlightMs;
    std::optional<double> recentMastery;
    std::optional<std::int64_t> lastMasteryCompute;
    std::optional<PathologyClass> pathologyClass;
    std::int64_t pathologySeverity = 0;
};

// The counts and timing sums of one key pair per local day.
struct LetterTransitionDaily {
    std::string date;
    std::string fromChar;
    std::string toChar;
    std::string inputSourceId;
    std::int64_t errorCount = 0;
    std::int64_t totalCount = 0;
    std::optional<double> sumFlightMs;
    std::optional<double> sumSquaredFlightMs;
    std::optional<std::int64_t> flightCount;
};

template <>
struct RecordTable<LetterTransition> {
    static constexpr std::string_view name = "letter_transitions";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 3> primaryKey{"from_char", "to_char", "input_source_id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(LetterTransition, fromChar), TARNWICK_FIELD(LetterTransition, toChar),
        TARNWICK_FIELD(LetterTransition, inputSourceId), TARNWICK_FIELD(LetterTransition, errorCount),
        TARNWICK_FIELD(LetterTransition, totalCount), TARNWICK_FIELD(LetterTransition, errorRate),
        TARNWICK_FIELD(LetterTransition, lastErrorRate), TARNWICK_FIELD(LetterTransition, lastUpdated),
        TARNWICK_FIELD(LetterTransition, sumFlightMs), TARNWICK_FIELD(LetterTransition, sumSquaredFlightMs),
        TARNWICK_FIELD(LetterTransition, flightCount), TARNWICK_FIELD(LetterTransition, masteryScore),
        TARNWICK_FIELD(LetterTransition, emaFlightMs), TARNWICK_FIELD(LetterTransition, recentMastery),
        TARNWICK_FIELD(LetterTransition, lastMasteryCompute), TARNWICK_FIELD(LetterTransition, pathologyClass),
        TARNWICK_FIELD(LetterTransition, pathologySeverity));
};

template <>
struct RecordTable<LetterTransitionDaily> {
    static constexpr std::string_view name = "letter_transitions_daily";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 4> primaryKey{"date", "from_char", "to_char", "input_source_id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(LetterTransitionDaily, date), TARNWICK_FIELD(LetterTransitionDaily, fromChar),
        TARNWICK_FIELD(LetterTransitionDaily, toChar), TARNWICK_FIELD(LetterTransitionDaily, inputSourceId),
        TARNWICK_FIELD(LetterTransitionDaily, errorCount), TARNWICK_FIELD(LetterTransitionDaily, totalCount),
        TARNWICK_FIELD(LetterTransitionDaily, sumFlightMs), TARNWICK_FIELD(LetterTransitionDaily, sumSquaredFlightMs),
        TARNWICK_FIELD(LetterTransitionDaily, flightCount));
};

}  // namespace tarnwick
