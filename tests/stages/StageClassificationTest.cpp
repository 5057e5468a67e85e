#include <gtest/gtest.h>

#include "tests/support/StageTestSupport.hpp"
#include "models/records/InsightAggregateRecords.hpp"
#include "stages/StageClassificationPipeline.hpp"

namespace tarnwick {
namespace {

using test::kStageDay;
using test::kStageHour;
using test::kStageMinute;
using Event = StageClassificationPipeline::StageTransitionInsightEvent;

StageSignals strongSignals() {
    StageSignals g;
    g.burstWpmP90 = 72;
    g.netAccuracy = 0.99;
    g.rawAccuracy = 0.985;
    g.rhythmCV = 0.2;
    g.observedDays = 14;
    g.observedSessions = 12;
    g.craterMinWpm = 66;
    g.pairFlightCV = 0.3;
    g.medianInterWordGapMs = 300;
    g.inputFingerprint = "f";
    return g;
}

TEST(ClassifyStageTest, StageRegimeStateAndDialsFromSignals) {
    const auto t = RegimeSignalThresholds::current();
    struct Case {
        const char* name;
        std::function<void(StageSignals&)> change;
        std::optional<Stage> stage;
        TrainingRegime regime;
        ClassificationState state;
        std::function<void(const Classification&)> check;
    };
    const std::vector<Case> cases = {
        {"all met", [](StageSignals&) {}, Stage::consistent70, TrainingRegime::sportPolish,
         ClassificationState::confirmed,
         [](const Classification& c) {
             EXPECT_EQ(c.dials.crater, DialOutcome::met(66, 63));
             EXPECT_DOUBLE_EQ(c.confidence, 1.0);
         }},
        {"63.2 wpm", [](StageSignals& g) { g.burstWpmP90 = 63.2; }, Stage::consistent60,
         TrainingRegime::sportPolish, ClassificationState::confirmed,
         [](const Classification& c) {
             EXPECT_EQ(c.dials.averageWPM, DialOutcome::met(63.2, 60));
             EXPECT_DOUBLE_EQ(c.dials.crater.threshold, 54.0);
         }},
        {"below the floor", [](StageSignals& g) { g.burstWpmP90 = 38; }, std::nullopt, TrainingRegime::sportPolish,
         ClassificationState::provisional,
         [](const Classification& c) {
             EXPECT_EQ(c.dials.averageWPM, DialOutcome::missing("Flow WPM below floor (40)"));
             EXPECT_EQ(c.dials.crater, DialOutcome::missing("Flow WPM below floor (40)"));
             EXPECT_EQ(c.confidence, 0.0);
         }},
        {"raw accuracy short", [](StageSignals& g) { g.rawAccuracy = 0.96; }, Stage::consistent70,
         TrainingRegime::sportPolish, ClassificationState::provisional,
         [](const Classification& c) {
             EXPECT_EQ(c.dials.accuracy, DialOutcome::inProgress(0.96, 0.98, 0.96 / 0.98));
         }},
        {"uneven rhythm", [](StageSignals& g) { g.rhythmCV = 0.4; }, Stage::consistent70, TrainingRegime::motorPolish,
         ClassificationState::provisional,
         [](const Classification& c) { EXPECT_EQ(c.dials.rhythm, DialOutcome::inProgress(0.4, 0.3, 0.3 / 0.4)); }},
        {"spread pairs win", [](StageSignals& g) { g.rhythmCV = 0.4, g.pairFlightCV = 0.5; }, Stage::consistent70,
         TrainingRegime::motorConsolidation, ClassificationState::provisional, nullptr},
        {"slow word gaps", [](StageSignals& g) { g.rhythmCV = 0.25, g.medianInterWordGapMs = 420; },
         Stage::consistent70, TrainingRegime::outerLoopTraining, ClassificationState::confirmed, nullptr},
        {"gap at the cut-off", [](StageSignals& g) { g.medianInterWordGapMs = 350; }, Stage::consistent70,
         TrainingRegime::sportPolish, ClassificationState::confirmed, nullptr},
        {"crater and window short",
         [](StageSignals& g) { g.craterMinWpm = 31.5, g.observedDays = 7, g.observedSessions = 10; },
         Stage::consistent70, TrainingRegime::sportPolish, ClassificationState::provisional,
         [](const Classification& c) {
             EXPECT_EQ(c.dials.crater, DialOutcome::inProgress(31.5, 63, 0.5));
             EXPECT_DOUBLE_EQ(c.confidence, 0.5 * 0.5);
         }},
    };
    for (const auto& c : cases) {
        auto signals = strongSignals();
        c.change(signals);
        const auto result = classifyStage(signals, t, t.version);
        EXPECT_EQ(result.stage, c.stage) << c.name;
        EXPECT_EQ(result.regime, c.regime) << c.name;
        EXPECT_EQ(result.state, c.state) << c.name;
        EXPECT_EQ(result.classifierVersion, 4) << c.name;
        EXPECT_EQ(result.inputFingerprint, "f") << c.name;
        if (c.check) c.check(result);
    }
}

TEST(ClassifyStageTest, TransitionEvents) {
    auto make = [](std::optional<Stage> stage, ClassificationState state) {
        Classification c;
        c.stage = stage;
        c.state = state;
        return c;
    };
    const auto confirmed = ClassificationState::confirmed;
    const auto provisional = ClassificationState::provisional;
    struct Case {
        Classification previous, current;
        std::optional<Event> event;
    };
    const std::vector<Case> cases = {
        {make(Stage::consistent70, confirmed), make(Stage::consistent70, provisional), Event::pendingDemotion},
        {make(Stage::consistent70, confirmed), make(Stage::consistent65, confirmed), Event::demotionFired},
        {make(Stage::consistent70, provisional), make(Stage::consistent75, confirmed), Event::rePromotion},
        {make(Stage::consistent70, confirmed), make(Stage::consistent75, confirmed), std::nullopt},
        {make(Stage::consistent70, confirmed), make(std::nullopt, provisional), std::nullopt},
        {make(std::nullopt, provisional), make(Stage::consistent75, confirmed), std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(StageClassificationPipeline::transitionEvent(cases[i].previous, cases[i].current), cases[i].event)
            << i;
    }
}

TEST(StageSignalsTest, FingerprintIsFnvOfTheFormattedSignals) {
    StageSignals g;
    // Every field zero and both optionals absent.
    const std::string text = "0.0000|0.0000|0.0000|0.0000|0|0|0.0000|0.0000|0.0000|nil|nil";
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : text) hash = (hash ^ byte) * 0x100000001b3ULL;
    char expected[17];
    std::snprintf(expected, sizeof expected, "%llx", static_cast<unsigned long long>(hash));
    EXPECT_EQ(stageInputFingerprint(g), expected);
    g.latestInterWordPauseRatio = 0.0;  // "0.0000" in place of nil
    EXPECT_NE(stageInputFingerprint(g), expected);
}

class StageSignalsDatabaseTest : public ::testing::Test {
protected:
    std::optional<StageSignals> signalsAt(std::int64_t asOf) {
        return db.read(
            [&](Connection& c) { return computeStageSignals(c, RegimeSignalThresholds::current(), asOf); });
    }
    test::StageDatabase db;
    const std::int64_t asOf = 1'750'000'000'000;
};

TEST_F(StageSignalsDatabaseTest, NeedsTenQualifyingSessionsAndFiveBursts) {
    db.addTypingHistory(asOf, 9);
    db.addSession(asOf - 2 * kStageHour, 59'999);             // too short
    db.addSession(asOf - 3 * kStageHour, 10 * kStageMinute, 9);  // too few words
    db.addSession(asOf - 15 * kStageDay);                       // before the window
    EXPECT_FALSE(signalsAt(asOf));
    db.addSession(asOf - 4 * kStageHour, 60'000, 10);
    const auto signals = signalsAt(asOf);
    ASSERT_TRUE(signals);
    EXPECT_EQ(signals->observedSessions, 10);
}

TEST_F(StageSignalsDatabaseTest, TooFewLongBurstsGiveNoSignals) {
    for (int i = 1; i <= 10; ++i) db.addSession(asOf - i * kStageHour * 2);
    for (int i = 0; i < 4; ++i) db.addBurst(asOf - (i + 1) * kStageHour, 60);
    db.addBurst(asOf - 30 * kStageMinute, 60, 39);  // shorter than 40 characters
    EXPECT_FALSE(signalsAt(asOf));
}

TEST_F(StageSignalsDatabaseTest, PercentilesDefaultsAndAccuracy) {
    // Ten sessions, each with its own bursts: per-session P90 speeds 30..120.
    for (int i = 0; i < 10; ++i) {
        const std::int64_t start = asOf - (i + 1) * 3 * kStageHour;
        db.addSession(start, 10 * kStageMinute, 50, i < 5 ? std::optional<double>(98.0) : std::nullopt);
        db.addBurst(start + kStageMinute, 30.0 + 10 * i);
    }
    db.addBurst(asOf - 31 * kStageHour, 200);  // outside every session, inside the window
    const auto signals = signalsAt(asOf);
    ASSERT_TRUE(signals);
    // Eleven speeds 30..120 and 200: index trunc(0.9 × 10) = 9 of the sorted list.
    EXPECT_DOUBLE_EQ(signals->burstWpmP90, 120);
    EXPECT_DOUBLE_EQ(signals->craterMinWpm, 40);
    EXPECT_DOUBLE_EQ(signals->netAccuracy, 0.98);
    EXPECT_DOUBLE_EQ(signals->rawAccuracy, 0.0);  // no words
    EXPECT_DOUBLE_EQ(signals->medianInterWordGapMs, 500.0);
    EXPECT_DOUBLE_EQ(signals->rhythmCV, 1.0);      // no flights, no consistency scores
    EXPECT_DOUBLE_EQ(signals->pairFlightCV, 1.0);
    EXPECT_EQ(signals->observedDays, 2);
}

TEST_F(StageSignalsDatabaseTest, WordsAndFlightsFeedAccuracyGapsAndRhythm) {
    db.addTypingHistory(asOf, 10);
    for (int i = 0; i < 4; ++i) db.addPassiveWord(asOf - kStageHour + i * 400, i == 3);
    db.addPassiveWord(asOf - kStageHour + 10 * 400);  // gap of 2800 ms
    db.addFlights("t", "h", 100, 30);
    db.addFlights("h", "e", 300, 30);
    const auto signals = signalsAt(asOf);
    ASSERT_TRUE(signals);
    EXPECT_DOUBLE_EQ(signals->rawAccuracy, 4.0 / 5.0);
    EXPECT_DOUBLE_EQ(signals->medianInterWordGapMs, 400.0);  // 400, 400, 400, 2800
    EXPECT_NEAR(signals->rhythmCV, 30.0 / 200.0, 1e-9);      // pooled within-pair spread over the mean
    EXPECT_NEAR(signals->pairFlightCV, 100.0 / 200.0, 1e-9);
}

// The pipeline classifies the 14 days before the real clock, which it reads
// itself: each test lays its history out back from currentTimeMs().
class StagePipelineTest : public ::testing::Test {
protected:
    std::shared_ptr<StageClassificationPipeline> makePipeline(std::string layout = "us") {
        StageClassificationPipeline::Dependencies deps;
        deps.databaseManager = db.manager;
        deps.stageStore = &db.store;
        deps.currentLayoutID = [layout] { return layout; };
        deps.renderTransitionCards = [this](DatabaseManager& database, const std::string& source, std::int64_t) {
            markersAtRender = database.requireReader()->read([&](Connection& c) {
                return c.fetchColumn<std::string>(
                    "SELECT metric_key || '=' || value FROM insight_pb_metrics WHERE input_source_id = ? "
                    "ORDER BY metric_key",
                    source);
            });
        };
        return StageClassificationPipeline::create(std::move(deps));
    }
    std::int64_t markerCount() {
        return db.read([](Connection& c) { return *c.fetchOne<std::int64_t>("SELECT COUNT(*) FROM insight_pb_metrics"); });
    }

    test::StageDatabase db;
    std::vector<std::string> markersAtRender;
};

TEST_F(StagePipelineTest, RepeatedFingerprintKeepsShownAndStoredStageTogether) {
    const auto now = currentTimeMs();
    const auto sessions = db.addTypingHistory(now, 10, 72);
    auto pipeline = makePipeline();

    FocusSession session;
    session.id = sessions.back();
    pipeline->processClosedSession(session);
    ASSERT_EQ(db.snapshotCount(), 1);
    const auto first = db.currentSnapshotId();
    const auto shown = db.store.classification();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->stage, Stage::consistent70);

    pipeline->processClosedSession(session);  // the same session again: nothing
    EXPECT_EQ(db.snapshotCount(), 1);

    // Another classification moves current_stage away from the first row...
    db.write([](Connection& c) {
        StageSnapshot other;
        other.classifierVersion = 4;
        other.stage = 40;
        other.regime = "motorPolish";
        other.state = "provisional";
        other.inputFingerprint = "other";
        insertRecord(c, other);
        c.run("UPDATE current_stage SET snapshot_id = ?", *other.id);
    });
    // ...and a later session with the very same inputs points it back.
    session.id = sessions.back() + 1000;
    pipeline->processClosedSession(session);
    EXPECT_EQ(db.snapshotCount(), 2);
    EXPECT_EQ(db.currentSnapshotId(), first);
    EXPECT_NE(db.store.classification()->computedAt, shown->computedAt);

    // What a restart reloads is what was shown.
    CurrentStageStore reloaded(db.fixture.mainThread);
    reloaded.hydrate(*db.manager);
    ASSERT_TRUE(reloaded.classification());
    EXPECT_EQ(reloaded.classification()->stage, db.store.classification()->stage);
    EXPECT_EQ(reloaded.classification()->regime, db.store.classification()->regime);
    EXPECT_EQ(reloaded.classification()->state, db.store.classification()->state);
    EXPECT_EQ(reloaded.classification()->inputFingerprint, db.store.classification()->inputFingerprint);
}

TEST_F(StagePipelineTest, TooLittleDataStoresNothingAndRetries) {
    const auto now = currentTimeMs();
    const auto sessions = db.addTypingHistory(now, 9, 72);
    auto pipeline = makePipeline();
    FocusSession session;
    session.id = sessions.back();
    pipeline->processClosedSession(session);
    EXPECT_EQ(db.snapshotCount(), 0);
    EXPECT_FALSE(pipeline->lastProcessedSessionId());
    EXPECT_FALSE(db.store.classification());
}

TEST_F(StagePipelineTest, PendingDemotionWritesMarkersThatOutliveTheCards) {
    const auto now = currentTimeMs();
    const auto sessions = db.addTypingHistory(now, 10, 72);  // 70, provisional: too few days
    Classification previous;
    previous.stage = Stage::consistent70;
    previous.state = ClassificationState::confirmed;
    db.store.setClassification(previous);

    auto pipeline = makePipeline();
    FocusSession session;
    session.id = sessions.back();
    pipeline->processClosedSession(session);

    ASSERT_EQ(markersAtRender.size(), 3u);
    EXPECT_EQ(markersAtRender[1], "stage.transition.pendingDemotion.fromStage=70.0");
    EXPECT_EQ(markersAtRender[2], "stage.transition.pendingDemotion.toStage=70.0");
    EXPECT_EQ(markerCount(), 3);  // until the next transition
}

TEST_F(StagePipelineTest, NoInputSourceMeansNoMarkers) {
    const auto now = currentTimeMs();
    const auto sessions = db.addTypingHistory(now, 10, 72);
    Classification previous;
    previous.stage = Stage::consistent70;
    previous.state = ClassificationState::confirmed;
    db.store.setClassification(previous);

    auto pipeline = makePipeline("");
    FocusSession session;
    session.id = sessions.back();
    pipeline->processClosedSession(session);
    EXPECT_EQ(db.snapshotCount(), 1);
    EXPECT_TRUE(markersAtRender.empty());
    EXPECT_EQ(db.store.classification()->state, ClassificationState::provisional);
}

TEST_F(StagePipelineTest, ObservationClassifiesTheLatestClosedSession) {
    const auto now = currentTimeMs();
    db.addTypingHistory(now - kStageHour, 10, 72);
    auto pipeline = makePipeline();
    pipeline->start();
    const auto latest = db.addSession(now - 30 * kStageMinute);
    ASSERT_TRUE(db.fixture.mainThread.drainUntil([&] { return pipeline->lastProcessedSessionId() == latest; },
                                                 std::chrono::seconds(20)));
    pipeline->stop();
    EXPECT_GE(db.snapshotCount(), 1);
}

}  // namespace
}  // namespace tarnwick
