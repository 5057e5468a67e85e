#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "insight_cards/InsightDefinition.hpp"
#include "insight_cards/UnlockRanking.hpp"
#include "models/records/InsightUnlockRecords.hpp"

namespace tarnwick {

class DatabaseManager;

// Renders the top ranked unlocks of an input source into its stored cards and
// records the showing on their unlock rows, which starts their cooldown.
// Holds no state between calls.
class InsightCardMaterializer {
public:
    InsightCardMaterializer(std::shared_ptr<DatabaseManager> db, InsightDefinitionProvider definitionProvider);

    // Replaces the source's cards with the first max(limit, 0) of `ranked`
    // (rank = place in `ranked` + 1; an unlock without a definition is skipped
    // and leaves a gap), valid until now + validityMs, then marks the shown
    // unlocks, one write per cooldown length. Returns the rows written.
    // Throws the database's errors; what was written before stays.
    std::vector<InsightCardMaterialized> materialize(const std::string& inputSourceId,
                                                     const std::vector<RankedInsightUnlock>& ranked,
                                                     const std::string& daySeed,
                                                     std::chrono::system_clock::time_point now, int limit,
                                                     std::int64_t validityMs) const;

private:
    std::shared_ptr<DatabaseManager> db_;
    InsightDefinitionProvider definitionProvider_;
};

// Milliseconds since 1970, truncated.
std::int64_t insightMillisecondsOf(std::chrono::system_clock::time_point time);

}  // namespace tarnwick
