#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/records/InsightAggregateRecords.hpp"
#include "models/records/InsightObservation.hpp"
#include "models/records/InsightUnlockRecords.hpp"

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::insight_state_queries {

// The insight cards' state tables: unlocks, materialised cards, the
// evaluation state of each source and the recorded observations.
//
// The database-level forms run inside the caller's read or write; the
// write methods run theirs in one transaction, so a failing row rolls
// back the whole call.

// Nothing happens for an empty list.
void saveInsightUnlocks(DatabaseManager& manager, const std::vector<InsightUnlock>& unlocks);
void upsertInsightUnlocks(Connection& writer, const std::vector<InsightUnlock>& unlocks);
// Inserts, or updates the row of the same insight, target and source in
// place (its id stays).
void upsertInsightUnlock(Connection& writer, const InsightUnlock& unlock);
// Highest score first, then latest unlock, insight id, target key. An
// empty `states` list filters nothing; a limit below 1 means none.
std::vector<InsightUnlock> fetchInsightUnlocks(Connection& reader, const std::string& inputSourceId,
                                               const std::optional<std::vector<InsightUnlockState>>& states,
                                               std::optional<std::int64_t> limit);
// One more showing at `shownAtMs`; with a cooldown of 1 ms or more,
// unlocked rows also cool down until `shownAtMs + cooldownMs`.
void markInsightUnlocksShown(Connection& writer, const std::vector<std::int64_t>& ids, std::int64_t shownAtMs,
                             std::optional<std::int64_t> cooldownMs);
// Deletes the source's cards, then stores `cards` (a repeated card id:
// the later one wins).
void replaceMaterializedInsightCards(DatabaseManager& manager, const std::string& inputSourceId,
                                     const std::vector<InsightCardMaterialized>& cards);
void replaceMaterializedInsightCards(Connection& writer, const std::string& inputSourceId,
                                     const std::vector<InsightCardMaterialized>& cards);
void upsertMaterializedInsightCard(Connection& writer, const InsightCardMaterialized& card);
// Cards generated since `generatedSinceMs`, by rank; the source's last
// cards of any age when none is that fresh.
std::vector<InsightCardMaterialized> fetchMaterializedInsightCards(DatabaseManager& manager,
                                                                   const std::string& inputSourceId, std::int64_t limit,
                                                                   std::int64_t generatedSinceMs);
// By rank, at most max(limit, 1).
std::vector<InsightCardMaterialized> fetchMaterializedInsightCards(Connection& reader, const std::string& inputSourceId,
                                                                   std::optional<std::int64_t> generatedSinceMs,
                                                                   std::int64_t limit);
void saveInsightEvalState(DatabaseManager& manager, const InsightEvalState& state);
// Replaces every column of the source's row; absent values store NULL.
void upsertInsightEvalState(Connection& writer, const InsightEvalState& state);
std::optional<InsightEvalState> fetchInsightEvalState(Connection& reader, const std::string& inputSourceId);
// Newest first.
std::vector<InsightObservation> fetchRecentInsightObservations(Connection& reader, std::int64_t limit);
// The primary as a new row, then the secondary when given.
void insertInsightObservations(Connection& writer, const InsightObservation& primary,
                               const std::optional<InsightObservation>& secondary);

}  // namespace tarnwick::insight_state_queries
