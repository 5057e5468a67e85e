#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/records/FocusSession.hpp"
#include "models/records/StageRecords.hpp"

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The stage classification's stored state: its snapshots (`stage_snapshots`),
// the one the user sees (`current_stage`), the version the history was last
// classified under (`classifier_version_state`), the markers of a stage
// transition (`insight_pb_metrics`) and the closed focus sessions it
// classifies after. Each runs one statement on the connection it is given and
// throws the database's error unchanged; the writes need the writer.
namespace tarnwick::stage_classification_queries {

// The snapshot `current_stage` points at; none without one. Cached.
std::optional<StageSnapshot> currentSnapshot(Connection& db);
// Points `current_stage` at the snapshot `snapshotId`, updated at `nowMs`. Cached.
void pointCurrentStageAt(Connection& db, std::int64_t snapshotId, std::int64_t nowMs);

// The newest snapshot of `classifierVersion` computed from `inputFingerprint`;
// none without one. Cached.
std::optional<std::int64_t> snapshotIdOf(Connection& db, std::int64_t classifierVersion,
                                         const std::string& inputFingerprint);
// The snapshot of `classifierVersion` computed last; none without one. Cached.
std::optional<std::int64_t> newestSnapshotId(Connection& db, std::int64_t classifierVersion);
// Records that the history was classified under `classifierVersion` at `nowMs`. Cached.
void recordMigratedVersion(Connection& db, std::int64_t classifierVersion, std::int64_t nowMs);

// The closed focus session stored last; none without one. Cached.
std::optional<FocusSession> latestClosedSession(Connection& db);

struct SessionStart {
    std::int64_t id = 0;
    std::int64_t startTime = 0;
};
// The closed sessions after (afterStart, afterId) in (start, id) order.
// Prepared afresh.
std::vector<SessionStart> closedSessionsAfter(Connection& db, std::int64_t afterStart, std::int64_t afterId);

// Removes the setting `key` (the migration's saved progress). Cached.
void deleteSetting(Connection& db, const std::string& key);

// Removes the source's marker `metricKey`. Cached.
void deleteTransitionMarker(Connection& db, const std::string& metricKey, const std::string& inputSourceId);
// Stores the source's marker `metricKey`, achieved and updated at `nowMs`. Cached.
void upsertTransitionMarker(Connection& db, const std::string& metricKey, const std::string& inputSourceId,
                            double value, std::int64_t nowMs);

}  // namespace tarnwick::stage_classification_queries
