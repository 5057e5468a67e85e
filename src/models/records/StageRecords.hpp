#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/records/RecordMapping.hpp"

namespace tarnwick {

// One computed stage classification. Stage, regime and state are stored as
// the classifier's integer and texts; converting them is the classifier's job.
struct StageSnapshot {
    std::optional<std::int64_t> id;
    std::int64_t classifierVersion = 0;
    std::int64_t computedAt = 0;
    std::optional<std::int64_t> stage;  // words per minute of the stage; absent for none
    std::string regime;
    std::string state;
    double confidence = 0;
    bool dialAvgWpmMet = false;
    double dialAvgWpmValue = 0;
    bool dialAccuracyMet = false;
    double dialAccuracyValue = 0;
    bool dialRhythmMet = false;
    double dialRhythmValue = 0;
    bool dialWindowMet = false;
    std::int64_t dialWindowDays = 0;
    std::int64_t dialWindowSessions = 0;
    bool dialCraterMet = false;
    double dialCraterMinWpm = 0;
    std::string inputFingerprint;
};

// The single row (id 1) naming the classifier version the stored
// classifications were last rebuilt for.
struct ClassifierVersionState {
    std::int64_t id = 1;
    std::int64_t lastMigratedVersion = 0;
    std::int64_t lastMigrationAt = 0;
};

template <>
struct RecordTable<StageSnapshot> {
    static constexpr std::string_view name = "stage_snapshots";
    static constexpr bool assignsRowId = true;
    static constexpr std::array<std::string_view, 1> primaryKey{"id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(StageSnapshot, id), TARNWICK_FIELD(StageSnapshot, classifierVersion),
        TARNWICK_FIELD(StageSnapshot, computedAt), TARNWICK_FIELD(StageSnapshot, stage),
        TARNWICK_FIELD(StageSnapshot, regime), TARNWICK_FIELD(StageSnapshot, state),
        TARNWICK_FIELD(StageSnapshot, confidence), TARNWICK_FIELD(StageSnapshot, dialAvgWpmMet),
        TARNWICK_FIELD(StageSnapshot, dialAvgWpmValue), TARNWICK_FIELD(StageSnapshot, dialAccuracyMet),
        TARNWICK_FIELD(StageSnapshot, dialAccuracyValue), TARNWICK_FIELD(StageSnapshot, dialRhythmMet),
        TARNWICK_FIELD(StageSnapshot, dialRhythmValue), TARNWICK_FIELD(StageSnapshot, dialWindowMet),
        TARNWICK_FIELD(StageSnapshot, dialWindowDays), TARNWICK_FIELD(StageSnapshot, dialWindowSessions),
        TARNWICK_FIELD(StageSnapshot, dialCraterMet), TARNWICK_FIELD(StageSnapshot, dialCraterMinWpm),
        TARNWICK_FIELD(StageSnapshot, inputFingerprint));
};

template <>
struct RecordTable<ClassifierVersionState> {
    static constexpr std::string_view name = "classifier_version_state";
    static constexpr bool assignsRowId = false;  // the caller sets id 1
    static constexpr std::array<std::string_view, 1> primaryKey{"id"};
    static constexpr auto fields = std::make_tuple(TARNWICK_FIELD(ClassifierVersionState, id),
                                                   TARNWICK_FIELD(ClassifierVersionState, lastMigratedVersion),
                                                   TARNWICK_FIELD(ClassifierVersionState, lastMigrationAt));
};

// Writes the row with id 1, replacing version and time when it exists.
inline void writeClassifierVersionState(Connection& db, const ClassifierVersionState& state) {
    upsertRecord(db, state, {"id"});
}

}  // namespace tarnwick
