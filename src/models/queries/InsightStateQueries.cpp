#include "models/queries/InsightStateQueries.hpp"

#include "models/DatabaseManager.hpp"

namespace tarnwick::insight_state_queries {
namespace {

std::string joinedPlaceholders(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ", ?";
    return text;
}

}  // namespace

void upsertInsightUnlock(Connection& writer, const InsightUnlock& unlock) {
    auto statement = writer.prepare(
        "INSERT INTO insight_unlocks (insight_id, target_key, input_source_id, state, score, confidence, novelty, "
        "unlocked_at_ms, cooldown_until_ms, last_evaluated_ms, last_shown_at_ms, times_shown, copy_variant_seed, "
        "evidence_json, definition_version)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
        "ON CONFLICT(insight_id, target_key, input_source_id) DO UPDATE SET\n"
        " state = excluded.state, score = excluded.score, confidence = excluded.confidence,"
        " novelty = excluded.novelty, unlocked_at_ms = excluded.unlocked_at_ms,"
        " cooldown_until_ms = excluded.cooldown_until_ms, last_evaluated_ms = excluded.last_evaluated_ms,"
        " last_shown_at_ms = excluded.last_shown_at_ms, times_shown = excluded.times_shown,"
        " copy_variant_seed = excluded.copy_variant_seed, evidence_json = excluded.evidence_json,"
        " definition_version = excluded.definition_version");
    statement.bindAll(unlock.insightId, unlock.targetKey, unlock.inputSourceId, rawValueOf(unlock.state),
                      unlock.score, unlock.confidence, unlock.novelty, unlock.unlockedAtMs, unlock.cooldownUntilMs,
                      unlock.lastEvaluatedMs, unlock.lastShownAtMs, unlock.timesShown, unlock.copyVariantSeed,
                      unlock.evidenceJSON, unlock.definitionVersion);
    statement.run();
}

void upsertInsightUnlocks(Connection& writer, const std::vector<InsightUnlock>& unlocks) {
    // Qualified: the record's own upsert of the same parameters is found
    // through the arguments too (InsightUnlockRecords.hpp).
    for (const auto& unlock : unlocks) insight_state_queries::upsertInsightUnlock(writer, unlock);
}

void saveInsightUnlocks(DatabaseManager& manager, const std::vector<InsightUnlock>& unlocks) {
    if (unlocks.empty()) return;
    manager.withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) { upsertInsightUnlocks(writer, unlocks); });
    });
}

std::vector<InsightUnlock> fetchInsightUnlocks(
    Connection& reader, const std::string& inputSourceId, const std::optional<std::vector<InsightUnlockState>>& states,
    std::optional<std::int64_t> limit) {
    const bool filtersStates = states && !states->empty();
    std::string sql = "SELECT * FROM insight_unlocks WHERE input_source_id = ?";
    if (filtersStates) sql += " AND state IN (" + joinedPlaceholders(states->size()) + ")";
    sql += " ORDER BY score DESC, unlocked_at_ms DESC, insight_id ASC, target_key ASC";
    if (limit && *limit >= 1) sql += " LIMIT " + std::to_string(*limit);
    auto statement = reader.prepare(sql);
    int index = 0;
    statement.bind(++index, inputSourceId);
    if (filtersStates) {
        for (const auto state : *states) statement.bind(++index, rawValueOf(state));
    }
    return fetchRecords<InsightUnlock>(statement);
}

void markInsightUnlocksShown(Connection& writer, const std::vector<std::int64_t>& ids,
                             std::int64_t shownAtMs, std::optional<std::int64_t> cooldownMs) {
    if (ids.empty()) return;
    const std::string where = " WHERE id IN (" + joinedPlaceholders(ids.size()) + ")";
    const bool coolsDown = cooldownMs && *cooldownMs >= 1;
    auto statement = writer.prepare(
        coolsDown ? "UPDATE insight_unlocks SET state = CASE WHEN state = 'unlocked' THEN 'cooldown' ELSE state END,"
                    " cooldown_until_ms = CASE WHEN state = 'unlocked' THEN ? ELSE cooldown_until_ms END,"
                    " last_shown_at_ms = ?, times_shown = times_shown + 1" + where
                  : "UPDATE insight_unlocks SET last_shown_at_ms = ?, times_shown = times_shown + 1" + where);
    int index = 0;
    if (coolsDown) statement.bind(++index, shownAtMs + *cooldownMs);
    statement.bind(++index, shownAtMs);
    for (const auto id : ids) statement.bind(++index, id);
    statement.run();
}

void upsertMaterializedInsightCard(Connection& writer, const InsightCardMaterialized& card) {
    auto statement = writer.prepare(
        "INSERT INTO insight_cards_materialized (card_id, input_source_id, rank, insight_unlock_id, icon, title, "
        "headline, subline, message, evidence_json, generated_at_ms, valid_until_ms, version)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
        "ON CONFLICT(card_id, input_source_id) DO UPDATE SET\n"
        " rank = excluded.rank, insight_unlock_id = excluded.insight_unlock_id, icon = excluded.icon,"
        " title = excluded.title, headline = excluded.headline, subline = excluded.subline,"
        " message = excluded.message, evidence_json = excluded.evidence_json,"
        " generated_at_ms = excluded.generated_at_ms, valid_until_ms = excluded.valid_until_ms,"
        " version = excluded.version");
    statement.bindAll(card.cardId, card.inputSourceId, card.rank, card.insightUnlockId, card.icon, card.title,
                      card.headline, card.subline, card.message, card.evidenceJSON, card.generatedAtMs,
                      card.validUntilMs, card.version);
    statement.run();
}

void replaceMaterializedInsightCards(Connection& writer, const std::string& inputSourceId,
                                     const std::vector<InsightCardMaterialized>& cards) {
    writer.run("DELETE FROM insight_cards_materialized WHERE input_source_id = ?", inputSourceId);
    for (const auto& card : cards) upsertMaterializedInsightCard(writer, card);
}

void replaceMaterializedInsightCards(DatabaseManager& manager, const std::string& inputSourceId,
                                     const std::vector<InsightCardMaterialized>& cards) {
    manager.withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) { replaceMaterializedInsightCards(writer, inputSourceId, cards); });
    });
}

std::vector<InsightCardMaterialized> fetchMaterializedInsightCards(
    Connection& reader, const std::string& inputSourceId, std::optional<std::int64_t> generatedSinceMs,
    std::int64_t limit) {
    std::string sql = "SELECT * FROM insight_cards_materialized WHERE input_source_id = ?";
    if (generatedSinceMs) sql += " AND generated_at_ms >= ?";
    sql += " ORDER BY rank ASC LIMIT ?";
    auto statement = reader.prepare(sql);
    int index = 0;
    statement.bind(++index, inputSourceId);
    if (generatedSinceMs) statement.bind(++index, *generatedSinceMs);
    statement.bind(++index, std::max<std::int64_t>(limit, 1));
    return fetchRecords<InsightCardMaterialized>(statement);
}

std::vector<InsightCardMaterialized> fetchMaterializedInsightCards(DatabaseManager& manager,
                                                                   const std::string& inputSourceId, std::int64_t limit,
                                                                   std::int64_t generatedSinceMs) {
    auto fresh = manager.scheduledRead(
        "database_manager_insight_state.fetch_materialized_insight_cards", [&](Connection& reader) {
            return fetchMaterializedInsightCards(reader, inputSourceId, generatedSinceMs, limit);
        });
    if (!fresh.empty()) return fresh;
    return manager.scheduledRead(
        "database_manager_insight_state.fetch_materialized_insight_cards_2",
        [&](Connection& reader) { return fetchMaterializedInsightCards(reader, inputSourceId, std::nullopt, limit); });
}

void upsertInsightEvalState(Connection& writer, const InsightEvalState& state) {
    auto statement = writer.prepare(
        "INSERT INTO insight_eval_state (input_source_id, last_eval_ms, last_seen_word_events, "
        "last_seen_typing_bursts, last_seen_daily_stats, last_success_ms, last_error, updated_at_ms)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)\n"
        "ON CONFLICT(input_source_id) DO UPDATE SET\n"
        " last_eval_ms = excluded.last_eval_ms, last_seen_word_events = excluded.last_seen_word_events,"
        " last_seen_typing_bursts = excluded.last_seen_typing_bursts,"
        " last_seen_daily_stats = excluded.last_seen_daily_stats, last_success_ms = excluded.last_success_ms,"
        " last_error = excluded.last_error, updated_at_ms = excluded.updated_at_ms");
    statement.bindAll(state.inputSourceId, state.lastEvalMs, state.lastSeenWordEvents, state.lastSeenTypingBursts,
                      state.lastSeenDailyStats, state.lastSuccessMs, state.lastError, state.updatedAtMs);
    statement.run();
}

void saveInsightEvalState(DatabaseManager& manager, const InsightEvalState& state) {
    manager.withCountedPool([&](DatabasePool& pool) {
        // Qualified, as the record's own upsert is found too (InsightAggregateRecords.hpp).
        pool.write([&](Connection& writer) { insight_state_queries::upsertInsightEvalState(writer, state); });
    });
}

std::optional<InsightEvalState> fetchInsightEvalState(Connection& reader,
                                                      const std::string& inputSourceId) {
    return fetchRecord<InsightEvalState>(reader, "SELECT * FROM insight_eval_state WHERE input_source_id = ?",
                                         inputSourceId);
}

std::vector<InsightObservation> fetchRecentInsightObservations(Connection& reader,
                                                               std::int64_t limit) {
    return fetchRecords<InsightObservation>(reader,
                                            "SELECT * FROM insight_observations ORDER BY timestamp DESC LIMIT ?", limit);
}

void insertInsightObservations(Connection& writer, const InsightObservation& primary,
                               const std::optional<InsightObservation>& secondary) {
    InsightObservation first = primary;
    first.id.reset();
    insertRecord(writer, first);
    if (!secondary) return;
    InsightObservation second = *secondary;
    second.id.reset();
    insertRecord(writer, second);
}

}  // namespace tarnwick::insight_state_queries
