#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "models/records/RecordMapping.hpp"

namespace tarnwick {

// One session of typing; open while `endTime` is absent.
struct FocusSession {
    std::optional<std::int64_t> id;
    std::int64_t startTime = 0;
    std::optional<std::int64_t> endTime;
    std::int64_t totalWords = 0;
    std::optional<double> accuracyPct;
    std::optional<double> avgWpm;
    std::optional<double> consistencyScore;
    std::optional<double> rolloverRatio;
    std::optional<double> minutesToAccuracyDrop;
    std::optional<double> interWordPauseRatio;
    std::optional<double> medianInterWordPauseMs;
    std::optional<double> cognitiveLoadDelta;

    bool operator==(const FocusSession&) const = default;
};

template <>
struct RecordTable<FocusSession> {
    static constexpr std::string_view name = "focus_sessions";
    static constexpr bool assignsRowId = true;
    static constexpr std::array<std::string_view, 1> primaryKey{"id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(FocusSession, id), TARNWICK_FIELD(FocusSession, startTime),
        TARNWICK_FIELD(FocusSession, endTime), TARNWICK_FIELD(FocusSession, totalWords),
        TARNWICK_FIELD(FocusSession, accuracyPct), TARNWICK_FIELD(FocusSession, avgWpm),
        TARNWICK_FIELD(FocusSession, consistencyScore), TARNWICK_FIELD(FocusSession, rolloverRatio),
        TARNWICK_FIELD(FocusSession, minutesToAccuracyDrop), TARNWICK_FIELD(FocusSession, interWordPauseRatio),
        TARNWICK_FIELD(FocusSession, medianInterWordPauseMs), TARNWICK_FIELD(FocusSession, cognitiveLoadDelta));
};

// Opens a session: inserts it and keeps the new row id in `session.id`.
inline void openFocusSession(Connection& db, FocusSession& session) { insertRecord(db, session); }

// Writes the closing figures of `session` to its row; never rewrites `id` or
// `start_time`. Throws `RecordNotFoundError` when the row is gone.
inline void closeFocusSession(Connection& db, const FocusSession& session) {
    static const std::vector<std::string_view> closingColumns{
        "end_time",       "total_words",           "avg_wpm",
        "accuracy_pct",   "consistency_score",     "rollover_ratio",
        "minutes_to_accuracy_drop", "inter_word_pause_ratio", "median_inter_word_pause_ms",
        "cognitive_load_delta"};
    updateRecordColumns(db, session, closingColumns);
}

}  // namespace tarnwick
