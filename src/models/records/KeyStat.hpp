#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/records/RecordMapping.hpp"
#include "vocabulary/PathologyClass.hpp"

namespace tarnwick {

template <>
struct EnumRawValues<PathologyClass> {
    static constexpr const auto& texts = kPathologyClassRawValues;
};

// Running totals of one key per input source, key character and modifier
// class (key_stats_v2). Rows with keycode -1 and modifier_flags 0 hold the
// per-error-kind counts of a key character.
struct KeyStat {
    std::string keyChar;
    std::int64_t totalPresses = 0;
    std::int64_t correctPresses = 0;
    double confidenceScore = 0;
    std::optional<double> avgPressDurationMs;
    std::optional<std::int64_t> lastUpdated;
    std::optional<double> lastConfidenceScore;
    std::optional<std::int64_t> keycode;
    std::optional<std::string> inputSourceId;
    std::int64_t modifierFlags = 0;
    std::optional<double> sumSquaredFlightMs;
    std::optional<double> sumFlightMs;
    std::optional<std::int64_t> flightCount;
    std::optional<double> masteryScore;
    std::optional<double> emaFlightMs;
    std::optional<double> recentMastery;
    std::optional<std::int64_t> lastMasteryCompute;
    std::int64_t substitutionCount = 0;
    std::int64_t transpositionCount = 0;
    std::int64_t omissionCount = 0;
    std::int64_t insertionCount = 0;
    std::int64_t anticipationCount = 0;
    std::int64_t doubledKeyCount = 0;
    std::optional<PathologyClass> pathologyClass;
    std::int64_t pathologySeverity = 0;
};

// The press and timing totals of one key per local day (key_stats_daily).
struct KeyStatDaily {
    std::string date;
    std::int64_t keycode = 0;
    std::optional<std::string> inputSourceId;
    std::int64_t totalPresses = 0;
    std::int64_t correctPresses = 0;
    std::optional<std::string> keyChar;
    std::optional<double> sumSquaredFlightMs;
    std::optional<double> sumFlightMs;
    std::optional<std::int64_t> flightCount;
};

template <>
struct RecordTable<KeyStat> {
    static constexpr std::string_view name = "key_stats_v2";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 4> primaryKey{"keycode", "input_source_id", "key_char",
                                                                "modifier_flags"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(KeyStat, keyChar), TARNWICK_FIELD(KeyStat, totalPresses),
        TARNWICK_FIELD(KeyStat, correctPresses), TARNWICK_FIELD(KeyStat, confidenceScore),
        TARNWICK_FIELD(KeyStat, avgPressDurationMs), TARNWICK_FIELD(KeyStat, lastUpdated),
        TARNWICK_FIELD(KeyStat, lastConfidenceScore), TARNWICK_FIELD(KeyStat, keycode),
        TARNWICK_FIELD(KeyStat, inputSourceId), TARNWICK_FIELD(KeyStat, modifierFlags),
        TARNWICK_FIELD(KeyStat, sumSquaredFlightMs), TARNWICK_FIELD(KeyStat, sumFlightMs),
        TARNWICK_FIELD(KeyStat, flightCount), TARNWICK_FIELD(KeyStat, masteryScore),
        TARNWICK_FIELD(KeyStat, emaFlightMs), TARNWICK_FIELD(KeyStat, recentMastery),
        TARNWICK_FIELD(KeyStat, lastMasteryCompute), TARNWICK_FIELD(KeyStat, substitutionCount),
        TARNWICK_FIELD(KeyStat, transpositionCount), TARNWICK_FIELD(KeyStat, omissionCount),
        TARNWICK_FIELD(KeyStat, insertionCount), TARNWICK_FIELD(KeyStat, anticipationCount),
        TARNWICK_FIELD(KeyStat, doubledKeyCount), TARNWICK_FIELD(KeyStat, pathologyClass),
        TARNWICK_FIELD(KeyStat, pathologySeverity));
};

template <>
struct RecordTable<KeyStatDaily> {
    static constexpr std::string_view name = "key_stats_daily";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 4> primaryKey{"date", "keycode", "input_source_id", "key_char"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(KeyStatDaily, date), TARNWICK_FIELD(KeyStatDaily, keycode),
        TARNWICK_FIELD(KeyStatDaily, inputSourceId), TARNWICK_FIELD(KeyStatDaily, totalPresses),
        TARNWICK_FIELD(KeyStatDaily, correctPresses), TARNWICK_FIELD(KeyStatDaily, keyChar),
        TARNWICK_FIELD(KeyStatDaily, sumSquaredFlightMs), TARNWICK_FIELD(KeyStatDaily, sumFlightMs),
        TARNWICK_FIELD(KeyStatDaily, flightCount));
};

}  // namespace tarnwick
