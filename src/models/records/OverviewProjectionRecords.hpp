#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/records/RecordMapping.hpp"

namespace tarnwick {

// The overview's persisted read model, per input source ('' for rows without
// one): the watermarks it was built from, one row per local day, one per day
// and application, and the last snapshot as JSON.

struct OverviewProjectionMetaRecord {
    std::string inputSourceId;
    std::int64_t schemaVersion = 0;
    std::int64_t projectorVersion = 0;
    std::int64_t lastWordEventId = 0;
    std::int64_t lastTypingBurstId = 0;
    std::optional<std::string> lastDailyStatDate;
    std::optional<std::int64_t> snapshotUpdatedAtMs;
    std::int64_t invalidationEpoch = 0;
    std::optional<std::string> checksum;
    std::string excludedAppsChecksum;
    std::int64_t updatedAtMs = 0;
    bool operator==(const OverviewProjectionMetaRecord&) const = default;
};

struct OverviewProjectionSnapshotRecord {
    std::string inputSourceId;
    std::string snapshotJSON;
    std::int64_t updatedAtMs = 0;
    std::int64_t snapshotVersion = 0;
    std::optional<std::string> checksum;
    bool operator==(const OverviewProjectionSnapshotRecord&) const = default;
};

struct OverviewProjectionDayRow {
    std::string inputSourceId;
    std::string date;
    std::int64_t totalWords = 0;
    std::int64_t correctWords = 0;
    std::int64_t misspelledWords = 0;
    std::int64_t totalKeystrokes = 0;
    std::int64_t correctionKeystrokes = 0;
    std::int64_t backspaceCount = 0;
    double weightedWpmNumerator = 0;
    double weightedWpmDenominator = 0;
    double peakBurstWpm = 0;
    std::int64_t burstCount = 0;
    std::int64_t correctionDeltaMs = 0;
    std::int64_t cleanTypingMs = 0;
    std::int64_t correctedWordCount = 0;
    bool operator==(const OverviewProjectionDayRow&) const = default;
};

struct OverviewProjectionAppDayRow {
    std::string inputSourceId;
    std::string date;
    std::string appBundleId;
    std::int64_t wordCount = 0;
    std::int64_t cleanWordCount = 0;
    double weightedWpmNumerator = 0;
    double weightedWpmDenominator = 0;
    bool operator==(const OverviewProjectionAppDayRow&) const = default;
};

template <>
struct RecordTable<OverviewProjectionMetaRecord> {
    static constexpr std::string_view name = "overview_projection_meta";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 1> primaryKey{"input_source_id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(OverviewProjectionMetaRecord, inputSourceId),
        TARNWICK_FIELD(OverviewProjectionMetaRecord, schemaVersion),
        TARNWICK_FIELD(OverviewProjectionMetaRecord, projectorVersion),
        TARNWICK_FIELD(OverviewProjectionMetaRecord, lastWordEventId),
        TARNWICK_FIELD(OverviewProjectionMetaRecord, lastTypingBurstId),
        TARNWICK_FIELD(OverviewProjectionMetaRecord, lastDailyStatDate),
        TARNWICK_FIELD(OverviewProjectionMetaRecord, snapshotUpdatedAtMs),
        TARNWICK_FIELD(OverviewProjectionMetaRecord, invalidationEpoch),
        TARNWICK_FIELD(OverviewProjectionMetaRecord, checksum),
        TARNWICK_FIELD(OverviewProjectionMetaRecord, excludedAppsChecksum),
        TARNWICK_FIELD(OverviewProjectionMetaRecord, updatedAtMs));
};

template <>
struct RecordTable<OverviewProjectionSnapshotRecord> {
    static constexpr std::string_view name = "overview_projection_snapshot";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 1> primaryKey{"input_source_id"};
    static constexpr auto fields = std::make_tuple(TARNWICK_FIELD(OverviewProjectionSnapshotRecord, inputSourceId),
                                                   TARNWICK_FIELD(OverviewProjectionSnapshotRecord, snapshotJSON),
                                                   TARNWICK_FIELD(OverviewProjectionSnapshotRecord, updatedAtMs),
                                                   TARNWICK_FIELD(OverviewProjectionSnapshotRecord, snapshotVersion),
                                                   TARNWICK_FIELD(OverviewProjectionSnapshotRecord, checksum));
};

template <>
struct RecordTable<OverviewProjectionDayRow> {
    static constexpr std::string_view name = "overview_projection_day";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 2> primaryKey{"input_source_id", "date"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(OverviewProjectionDayRow, inputSourceId), TARNWICK_FIELD(OverviewProjectionDayRow, date),
        TARNWICK_FIELD(OverviewProjectionDayRow, totalWords), TARNWICK_FIELD(OverviewProjectionDayRow, correctWords),
        TARNWICK_FIELD(OverviewProjectionDayRow, misspelledWords),
        TARNWICK_FIELD(OverviewProjectionDayRow, totalKeystrokes),
        TARNWICK_FIELD(OverviewProjectionDayRow, correctionKeystrokes),
        TARNWICK_FIELD(OverviewProjectionDayRow, backspaceCount),
        TARNWICK_FIELD(OverviewProjectionDayRow, weightedWpmNumerator),
        TARNWICK_FIELD(OverviewProjectionDayRow, weightedWpmDenominator),
        TARNWICK_FIELD(OverviewProjectionDayRow, peakBurstWpm), TARNWICK_FIELD(OverviewProjectionDayRow, burstCount),
        TARNWICK_FIELD(OverviewProjectionDayRow, correctionDeltaMs),
        TARNWICK_FIELD(OverviewProjectionDayRow, cleanTypingMs),
        TARNWICK_FIELD(OverviewProjectionDayRow, correctedWordCount));
};

template <>
struct RecordTable<OverviewProjectionAppDayRow> {
    static constexpr std::string_view name = "overview_projection_app_day";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 3> primaryKey{"input_source_id", "date", "app_bundle_id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(OverviewProjectionAppDayRow, inputSourceId), TARNWICK_FIELD(OverviewProjectionAppDayRow, date),
        TARNWICK_FIELD(OverviewProjectionAppDayRow, appBundleId),
        TARNWICK_FIELD(OverviewProjectionAppDayRow, wordCount),
        TARNWICK_FIELD(OverviewProjectionAppDayRow, cleanWordCount),
        TARNWICK_FIELD(OverviewProjectionAppDayRow, weightedWpmNumerator),
        TARNWICK_FIELD(OverviewProjectionAppDayRow, weightedWpmDenominator));
};

}  // namespace tarnwick
