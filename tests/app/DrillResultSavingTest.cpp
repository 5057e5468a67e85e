#include <gtest/gtest.h>

#include <algorithm>

#include "app/DrillResultSaver.hpp"
#include "diagnostics/AppLog.hpp"
#include "drills/DrillResultSaving.hpp"
#include "models/DatabaseManager.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/WordEvent.hpp"
#include "models/queries/QueryConventions.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"

namespace tarnwick {
namespace {

constexpr const char* kSaveSource = "com.apple.keylayout.US";
using Reason = DrillQualityVerdict::Reason;

DrillDiagnosis saveDiagnosis(DrillType type, std::string target, double baseline = 90) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = type;
    diagnosis.exerciseFormat = defaultFormat(type);
    diagnosis.target = std::move(target);
    diagnosis.baselineAccuracy = baseline;
    return diagnosis;
}

DrillWordResult savedWord(std::string word, double accuracy) {
    DrillWordResult result;
    result.word = word;
    result.firstAttempt = word;
    result.accuracy = accuracy;
    result.intendedKeys = {"a", "/"};
    result.errorKeys = accuracy < 100 ? std::vector<std::string>{"x"} : std::vector<std::string>{};
    result.durationMs = 420;
    return result;
}

bool loggedEvent(std::string_view event) {
    const auto lines = AppLog::recentLines(200);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(event) != std::string::npos; });
}

TEST(DrillQualityVerdictTest, GradesRepsThenAccuracyThenLength) {
    struct Case {
        int completed, total;
        std::int64_t durationMs;
        double accuracy;
        std::optional<Reason> expected;
    };
    const Case cases[] = {
        {4, 10, 40000, 0.9, Reason::repsBelow50pct},
        {5, 10, 40000, 0.9, std::nullopt},
        {3, 3, 30000, 0.7, std::nullopt},
        {3, 3, 29999, 0.9, Reason::sessionTooShort},
        {3, 3, 40000, 0.699, Reason::accuracyBelow70pct},
        {0, 0, 0, 1.0, Reason::repsBelow50pct},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.completed << "/" << c.total << " " << c.durationMs << " " << c.accuracy);
        EXPECT_EQ(DrillQualityVerdict::evaluate(c.completed, c.total, c.durationMs, c.accuracy).belowFloor, c.expected);
    }
    EXPECT_EQ(DrillQualityVerdict{Reason::accuracyBelow70pct}.storedVerdict(), "below_floor");
    EXPECT_EQ(DrillQualityVerdict{Reason::accuracyBelow70pct}.storedReason(), "accuracyBelow70pct");
    EXPECT_EQ(DrillQualityVerdict{}.storedVerdict(), "passed");
    EXPECT_EQ(DrillQualityVerdict{}.storedReason(), std::nullopt);
}

TEST(DrillQualityVerdictTest, MasteryTargetPairsByDrillType) {
    EXPECT_EQ(masteryTargetPairs(saveDiagnosis(DrillType::bigramFlow, "t\u2192h")),
              (std::vector<MasteryTargetPair>{{"th", "bigram"}}));
    EXPECT_EQ(masteryTargetPairs(saveDiagnosis(DrillType::keyFocus, "É")),
              (std::vector<MasteryTargetPair>{{"e", "key"}}));
    EXPECT_TRUE(masteryTargetPairs(saveDiagnosis(DrillType::trigramFlow, "th")).empty());
    EXPECT_TRUE(masteryTargetPairs(saveDiagnosis(DrillType::wordReplay, "the")).empty());
}

TEST(DrillQualityVerdictTest, WordReplayMasteryFromPaceAndAccuracy) {
    DrillResult result;
    result.wpm = 60;  // 200 ms a character
    result.accuracy = 80;
    result.wordAccuracies = std::map<std::string, double>{{"hello", 100.0}, {"world", 50.0}};
    const auto outcomes = [&](std::string targets, std::optional<std::string> stored) {
        return wordReplayOutcomes(result, saveDiagnosis(DrillType::wordReplay, std::move(targets)), stored);
    };
    const auto usual = outcomes("Hello,world,other", std::string("200"));
    ASSERT_EQ(usual.size(), 3u);
    EXPECT_EQ(usual[0].word, "hello");
    EXPECT_NEAR(usual[0].inDrillMastery, 100, 1e-9);
    EXPECT_NEAR(usual[1].inDrillMastery, 78.5, 1e-9);
    EXPECT_NEAR(usual[2].inDrillMastery, (0.57 + 0.43 * 0.8) * 100, 1e-9) << "unknown word: the drill's accuracy";
    for (const auto& stored : {std::optional<std::string>("fast"), std::optional<std::string>()}) {
        EXPECT_NEAR(outcomes("world", stored)[0].inDrillMastery, 78.5, 1e-9);
    }
    EXPECT_NEAR(outcomes("world", std::string("0"))[0].inDrillMastery, (0.285 + 0.43 * 0.5) * 100, 1e-9);
}

class DrillResultSavingTest : public ::testing::Test {
protected:
    DrillResultSavingTest() {
        MainThreadExecutor::install(&fixture.mainThread);
        auto deps = fixture.dependencies();
        AppMigrations::install(deps, test::smallWordSet());
        database = DatabaseManager::create(deps);
        database->openDatabase(true);
    }
    ~DrillResultSavingTest() override {
        database->shutdown();
        MainThreadExecutor::install(nullptr);
    }
    template <typename F>
    auto read(F&& operation) {
        return database->requireReader()->read(std::forward<F>(operation));
    }
    std::int64_t count(const std::string& sql) {
        return read([&](Connection& db) { return *db.fetchOne<std::int64_t>(sql); });
    }

    test::ManagerFixture fixture;
    std::shared_ptr<DatabaseManager> database;
};

TEST_F(DrillResultSavingTest, SavesSessionWordEventsAndRunsTheReviewHook) {
    DrillResult result;
    result.accuracy = 85;
    result.wpm = 42;
    result.timeSeconds = 40.0009;
    result.totalWordCount = 2;
    const std::vector<DrillWordResult> words{savedWord("ab", 100), savedWord("a/", 99.9), savedWord("ab", 100)};
    std::vector<std::pair<MasteryTargetPair, std::int64_t>> steps;
    DrillSaveFollowUps followUps;
    followUps.advanceReview = [&](Connection&, const MasteryTargetPair& pair, const std::string& source,
                                  const DrillQualityVerdict& verdict, std::int64_t sessionId, std::int64_t at) {
        EXPECT_EQ(source, kSaveSource);
        EXPECT_TRUE(verdict.passed());
        EXPECT_EQ(at, 1'700'000'000'123);
        steps.emplace_back(pair, sessionId);
    };
    const auto outcome = saveDrillResult(result, saveDiagnosis(DrillType::keyFocus, "e"), words, kSaveSource, *database,
                                         followUps, 1'700'000'000'123);
    ASSERT_TRUE(outcome.sessionId);
    EXPECT_TRUE(outcome.verdict.passed()) << "three words of a text of two count as all of them";

    const auto sessions = read([](Connection& db) { return fetchAllRecords<DrillSession>(db); });
    ASSERT_EQ(sessions.size(), 1u);
    const auto& session = sessions[0];
    EXPECT_EQ(session.id, outcome.sessionId);
    EXPECT_EQ(session.timestamp, 1'700'000'000'123);
    EXPECT_EQ(session.drillType, "keyFocus");
    EXPECT_EQ(session.drillFormat, "classic");
    EXPECT_EQ(session.targetKind, "key");
    EXPECT_EQ(session.durationMs, 40000);
    EXPECT_EQ(session.totalWords, 3);
    EXPECT_EQ(session.correctWords, 2);
    EXPECT_DOUBLE_EQ(session.improvementPct, -5);
    EXPECT_EQ(session.qualityVerdict, "passed");
    EXPECT_EQ(session.qualityReason, std::nullopt);
    EXPECT_EQ(session.completionReason, "textExhausted");

    const auto events = read([](Connection& db) { return fetchAllRecords<WordEvent>(db); });
    ASSERT_EQ(events.size(), 3u);
    for (const auto& event : events) {
        EXPECT_EQ(event.appBundleId, "com.tarnwick.drill");
        EXPECT_EQ(event.eventSource, "drill");
        EXPECT_EQ(event.timestamp, 1'700'000'000'123);
        EXPECT_EQ(event.inputSourceId, kSaveSource);
    }
    EXPECT_FALSE(events[0].wasCorrected);
    EXPECT_TRUE(events[1].wasCorrected);
    EXPECT_EQ(events[1].intendedKeys, R"(["a","/"])");
    EXPECT_EQ(events[1].errorKeys, R"(["x"])");
    EXPECT_EQ(events[1].durationMs, 420);
    EXPECT_EQ(count("SELECT COUNT(*) FROM word_events WHERE " + query_conventions::passiveWordEventPredicate()), 0)
        << "drill words are never passive typing";

    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].first, (MasteryTargetPair{"e", "key"}));
    EXPECT_EQ(steps[0].second, *outcome.sessionId);
}

TEST_F(DrillResultSavingTest, BelowFloorAndDrillsWithoutWordEvents) {
    DrillResult result;
    result.accuracy = 69.9;
    result.timeSeconds = 45;
    result.completionReason = DrillCompletionReason::manualExit;
    const auto outcome = saveDrillResult(result, saveDiagnosis(DrillType::codeDrill, "code"), {savedWord("ab", 100)}, kSaveSource,
                                         *database);
    ASSERT_TRUE(outcome.sessionId);
    EXPECT_EQ(count("SELECT COUNT(*) FROM word_events"), 0);
    const auto session = read([](Connection& db) { return fetchAllRecords<DrillSession>(db); }).at(0);
    EXPECT_EQ(session.qualityVerdict, "below_floor");
    EXPECT_EQ(session.qualityReason, "accuracyBelow70pct");
    EXPECT_EQ(session.completionReason, "manualExit");
}

TEST_F(DrillResultSavingTest, WithTheDatabaseShutDownBothWritesLogTheirFailureAndNoHookRuns) {
    database->shutdown();
    bool hook = false;
    DrillSaveFollowUps followUps;
    followUps.advanceReview = [&](Connection&, const MasteryTargetPair&, const std::string&,
                                  const DrillQualityVerdict&, std::int64_t, std::int64_t) { hook = true; };
    DrillResult result;
    result.timeSeconds = 40;
    result.accuracy = 100;
    const auto outcome =
        saveDrillResult(result, saveDiagnosis(DrillType::keyFocus, "e"), {savedWord("ab", 100)}, kSaveSource, *database, followUps);
    EXPECT_FALSE(outcome.sessionId);
    EXPECT_FALSE(outcome.hookRan);
    EXPECT_FALSE(hook);
    EXPECT_TRUE(loggedEvent("dashboard.training.drill_engine.failed_to_save_drill_with_baselines"));
    EXPECT_TRUE(loggedEvent("dashboard.training.drill_engine.drillwriteback_failed"));
}

TEST_F(DrillResultSavingTest, TheSaverAnswersOnTheMainThreadAfterTheRows) {
    DrillResultSaver saver(database);
    DrillResult result;
    result.timeSeconds = 31;
    result.accuracy = 100;
    result.wordResults = {savedWord("ab", 100)};
    bool done = false;
    saver.save(result, saveDiagnosis(DrillType::keyFocus, "e"), kSaveSource, [&] { done = true; }).wait();
    EXPECT_FALSE(done) << "not before the main thread runs";
    fixture.mainThread.drain();
    EXPECT_TRUE(done);
    EXPECT_EQ(count("SELECT COUNT(*) FROM drill_sessions"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM word_events WHERE app_bundle_id = 'com.tarnwick.drill'"), 1);
}

}  // namespace
}  // namespace tarnwick
