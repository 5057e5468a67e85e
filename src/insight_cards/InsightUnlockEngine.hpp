#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "insight_cards/InsightDefinition.hpp"
#include "insight_cards/InsightFeatureSnapshot.hpp"
#include "insight_cards/UnlockRanking.hpp"
#include "models/InsightSnapshotQuerying.hpp"
#include "models/records/InsightUnlockRecords.hpp"

namespace tarnwick {

class DatabaseManager;

// The outcome of one evaluation: the snapshot judged, every row produced (one
// per definition in catalogue order, then the retired rows) and the top ranks.
struct InsightUnlockEngineResult {
    InsightFeatureSnapshot snapshot;
    std::vector<InsightUnlock> unlocks;
    std::vector<RankedInsightUnlock> ranked;
};

// Turns a catalogue of card definitions into the stored unlock rows of one
// input source: judges a feature snapshot (cached while the source's row
// counts and the day stay the same), moves each row between locked, unlocked
// and cooldown, retires the rows of cards no longer in the catalogue, ranks
// the unlocked ones and writes everything in one transaction.
//
// Thread-safe: the one-entry snapshot cache sits behind a mutex that is never
// held across a database call or a snapshot build.
class InsightUnlockEngine {
public:
    using Clock = std::chrono::system_clock;
    using SnapshotBuilder = std::function<InsightFeatureSnapshot(const std::string& inputSourceId, Clock::time_point)>;

    InsightUnlockEngine(std::shared_ptr<DatabaseManager> db, SnapshotBuilder buildSnapshot,
                        InsightDefinitionProvider definitionProvider);

    // One evaluation at `now`; with `dryRun` nothing is written. Throws the
    // errors of the reads, the build and the write; a failed evaluation leaves
    // the stored rows as they were. `rowCounts`, when the caller has just read
    // them, spares the snapshot cache its own count of the source's rows.
    InsightUnlockEngineResult evaluate(const std::string& inputSourceId, Clock::time_point now, int topN, bool dryRun,
                                       std::optional<InsightRowCounts> rowCounts = std::nullopt);

    // The source's snapshot at `now`: the cached one re-stamped when its
    // source, day and row counts still match, else a new build.
    InsightFeatureSnapshot snapshot(const std::string& inputSourceId, Clock::time_point now,
                                    std::optional<InsightRowCounts> rowCounts = std::nullopt);

    // The next row of one definition from its stored row and its fresh verdict.
    static InsightUnlock makeInsightUnlock(const std::optional<InsightUnlock>& existing,
                                           const std::optional<InsightUnlockCandidate>& candidate,
                                           const InsightDefinition& definition, std::int64_t nowMs,
                                           const std::string& inputSourceId);

    // min(1, max(0, now − last shown) / 48 h); 1 when never shown.
    static double recencyOf(const std::optional<InsightUnlock>& existing, std::int64_t nowMs);

private:
    struct SnapshotCacheKey {
        std::string inputSourceId;
        std::string daySeed;
        std::int64_t wordEvents = 0;
        std::int64_t bursts = 0;
        std::int64_t daily = 0;
        bool operator==(const SnapshotCacheKey&) const = default;
    };
    struct SnapshotCache {
        SnapshotCacheKey key;
        InsightFeatureSnapshot snapshot;
    };

    std::shared_ptr<DatabaseManager> db_;
    SnapshotBuilder buildSnapshot_;
    InsightDefinitionProvider definitionProvider_;
    std::mutex cacheMutex_;
    std::optional<SnapshotCache> snapshotCache_;  // the last snapshot built, for any source
};

}  // namespace tarnwick
