#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "tests/support/RepairTestSupport.hpp"
#include "diagnostics/CaughtError.hpp"
#include "learner/MasteryEngine.hpp"
#include "learner/MasteryRecomputeScheduler.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "tests/support/LogRingMark.hpp"

namespace tarnwick {
namespace {

// 2025-06-15 15:06:40 UTC; the fixture's local time zone is UTC.
constexpr std::int64_t kNow = 1'750'000'000'000;
constexpr const char* kSource = "us";

LetterTransition transition(const std::string& from, const std::string& to, std::int64_t total, double errorRate,
                            std::int64_t flights, double meanFlight) {
    LetterTransition row;
    row.fromChar = from;
    row.toChar = to;
    row.inputSourceId = kSource;
    row.totalCount = total;
    row.errorCount = static_cast<std::int64_t>(errorRate * static_cast<double>(total));
    row.errorRate = errorRate;
    row.flightCount = flights;
    row.sumFlightMs = meanFlight * static_cast<double>(flights);
    row.sumSquaredFlightMs = meanFlight * meanFlight * static_cast<double>(flights);
    return row;
}

LetterTransitionDaily transitionDay(const std::string& date, const std::string& from, const std::string& to,
                                    std::int64_t flights, double meanFlight) {
    LetterTransitionDaily row;
    row.date = date;
    row.fromChar = from;
    row.toChar = to;
    row.inputSourceId = kSource;
    row.totalCount = flights;
    row.flightCount = flights;
    row.sumFlightMs = meanFlight * static_cast<double>(flights);
    row.sumSquaredFlightMs = meanFlight * meanFlight * static_cast<double>(flights);
    return row;
}

KeyStat keyRow(const std::string& key, std::int64_t keycode, std::int64_t modifierFlags, std::int64_t presses,
               std::int64_t correct, std::int64_t flights, double meanFlight) {
    KeyStat row;
    row.keyChar = key;
    row.keycode = keycode;
    row.inputSourceId = kSource;
    row.modifierFlags = modifierFlags;
    row.totalPresses = presses;
    row.correctPresses = correct;
    row.flightCount = flights;
    row.sumFlightMs = meanFlight * static_cast<double>(flights);
    row.sumSquaredFlightMs = meanFlight * meanFlight * static_cast<double>(flights);
    return row;
}

class MasteryEngineTest : public ::testing::Test {
protected:
    template <typename R>
    void save(R row) {
        database.write([&](Connection& db) { saveRecord(db, row); });
    }
    void execute(const std::string& sql) {
        database.write([&](Connection& db) { db.execute(sql); });
    }
    void setSetting(const std::string& key, const std::optional<std::string>& value) {
        database.write([&](Connection& db) {
            if (value) {
                saveSettingValue(db, key, *value);
            } else {
                db.run("DELETE FROM settings WHERE key = ?", key);
            }
        });
    }
    std::optional<std::string> setting(const std::string& key) {
        return database.read([&](Connection& db) { return Setting::fetchValue(db, key); });
    }
    std::optional<double> real(const std::string& sql) {
        return database.read([&](Connection& db) { return db.fetchOne<std::optional<double>>(sql).value_or(std::nullopt); });
    }
    std::int64_t count(const std::string& sql) {
        return database.read([&](Connection& db) { return db.fetchOne<std::int64_t>(sql).value_or(-1); });
    }

    test::RepairDatabase database;
    MasteryEngine engine;
};

TEST_F(MasteryEngineTest, ThrottleRunsOncePerMinuteAndTreatsUnreadableStampsAsDue) {
    struct Case {
        std::optional<std::string> stored;
        bool force;
        bool runs;
    };
    const std::vector<Case> cases = {
        {std::to_string(kNow - 59'999), false, false},
        {std::to_string(kNow - 60'000), false, true},
        {std::to_string(kNow + 10'000), false, false},  // a stamp in the future skips
        {"+" + std::to_string(kNow - 60'000), false, true},
        {std::nullopt, false, true},
        {"", false, true},
        {"12abc", false, true},
        {"99999999999999999999", false, true},  // does not fit in 64 bits
        {"-9223372036854775808", false, true},  // the difference does not fit either
        {std::to_string(kNow - 1), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<absent>"));
        setSetting(MasteryEngine::kLastComputeKey, c.stored);
        EXPECT_EQ(engine.recomputeIfDue(*database.manager, c.force, kNow), c.runs);
        EXPECT_EQ(setting(MasteryEngine::kLastComputeKey), c.runs ? std::to_string(kNow) : c.stored);
    }
    // A stamp 10 s ahead skips until 60 s after it.
    setSetting(MasteryEngine::kLastComputeKey, std::to_string(kNow + 10'000));
    EXPECT_FALSE(engine.recomputeIfDue(*database.manager, false, kNow + 69'999));
    EXPECT_TRUE(engine.recomputeIfDue(*database.manager, false, kNow + 70'000));
}

TEST_F(MasteryEngineTest, ClosedDatabaseWritesNothing) {
    database.manager->shutdown();
    EXPECT_TRUE(engine.recomputeIfDue(*database.manager, true, kNow));
    // The unforced call cannot read its stamp.
    EXPECT_FALSE(engine.recomputeIfDue(*database.manager, false, kNow));
}

TEST_F(MasteryEngineTest, ScoresKeyPairsKeysAndWordsAndPrunesOldDailyRows) {
    save(transition("t", "h", 20, 0.1, 20, 200));
    auto sparse = transition("a", "h", 19, 0.0, 19, 100);
    sparse.masteryScore = 33;
    save(sparse);
    save(transitionDay("2025-06-14", "t", "h", 10, 150));  // new: no run before
    save(transitionDay("2025-06-01", "t", "h", 10, 50));   // outside the 7 days
    save(transitionDay("2025-05-16", "a", "h", 1, 100));   // 30 days back: kept
    save(transitionDay("2025-05-15", "a", "h", 1, 100));   // 31 days back: pruned
    // "q" typed plainly and with Shift: scored from the sums of both rows.
    save(keyRow("q", 12, 0, 10, 10, 10, 200));
    save(keyRow("q", 12, 1, 30, 15, 30, 200));
    save(keyRow("h", 35, 0, 40, 40, 10, 100));  // takes the mastery of "th"
    execute("INSERT INTO key_stats_daily (date, keycode, input_source_id, key_char, total_presses, correct_presses) "
            "VALUES ('2025-05-01', 12, 'us', 'q', 1, 1)");
    execute("INSERT INTO user_word_mastery (word, total_observations) VALUES ('the', 0)");
    execute("INSERT INTO user_word_mastery (word, total_observations, total_correct, graduated_at_ms) "
            "VALUES ('and', 5, 5, 7), ('old', 5, 5, 7)");
    execute("INSERT INTO user_word_mastery_daily (date, word, sum_duration_ms, sum_char_count, correct_count, "
            "total_count) VALUES ('2025-06-14', 'and', 600, 3, 0, 2), ('2025-05-15', 'old', 1, 1, 1, 1)");

    ASSERT_TRUE(engine.recomputeIfDue(*database.manager, false, kNow));

    // Smoothed from the new daily flights (10 at 150 ms) against the 200 ms default.
    EXPECT_NEAR(*real("SELECT ema_flight_ms FROM letter_transitions WHERE from_char = 't'"), 167.4339, 1e-3);
    EXPECT_NEAR(*real("SELECT mastery_score FROM letter_transitions WHERE from_char = 't'"), 75.6326, 1e-3);
    // Fast steady days score above 100 before clamping.
    EXPECT_EQ(*real("SELECT recent_mastery FROM letter_transitions WHERE from_char = 't'"), 100.0);
    EXPECT_EQ(*real("SELECT mastery_score FROM letter_transitions WHERE from_char = 'a'"), 33.0);
    EXPECT_EQ(count("SELECT last_mastery_compute FROM letter_transitions WHERE from_char = 't'"), kNow);

    // Both rows of "q" hold the score of their sums, not of the row read last (80.97).
    EXPECT_EQ(count("SELECT COUNT(*) FROM key_stats_v2 WHERE key_char = 'q' AND ABS(mastery_score - 88.1560) < 1e-3"),
              2);
    EXPECT_NEAR(*real("SELECT mastery_score FROM key_stats_v2 WHERE key_char = 'h'"), 75.6326, 1e-3);
    EXPECT_EQ(*real("SELECT recent_mastery FROM key_stats_v2 WHERE key_char = 'h'"), 100.0);
    EXPECT_EQ(*real("SELECT ema_flight_ms FROM key_stats_v2 WHERE key_char = 'h'"), 200.0);
    // 50 flights averaging 180 ms, barely pulled towards the old 200.
    EXPECT_NEAR(std::stod(*setting(MasteryEngine::kAverageFlightKey)), 180.1031, 1e-3);
    EXPECT_EQ(setting(MasteryEngine::kAverageWordCharFlightKey), "200");

    EXPECT_NEAR(*real("SELECT mastery_score FROM user_word_mastery WHERE word = 'the'"), 1.3516, 1e-3);
    EXPECT_EQ(*real("SELECT frequency_weight_norm FROM user_word_mastery WHERE word = 'the'"), 0.0);
    // A weak recent day ends the graduation; without days in the week it stays.
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_word_mastery WHERE graduated_at_ms IS NULL AND word = 'and'"), 1);
    EXPECT_EQ(count("SELECT graduated_at_ms FROM user_word_mastery WHERE word = 'old'"), 7);

    EXPECT_EQ(count("SELECT COUNT(*) FROM letter_transitions_daily WHERE date < '2025-05-16'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM letter_transitions_daily"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_word_mastery_daily"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM key_stats_daily"), 1);
    EXPECT_EQ(setting(MasteryEngine::kLastComputeKey), std::to_string(kNow));
}

TEST_F(MasteryEngineTest, SecondRunSameDayFeedsNoDayTwiceAndSkipsUnchangedWords) {
    save(transition("t", "h", 20, 0.0, 20, 200));
    save(transitionDay("2025-06-15", "t", "h", 10, 100));
    execute("INSERT INTO user_word_mastery (word, total_observations, total_correct, ema_char_flight_ms) "
            "VALUES ('the', 30, 30, 150)");
    ASSERT_TRUE(engine.recomputeIfDue(*database.manager, true, kNow));
    const auto first = *real("SELECT ema_flight_ms FROM letter_transitions");
    EXPECT_LT(first, 200.0);

    ASSERT_TRUE(engine.recomputeIfDue(*database.manager, false, kNow + 60'000));
    // Today's row was fed in by the run of today already.
    EXPECT_EQ(*real("SELECT ema_flight_ms FROM letter_transitions"), first);
    EXPECT_EQ(count("SELECT last_mastery_compute FROM letter_transitions"), kNow + 60'000);
    EXPECT_EQ(count("SELECT last_mastery_compute_ms FROM user_word_mastery"), kNow);
}

// A pair that reaches 20 observations after the day's first run has no new
// day to smooth from: its speed is its own measured flights, not the 200 ms
// placeholder, so a key typed without a slip at the user's pace keeps a
// mastery near its own instead of dropping below the weak line.
TEST_F(MasteryEngineTest, APairScoredForTheFirstTimeStartsFromItsOwnFlights) {
    setSetting(MasteryEngine::kLastComputeKey, std::to_string(kNow - 60'000));  // earlier today
    setSetting(MasteryEngine::kAverageFlightKey, "90");
    auto pair = transition("h", "e", 20, 0.0, 20, 90);
    pair.sumSquaredFlightMs = 20 * (90.0 * 90.0 + 18.0 * 18.0);  // flights varying by a fifth
    save(pair);
    save(transitionDay("2025-06-15", "h", "e", 20, 90));
    save(keyRow("e", 14, 0, 228, 228, 228, 90));
    // A pair smoothed before keeps its smoothed flight on such a run.
    auto smoothed = transition("t", "e", 20, 0.0, 20, 90);
    smoothed.emaFlightMs = 120;
    save(smoothed);

    ASSERT_TRUE(engine.recomputeIfDue(*database.manager, false, kNow));

    EXPECT_EQ(*real("SELECT ema_flight_ms FROM letter_transitions WHERE from_char = 'h'"), 90.0);
    EXPECT_EQ(*real("SELECT ema_flight_ms FROM letter_transitions WHERE from_char = 't'"), 120.0);
    const double expected = MasteryEngine::confidenceFactor(20) *
                            (MasteryEngine::consistencyTerm(20, 20 * 90.0, *pair.sumSquaredFlightMs) + 0.3 + 0.4) *
                            100;
    EXPECT_NEAR(*real("SELECT mastery_score FROM letter_transitions WHERE from_char = 'h'"), expected, 1e-9);
    EXPECT_GE(*real("SELECT mastery_score FROM key_stats_v2 WHERE key_char = 'e'"), 65.0);
}

TEST_F(MasteryEngineTest, FailingStepRollsTheWholeRunBack) {
    save(transition("t", "h", 20, 0.0, 20, 200));
    save(keyRow("q", 12, 0, 10, 10, 10, 120));
    execute("INSERT INTO user_word_mastery (word, total_observations) VALUES ('the', 3)");
    execute("INSERT INTO user_word_mastery_daily (date, word, sum_duration_ms, sum_char_count, total_count) "
            "VALUES ('2025-06-14', 'the', 300, 3, 1)");
    setSetting(MasteryEngine::kAverageFlightKey, "300");
    // The run's time stamp comes after every mastery step, the averages and the pruning.
    execute("INSERT INTO user_word_mastery_daily (date, word, total_count) VALUES ('2025-01-01', 'the', 1)");
    execute("CREATE TRIGGER refuse_stamp BEFORE INSERT ON settings WHEN NEW.key = 'last_mastery_compute_ms' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");

    EXPECT_FALSE(engine.recomputeIfDue(*database.manager, false, kNow));
    EXPECT_EQ(setting(MasteryEngine::kLastComputeKey), std::nullopt);
    EXPECT_EQ(setting(MasteryEngine::kAverageFlightKey), "300");
    EXPECT_EQ(setting(MasteryEngine::kAverageWordCharFlightKey), std::nullopt);
    EXPECT_EQ(real("SELECT mastery_score FROM letter_transitions"), std::nullopt);
    EXPECT_EQ(real("SELECT mastery_score FROM key_stats_v2"), std::nullopt);
    EXPECT_EQ(real("SELECT mastery_score FROM user_word_mastery"), std::nullopt);

    // The next unforced call tries again at once.
    execute("DROP TRIGGER refuse_stamp");
    EXPECT_TRUE(engine.recomputeIfDue(*database.manager, false, kNow + 1));
    EXPECT_NE(real("SELECT mastery_score FROM key_stats_v2"), std::nullopt);
}

// Years of unpruned daily rows go in short writes before the run, many of
// them; the days the run keeps stay.
TEST_F(MasteryEngineTest, ALongBacklogOfOldDailyRowsIsPrunedAcrossManyWrites) {
    class CommitCounter final : public TransactionObserver {
    public:
        void databaseDidCommit(const TableSet&) override { ++commits; }
        void databaseWillStopObservations() override {}
        std::atomic<int> commits{0};
    };
    save(transition("t", "h", 20, 0.1, 20, 200));
    execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 5999)\n"
            "INSERT INTO letter_transitions_daily (date, from_char, to_char, input_source_id, total_count)\n"
            "SELECT date('2022-01-01', '+' || (i % 900) || ' days'), 'a', 'x', 'us-' || i, 1 FROM n");
    execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999)\n"
            "INSERT INTO user_word_mastery_daily (date, word, total_count)\n"
            "SELECT date('2022-01-01', '+' || (i % 900) || ' days'), 'w' || i, 1 FROM n");
    save(transitionDay("2025-05-16", "a", "h", 1, 100));  // 30 days back: kept
    execute("INSERT INTO user_word_mastery_daily (date, word, total_count) VALUES ('2025-06-14', 'and', 1)");

    const auto observer = std::make_shared<CommitCounter>();
    database.manager->requireWriter()->addTransactionObserver(observer);
    ASSERT_TRUE(engine.recomputeIfDue(*database.manager, true, kNow));

    EXPECT_EQ(count("SELECT COUNT(*) FROM letter_transitions_daily"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_word_mastery_daily"), 1);
    EXPECT_GE(observer->commits.load(), 4);  // at least three steps of 2,000 rows, then the run
}

TEST_F(MasteryEngineTest, RolloverEvidenceFarAlongTheHistoryIsCounted) {
    constexpr const char* kUS = "com.apple.keylayout.US";  // a source the classifier has a layout for
    auto pair = transition("t", "h", 200, 0.025, 200, 80);  // fast, two hands, five errors
    pair.inputSourceId = kUS;
    save(pair);
    database.write([&](Connection& db) {
        test::RepairWord word;
        word.inputSourceId = kUS;
        word.errorTypes = R"(["transposition"])";
        for (int i = 0; i < 3; ++i) test::insertRepairWord(db, word);
        db.execute("UPDATE word_events SET error_positions = '[0]'");
        // Far past the first id ranges the evidence is read in.
        db.execute("UPDATE word_events SET id = id + 100000");
    });
    EXPECT_TRUE(engine.recomputeIfDue(*database.manager, true, kNow));
    EXPECT_EQ(count("SELECT COUNT(*) FROM letter_transitions WHERE pathology_class = 'rollover'"), 1);
}

TEST_F(MasteryEngineTest, DataQualityFailureStillCountsAsSuccess) {
    int calls = 0;
    const MasteryEngine withRules([&calls](DatabaseManager&) {
        ++calls;
        throw std::runtime_error("rules failed");
    });
    EXPECT_TRUE(withRules.recomputeIfDue(*database.manager, true, kNow));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(setting(MasteryEngine::kLastComputeKey), std::to_string(kNow));
}

// The schedule runs the engine when typing moved on and its throttle allows,
// and announces every run on the main thread; nothing runs for a history
// that did not change, however long ago the last run was.
TEST_F(MasteryEngineTest, ScheduleRunsWhenTypingMovedOnAndAnnouncesEachRun) {
    ManualMainThreadExecutor main;
    // The throttle's clock stands still: "59 s ago" stays 59 s however slow the machine.
    const std::int64_t now = currentTimeMs();
    MasteryRecomputeScheduler::Dependencies deps{database.manager, std::make_shared<const MasteryEngine>(), &main};
    deps.nowMs = [now] { return now; };
    MasteryRecomputeScheduler schedule(std::move(deps));
    int announced = 0;
    const auto connection = schedule.recomputed().connect([&] { ++announced; });
    const auto stampAgo = [&](std::int64_t ms) { setSetting(MasteryEngine::kLastComputeKey, std::to_string(now - ms)); };
    const auto eMastery = [&] { return real("SELECT mastery_score FROM key_stats_v2 WHERE key_char = 'e'"); };
    save(keyRow("e", 14, 0, 60, 40, 50, 180));

    struct Step {
        const char* what;
        std::int64_t lastRunAgoMs;
        int morePresses;  // typed before the tick
        bool runs;
    };
    const std::vector<Step> steps{
        {"typing since launch, run 59 s ago", 59'000, 0, false},
        {"typing since launch, run 61 s ago", 61'000, 0, true},
        {"nothing typed since", 3'600'000, 0, false},
        {"more presses, throttle due", 61'000, 5, true},
        {"more presses, run just now", 1'000, 5, false},
        {"the same presses, now due", 61'000, 0, true},
    };
    int runs = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        stampAgo(step.lastRunAgoMs);
        if (step.morePresses) execute("UPDATE key_stats_v2 SET total_presses = total_presses + " +
                                      std::to_string(step.morePresses) + " WHERE key_char = 'e'");
        const auto before = setting(MasteryEngine::kLastComputeKey);
        schedule.tick();
        runs += step.runs;
        EXPECT_EQ(setting(MasteryEngine::kLastComputeKey) != before, step.runs);
        main.drain();
        EXPECT_EQ(announced, runs);
    }
    ASSERT_TRUE(eMastery());
    EXPECT_GT(*eMastery(), 0);

    // Asked directly (a tab loading, a drill saved), only the throttle decides.
    stampAgo(61'000);
    EXPECT_TRUE(schedule.runIfDue());
    EXPECT_FALSE(schedule.runIfDue());
    schedule.requestIfDue();
    EXPECT_FALSE(schedule.runIfDue());  // queued behind the request: both have run
    main.drain();
    EXPECT_EQ(announced, runs + 1) << "a run that was not due announces nothing";
}

TEST_F(MasteryEngineTest, ScheduleTicksOnItsOwnThreadUntilStopped) {
    ManualMainThreadExecutor main;
    MasteryRecomputeScheduler schedule(
        {database.manager, std::make_shared<const MasteryEngine>(), &main, std::chrono::milliseconds(5)});
    int announced = 0;
    const auto connection = schedule.recomputed().connect([&] { ++announced; });
    save(keyRow("e", 14, 0, 60, 40, 50, 180));
    setSetting(MasteryEngine::kLastComputeKey, std::to_string(currentTimeMs() - 61'000));
    schedule.start();
    EXPECT_TRUE(main.drainUntil([&] { return announced == 1; }));
    schedule.stop();
    database.manager->shutdown();
    EXPECT_FALSE(schedule.runIfDue()) << "a closed database runs nothing";
}

// A tick that cannot read the typing waits for the next one. After a quit
// that is no failure and leaves no line; a read that fails otherwise leaves
// one, however many ticks it fails.
TEST_F(MasteryEngineTest, ATickThatCannotReadTheTypingTracesOnlyAFailure) {
    ManualMainThreadExecutor main;
    MasteryRecomputeScheduler schedule({database.manager, std::make_shared<const MasteryEngine>(), &main});
    const auto traces = [](const test::LogRingMark& mark) {
        const auto lines = mark.linesSince();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("label=mastery_recompute_scheduler.typing_fingerprint error_type=") != std::string::npos &&
                   line.find("error_domain=database") != std::string::npos;
        });
    };
    const test::LogRingMark quit;
    database.manager->shutdown();
    schedule.tick();
    EXPECT_EQ(traces(quit), 0);

    database.manager->openDatabase(false);
    execute("DROP TABLE key_stats_v2");
    const test::LogRingMark failing;
    for (int tick = 0; tick < 3; ++tick) schedule.tick();
    EXPECT_EQ(traces(failing), 1);
}

// A tab's load asks for a run right after the launch's: within the throttle
// it waits for no read of the typing (here one that fails, counted as a
// handled error); once due, the typing is read before the run.
TEST_F(MasteryEngineTest, ADirectRunWithinTheThrottleReadsNoTyping) {
    ManualMainThreadExecutor main;
    const std::int64_t now = currentTimeMs();
    MasteryRecomputeScheduler::Dependencies deps{database.manager, std::make_shared<const MasteryEngine>(), &main};
    deps.nowMs = [now] { return now; };
    MasteryRecomputeScheduler schedule(std::move(deps));
    execute("DROP TABLE key_stats_v2");
    setSetting(MasteryEngine::kLastComputeKey, std::to_string(now - 1'000));
    const auto before = handledErrorCount();
    EXPECT_FALSE(schedule.runIfDue());
    EXPECT_EQ(handledErrorCount(), before);

    setSetting(MasteryEngine::kLastComputeKey, std::to_string(now - 61'000));
    schedule.runIfDue();
    EXPECT_GT(handledErrorCount(), before);
}

}  // namespace
}  // namespace tarnwick
