#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "drills/DrillResultSaving.hpp"
#include "vocabulary/InsightType.hpp"
#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {

class Statement;

// Stored form of a target: {"value": text, "type": "word" | "key" | "bigram" | "trigram"}.
nlohmann::json masteryTargetJson(const MasteryTarget& target);
// Throws std::invalid_argument for a missing field or an unknown kind text.
MasteryTarget masteryTargetFromJson(const nlohmann::json& json);

// Mastery as a whole percentage, always within 0...100.
struct MasteryScore {
    int value = 0;
    bool isSparse = false;
    bool graduated = false;

    MasteryScore() = default;
    MasteryScore(long long value, bool isSparse, bool graduated)
        : value(static_cast<int>(std::clamp<long long>(value, 0, 100))), isSparse(isSparse), graduated(graduated) {}
    bool operator==(const MasteryScore&) const = default;
};

// The mastery state of one target; fractions 0...1 where the tables hold percentages.
struct MasteryEntity {
    MasteryTarget target;
    double masteryScore = 0;
    double recentMastery = 0;
    double frequencyWeightNorm = 0;
    double transferGapValue = 0;
    std::int64_t spacingIntervalIndex = 0;
    std::optional<std::int64_t> nextSpacingDueMs;
    std::int64_t totalObservations = 0;
    std::int64_t lastObservationMs = 0;
    std::optional<std::int64_t> graduatedAtMs;
    std::int64_t drillAttemptCount = 0;
    std::int64_t passiveObservationCount = 0;
    std::int64_t firstObservedMs = 0;
    std::int64_t occurrences14d = 0;
    std::int64_t errors14d = 0;
    double errorRate14d = 0;

    // Sets the window counts and their rate (0 without occurrences).
    void setWindowCounts(std::int64_t occurrences, std::int64_t errors);
    // A word entity from a row of user_word_mastery plus occurrences_14d and
    // errors_14d, read by column name; NULL reads as 0 (absent for the two
    // optional times). A value of the wrong storage type throws.
    static MasteryEntity fromWordMasteryRow(const Statement& row);
};

// A finished drill as the learner model records it.
struct DrillOutcome {
    struct TargetOutcome {
        MasteryTarget target;
        double inDrillMastery = 0;
    };
    std::vector<TargetOutcome> targets;
    std::int64_t drillSessionId = 0;
    std::int64_t timestampMs = 0;
    DrillQualityVerdict qualityVerdict;
};

// One stored coaching observation.
struct InsightObservationRow {
    std::int64_t id = 0;
    std::int64_t timestampMs = 0;
    int insightTypeRaw = 0;  // 0 for a NULL or unknown kind text
    std::optional<std::string> attributionTarget;
    double signalAtObservation = 0;
    std::int64_t sessionNumber = 0;
    // The stored facts (JSON), where the read asks for facts_json: the
    // advice-closure detector takes the target's mastery then from them.
    std::string factsJson;

    // From the columns id, timestamp, insight_type, attribution_target, signal, session_id (and facts_json).
    static InsightObservationRow fromRow(const Statement& row);
};

// The text by which insight_observations names a kind.
constexpr std::string_view storedName(InsightType type) { return caseName(type); }
// The kind's raw value of a stored text; 0 for any other text.
int insightTypeRawFromStoredName(std::string_view text);

// The index of a result column by name; throws std::out_of_range when absent.
int resultColumnIndex(const Statement& row, std::string_view name);

}  // namespace tarnwick
