#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/records/RecordMapping.hpp"

namespace tarnwick {

// The kind of a drilled pattern: "key" or "bigram".
enum class PatternType { key, bigram };
// The outcome of an attribution: "improved" or "no_change".
enum class AttributionStatus { improved, noChange };

template <>
struct EnumRawValues<PatternType> {
    static constexpr std::array<std::string_view, 2> texts{"key", "bigram"};
};
template <>
struct EnumRawValues<AttributionStatus> {
    static constexpr std::array<std::string_view, 2> texts{"improved", "no_change"};
};

// One finished drill.
struct DrillSession {
    std::optional<std::int64_t> id;
    std::int64_t timestamp = 0;
    std::string drillType;  // the `DrillType` case name
    std::optional<std::string> drillFormat;  // the `DrillFormat` case name
    std::string targets;
    std::optional<std::string> targetKind;
    std::optional<std::string> targetPayload;  // JSON, never parsed here
    std::int64_t durationMs = 0;
    std::int64_t totalWords = 0;
    std::int64_t correctWords = 0;
    double accuracyPct = 0;
    double wpm = 0;
    double baselineAccuracy = 0;
    double improvementPct = 0;
    std::optional<std::int64_t> phaseTransitionWord;
    std::optional<std::string> qualityVerdict;
    std::optional<std::string> qualityReason;
    std::optional<std::string> completionReason;  // the `DrillCompletionReason` case name
};

// One word of a stored drill as its word_events row keeps it: what was typed
// first at each letter, and the word.
struct DrillWordAttempt {
    std::string firstAttempt;
    std::string finalWord;
    bool operator==(const DrillWordAttempt&) const = default;
};

// A drilled key or key pair as it stood when its drill was saved.
struct DrillBaseline {
    std::optional<std::int64_t> id;
    std::int64_t drillSessionId = 0;
    std::string pattern;
    PatternType patternType = PatternType::key;
    std::string inputSourceId;
    double baselineValue = 0;
    std::int64_t baselineTotalCount = 0;
    double createdAt = 0;  // milliseconds since 1970, held as a double
};

// A later measurement of a drilled pattern against its baseline.
struct DrillAttribution {
    std::optional<std::int64_t> id;
    std::int64_t drillSessionId = 0;
    std::int64_t drillBaselineId = 0;
    std::string pattern;
    PatternType patternType = PatternType::key;
    double baselineValue = 0;
    double currentValue = 0;
    double improvementPct = 0;
    std::int64_t occurrencesCounted = 0;
    double computedAt = 0;  // milliseconds since 1970, held as a double
    AttributionStatus status = AttributionStatus::noChange;
    std::optional<std::int64_t> celebratedAt;
};

template <>
struct RecordTable<DrillSession> {
    static constexpr std::string_view name = "drill_sessions";
    static constexpr bool assignsRowId = true;
    static constexpr std::array<std::string_view, 1> primaryKey{"id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(DrillSession, id), TARNWICK_FIELD(DrillSession, timestamp),
        TARNWICK_FIELD(DrillSession, drillType), TARNWICK_FIELD(DrillSession, drillFormat),
        TARNWICK_FIELD(DrillSession, targets), TARNWICK_FIELD(DrillSession, targetKind),
        TARNWICK_FIELD(DrillSession, targetPayload), TARNWICK_FIELD(DrillSession, durationMs),
        TARNWICK_FIELD(DrillSession, totalWords), TARNWICK_FIELD(DrillSession, correctWords),
        TARNWICK_FIELD(DrillSession, accuracyPct), TARNWICK_FIELD(DrillSession, wpm),
        TARNWICK_FIELD(DrillSession, baselineAccuracy), TARNWICK_FIELD(DrillSession, improvementPct),
        TARNWICK_FIELD(DrillSession, phaseTransitionWord), TARNWICK_FIELD(DrillSession, qualityVerdict),
        TARNWICK_FIELD(DrillSession, qualityReason), TARNWICK_FIELD(DrillSession, completionReason));
};

template <>
struct RecordTable<DrillBaseline> {
    static constexpr std::string_view name = "drill_baselines";
    static constexpr bool assignsRowId = true;
    static constexpr std::array<std::string_view, 1> primaryKey{"id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(DrillBaseline, id), TARNWICK_FIELD(DrillBaseline, drillSessionId),
        TARNWICK_FIELD(DrillBaseline, pattern), TARNWICK_FIELD(DrillBaseline, patternType),
        TARNWICK_FIELD(DrillBaseline, inputSourceId), TARNWICK_FIELD(DrillBaseline, baselineValue),
        TARNWICK_FIELD(DrillBaseline, baselineTotalCount), TARNWICK_FIELD(DrillBaseline, createdAt));
};

template <>
struct RecordTable<DrillAttribution> {
    static constexpr std::string_view name = "drill_attributions";
    static constexpr bool assignsRowId = true;
    static constexpr std::array<std::string_view, 1> primaryKey{"id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(DrillAttribution, id), TARNWICK_FIELD(DrillAttribution, drillSessionId),
        TARNWICK_FIELD(DrillAttribution, drillBaselineId), TARNWICK_FIELD(DrillAttribution, pattern),
        TARNWICK_FIELD(DrillAttribution, patternType), TARNWICK_FIELD(DrillAttribution, baselineValue),
        TARNWICK_FIELD(DrillAttribution, currentValue), TARNWICK_FIELD(DrillAttribution, improvementPct),
        TARNWICK_FIELD(DrillAttribution, occurrencesCounted), TARNWICK_FIELD(DrillAttribution, computedAt),
        TARNWICK_FIELD(DrillAttribution, status), TARNWICK_FIELD(DrillAttribution, celebratedAt));
};

}  // namespace tarnwick
