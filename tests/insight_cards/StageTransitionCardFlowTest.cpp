#include <gtest/gtest.h>

#include "app/InsightCardServices.hpp"
#include "insight_cards/InsightUnlockScheduler.hpp"
#include "insight_cards/StageTransitionInsightDefinitions.hpp"
#include "models/queries/InsightStateQueries.hpp"
#include "stages/StageClassificationPipeline.hpp"
#include "tests/support/StageTestSupport.hpp"

namespace tarnwick {
namespace {

TEST(StageTransitionCardFlow, CardIsStoredAtOnceAndItsMarkersOutliveTheNextEvaluation) {
    test::StageDatabase db;
    // The pipeline reads the real clock itself: the history ends at it.
    const auto sessions = db.addTypingHistory(currentTimeMs(), 10, 72);  // 70, provisional
    Classification previous;
    previous.stage = Stage::consistent70;
    previous.state = ClassificationState::confirmed;
    db.store.setClassification(previous);

    InsightCardServices services(db.manager, db.fixture.preferences);
    StageClassificationPipeline::Dependencies deps;
    deps.databaseManager = db.manager;
    deps.stageStore = &db.store;
    deps.currentLayoutID = [] { return std::string("us"); };
    deps.renderTransitionCards = [&services](DatabaseManager& database, const std::string& source, std::int64_t nowMs) {
        services.renderTransitionCards(database, source, nowMs);
    };
    auto pipeline = StageClassificationPipeline::create(std::move(deps));
    FocusSession session;
    session.id = sessions.back();
    pipeline->processClosedSession(session);

    const auto cards = db.read(
        [](Connection& c) { return insight_state_queries::fetchMaterializedInsightCards(c, "us", std::nullopt, 3); });
    const auto stageCard = std::find_if(cards.begin(), cards.end(), [](const InsightCardMaterialized& card) {
        return card.cardId == "insight.stage_transition.pending_demotion";
    });
    ASSERT_NE(stageCard, cards.end());
    EXPECT_EQ(stageCard->headline, "stage.transition.pendingDemotion.headline");
    EXPECT_EQ(displayedInsightCard(*stageCard).headline, "Stage 70 at risk.");

    services.scheduler().evaluateIfDue("us", InsightUnlockScheduler::TriggerReason::manual, true);
    const auto markers = db.read([](Connection& c) {
        return *c.fetchOne<std::int64_t>(
            "SELECT COUNT(*) FROM insight_pb_metrics WHERE metric_key LIKE 'stage.transition.%' AND input_source_id = 'us'");
    });
    EXPECT_EQ(markers, 3);
    const auto state = db.read([](Connection& c) { return insight_state_queries::fetchInsightEvalState(c, "us"); });
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->lastError) << *state->lastError;
    // The scheduler's catalogue has no stage cards: their rows retire.
    const auto stageRows = db.read([](Connection& c) {
        return c.fetchColumn<std::string>(
            "SELECT state FROM insight_unlocks WHERE insight_id LIKE 'insight.stage_transition.%' AND input_source_id = 'us'");
    });
    ASSERT_FALSE(stageRows.empty());
    for (const auto& rowState : stageRows) EXPECT_EQ(rowState, "retired");
}

}  // namespace
}  // namespace tarnwick
