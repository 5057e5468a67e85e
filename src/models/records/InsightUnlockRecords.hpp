#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/records/RecordMapping.hpp"

namespace tarnwick {

enum class InsightUnlockState { locked, unlocked, cooldown, retired };

template <>
struct EnumRawValues<InsightUnlockState> {
    static constexpr std::array<std::string_view, 4> texts{"locked", "unlocked", "cooldown", "retired"};
};

// The unlock state of one insight definition for one target and input source;
// unique by (insight_id, target_key, input_source_id).
struct InsightUnlock {
    std::optional<std::int64_t> id;
    std::string insightId;
    std::string targetKey;
    std::string inputSourceId;
    InsightUnlockState state = InsightUnlockState::locked;
    double score = 0;
    double confidence = 0;
    double novelty = 0;
    std::optional<std::int64_t> unlockedAtMs;
    std::optional<std::int64_t> cooldownUntilMs;
    std::int64_t lastEvaluatedMs = 0;
    std::optional<std::int64_t> lastShownAtMs;
    std::int64_t timesShown = 0;
    std::optional<std::string> copyVariantSeed;
    std::string evidenceJSON;
    std::int64_t definitionVersion = 0;
    bool operator==(const InsightUnlock&) const = default;
};

// A rendered card of the top row of one input source; unique by (card_id, input_source_id).
struct InsightCardMaterialized {
    std::optional<std::int64_t> id;
    std::string cardId;
    std::string inputSourceId;
    std::int64_t rank = 0;
    std::optional<std::int64_t> insightUnlockId;
    std::string icon;
    std::string title;
    std::string headline;
    std::string subline;
    std::string message;
    std::string evidenceJSON;
    std::int64_t generatedAtMs = 0;
    std::optional<std::int64_t> validUntilMs;
    std::int64_t version = 0;
    bool operator==(const InsightCardMaterialized&) const = default;
};

template <>
struct RecordTable<InsightUnlock> {
    static constexpr std::string_view name = "insight_unlocks";
    static constexpr bool assignsRowId = true;
    static constexpr std::array<std::string_view, 1> primaryKey{"id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(InsightUnlock, id), TARNWICK_FIELD(InsightUnlock, insightId),
        TARNWICK_FIELD(InsightUnlock, targetKey), TARNWICK_FIELD(InsightUnlock, inputSourceId),
        TARNWICK_FIELD(InsightUnlock, state), TARNWICK_FIELD(InsightUnlock, score),
        TARNWICK_FIELD(InsightUnlock, confidence), TARNWICK_FIELD(InsightUnlock, novelty),
        TARNWICK_FIELD(InsightUnlock, unlockedAtMs), TARNWICK_FIELD(InsightUnlock, cooldownUntilMs),
        TARNWICK_FIELD(InsightUnlock, lastEvaluatedMs), TARNWICK_FIELD(InsightUnlock, lastShownAtMs),
        TARNWICK_FIELD(InsightUnlock, timesShown), TARNWICK_FIELD(InsightUnlock, copyVariantSeed),
        TARNWICK_FIELD(InsightUnlock, evidenceJSON), TARNWICK_FIELD(InsightUnlock, definitionVersion));
};

template <>
struct RecordTable<InsightCardMaterialized> {
    static constexpr std::string_view name = "insight_cards_materialized";
    static constexpr bool assignsRowId = true;
    static constexpr std::array<std::string_view, 1> primaryKey{"id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(InsightCardMaterialized, id), TARNWICK_FIELD(InsightCardMaterialized, cardId),
        TARNWICK_FIELD(InsightCardMaterialized, inputSourceId), TARNWICK_FIELD(InsightCardMaterialized, rank),
        TARNWICK_FIELD(InsightCardMaterialized, insightUnlockId), TARNWICK_FIELD(InsightCardMaterialized, icon),
        TARNWICK_FIELD(InsightCardMaterialized, title), TARNWICK_FIELD(InsightCardMaterialized, headline),
        TARNWICK_FIELD(InsightCardMaterialized, subline), TARNWICK_FIELD(InsightCardMaterialized, message),
        TARNWICK_FIELD(InsightCardMaterialized, evidenceJSON), TARNWICK_FIELD(InsightCardMaterialized, generatedAtMs),
        TARNWICK_FIELD(InsightCardMaterialized, validUntilMs), TARNWICK_FIELD(InsightCardMaterialized, version));
};

// Stores an evaluation: a new row, or every other column of the row with the
// same (insight_id, target_key, input_source_id), which keeps its id.
inline void upsertInsightUnlock(Connection& db, const InsightUnlock& unlock) {
    upsertRecord(db, unlock, {"insight_id", "target_key", "input_source_id"});
}

// Replaces the top-row cards of `inputSourceId` with `cards`.
inline void replaceInsightCards(Connection& db, const std::string& inputSourceId,
                                const std::vector<InsightCardMaterialized>& cards) {
    db.run("DELETE FROM insight_cards_materialized WHERE input_source_id = ?1", inputSourceId);
    for (const auto& card : cards) upsertRecord(db, card, {"card_id", "input_source_id"});
}

// Marks the unlock rows `ids` as shown at `shownAtMs`: one more showing and
// the new time. With a cooldown of at least 1 ms, rows in `unlocked` also go
// to `cooldown` until `shownAtMs + cooldownMs`; other states keep theirs.
inline void markInsightUnlocksShown(Connection& db, const std::vector<std::int64_t>& ids, std::int64_t shownAtMs,
                                    std::optional<std::int64_t> cooldownMs) {
    if (ids.empty()) return;
    const bool cools = cooldownMs && *cooldownMs >= 1;
    auto statement = db.prepare(
        "UPDATE insight_unlocks SET times_shown = times_shown + 1, last_shown_at_ms = ?1, "
        "state = CASE WHEN ?2 AND state = 'unlocked' THEN 'cooldown' ELSE state END, "
        "cooldown_until_ms = CASE WHEN ?2 AND state = 'unlocked' THEN ?1 + ?3 ELSE cooldown_until_ms END "
        "WHERE id = ?4");
    for (auto id : ids) {
        statement.reset();
        statement.bindAll(shownAtMs, cools, cooldownMs.value_or(0), id);
        statement.run();
    }
}

}  // namespace tarnwick
