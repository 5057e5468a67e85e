#include "insight_cards/InsightCardMaterializer.hpp"

#include <algorithm>
#include <map>

#include "diagnostics/PerformanceTelemetry.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/InsightStateQueries.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {

std::int64_t insightMillisecondsOf(std::chrono::system_clock::time_point time) {
    const auto sinceEpoch = time.time_since_epoch();
    // duration_cast truncates toward zero.
    return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
}

InsightCardMaterializer::InsightCardMaterializer(std::shared_ptr<DatabaseManager> db,
                                                 InsightDefinitionProvider definitionProvider)
    : db_(std::move(db)), definitionProvider_(std::move(definitionProvider)) {}

std::vector<InsightCardMaterialized> InsightCardMaterializer::materialize(
    const std::string& inputSourceId, const std::vector<RankedInsightUnlock>& ranked, const std::string& daySeed,
    std::chrono::system_clock::time_point now, int limit, std::int64_t validityMs) const {
    const double start = MonotonicClock::nowSeconds();
    std::map<std::string, InsightDefinition> definitions;
    for (auto& d : definitionProvider_()) definitions.emplace(d.id, std::move(d));
    const std::int64_t nowMs = insightMillisecondsOf(now);
    const std::size_t count = std::min(ranked.size(), static_cast<std::size_t>(std::max(limit, 0)));

    const auto stored = db_->scheduledRead(
        "insight_card_materializer.materialize",
        [&](Connection& c) {
            return insight_state_queries::fetchInsightUnlocks(c, inputSourceId, std::nullopt, std::nullopt);
        },
        DatabaseQueryIntent::background);
    std::map<std::string, const InsightUnlock*> storedByKey;
    for (const auto& row : stored) storedByKey[row.insightId + "::" + row.targetKey] = &row;

    std::vector<InsightCardMaterialized> cards;
    std::map<std::int64_t, std::vector<std::int64_t>> shownByCooldown;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& c = ranked[i].candidate;
        const auto definition = definitions.find(c.insightId);
        if (definition == definitions.end() || !definition->second.render) continue;
        const auto payload = definition->second.render(c, daySeed + "|" + c.insightId + "|" + c.targetKey);
        const auto unlock = storedByKey.find(c.unlockKey());
        std::optional<std::int64_t> unlockId;
        if (unlock != storedByKey.end() && unlock->second->id) {
            unlockId = unlock->second->id;
            shownByCooldown[c.cooldownPolicy.milliseconds()].push_back(*unlockId);
        }
        InsightCardMaterialized card;
        card.cardId = payload.cardId;
        card.inputSourceId = inputSourceId;
        card.rank = static_cast<std::int64_t>(i) + 1;
        card.insightUnlockId = unlockId;
        card.icon = payload.icon;
        card.title = payload.title;
        card.headline = payload.headline;
        card.subline = payload.subline;
        card.message = payload.message;
        card.evidenceJSON = payload.evidenceJSON;
        card.generatedAtMs = nowMs;
        card.validUntilMs = nowMs + std::max<std::int64_t>(validityMs, 0);
        card.version = payload.version;
        cards.push_back(std::move(card));
    }

    insight_state_queries::replaceMaterializedInsightCards(*db_, inputSourceId, cards);
    for (const auto& [cooldownMs, ids] : shownByCooldown) {
        db_->withCountedPool([&](DatabasePool& pool) {
            pool.write([&](Connection& writer) {
                insight_state_queries::markInsightUnlocksShown(writer, ids, nowMs, cooldownMs);
            });
        });
    }
    PerformanceTelemetry::recordSample("insight_materialize.total_ms", (MonotonicClock::nowSeconds() - start) * 1000);
    PerformanceTelemetry::setGauge("insight_materialize.count", static_cast<double>(cards.size()));
    return cards;
}

}  // namespace tarnwick
