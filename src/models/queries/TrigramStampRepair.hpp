#pragma once

#include <cstdint>
#include <optional>

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::trigram_stamp_repair {

// One-time repair of the trigram stamps of words stored by earlier versions.

inline constexpr const char* kTrigramStampRepairKey = "trigram_stamp_repair_v1_done";
// "<last id of the earlier runs> <last id repaired>" while the repair is under way.
inline constexpr const char* kTrigramStampRepairProgressKey = "trigram_stamp_repair_v1_progress";
// Earlier versions stamped every stored word trigram-aggregated although
// no trigram was counted. Once per database the stamp comes off every word
// of those runs but the drills' own, so the typing diagnosis backfill
// finds them. The words of those runs are the ones up to the last id
// stored before this run's capture began: `beginTrigramStampRepair` fixes
// that bound (one indexed read) before capture starts, and the repair then
// runs in short batches beside capture, never touching a newer word. Until
// `kTrigramStampRepairKey` is set, a stamp on a word up to the bound means
// nothing, and whatever counts trigrams of stored words must wait for it.
struct TrigramStampRepair {
    std::int64_t lastEarlierID = 0;
    std::int64_t repairedThroughID = 0;
    bool done() const { return repairedThroughID >= lastEarlierID; }
};
// None once the repair is done; otherwise where it stands (saved).
std::optional<TrigramStampRepair> beginTrigramStampRepair(Connection& db);
// Repairs the words after `repair.repairedThroughID`, at most `idSpan`
// ids, and saves the progress; the last batch writes the done marker.
// Returns the words changed.
std::int64_t repairTrigramStampsBatch(Connection& db, TrigramStampRepair& repair, std::int64_t idSpan = 20'000);
// The whole repair in one transaction (tests and small databases).
std::int64_t clearUncountedTrigramStamps(Connection& db);
// The rest of a begun repair, as a background job of `manager`: writes of
// ~50 ms each (batches sized by the time the last one took), so capture's
// words never queue long behind it; a quit stops it between batches and the
// next start goes on from the saved progress. Never throws.
void runTrigramStampRepair(DatabaseManager& manager, TrigramStampRepair repair);

}  // namespace tarnwick::trigram_stamp_repair
