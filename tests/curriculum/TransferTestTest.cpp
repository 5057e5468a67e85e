#include <gtest/gtest.h>

#include <cmath>

#include "curriculum/SpacedRepetitionScheduler.hpp"
#include "curriculum/TransferTest.hpp"
#include "learner/AdaptiveWindowResolver.hpp"
#include "models/records/BottleneckFocus.hpp"
#include "models/records/RecordMapping.hpp"
#include "models/records/SettingsRecords.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace {

using Kind = MasteryTarget::EntityType;
using Outcome = SpacedRepetitionScheduler::AdvanceOutcome;
using Reason = DrillQualityVerdict::Reason;

constexpr std::int64_t kTransferT0 = 1'700'000'000'000;
constexpr std::int64_t kTransferDay = 86'400'000;
const void* const kTransferManager = reinterpret_cast<const void*>(0x1);

class TransferTestFixture : public ::testing::Test {
protected:
    void SetUp() override { AdaptiveWindowResolver::clearCache(); }

    void sql(const std::string& statement) {
        db.write([&](Connection& c) { c.execute(statement); });
    }
    template <typename T = std::int64_t>
    std::optional<T> one(const std::string& query) {
        return db.read([&](Connection& c) { return c.fetchOne<std::optional<T>>(query).value_or(std::nullopt); });
    }
    std::string text(const std::string& query) { return one<std::string>(query).value_or("<none>"); }

    std::int64_t focus(const std::string& target, const std::string& type, const std::string& source = "us",
                       std::int64_t step = 0, std::int64_t size = 4, std::optional<double> baseline = std::nullopt,
                       std::optional<std::int64_t> testId = std::nullopt) {
        return db.write([&](Connection& c) {
            c.run("INSERT INTO bottleneck_focus (target, target_type, impact_tier, regime, flagged_at_ms, status, "
                  "input_source_id, arc_step, arc_size, baseline_ema_flight_ms, transfer_test_id) "
                  "VALUES (?, ?, 'high', 'motorConsolidation', 1, 'active', ?, ?, ?, ?, ?)",
                  target, type, source, step, size, baseline, testId);
            return *c.fetchOne<std::int64_t>("SELECT last_insert_rowid()");
        });
    }
    std::int64_t test(const std::string& target, const std::string& type, std::int64_t windowMs,
                      std::optional<double> pre = std::nullopt, std::optional<double> inDrill = std::nullopt,
                      std::int64_t preObs = 0, const std::string& status = "scheduled") {
        return db.write([&](Connection& c) {
            c.run("INSERT INTO transfer_tests (target, target_type, scheduled_at_ms, window_ms, pre_mastery, "
                  "in_drill_mastery, pre_observation_count, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                  target, type, kTransferT0, windowMs, pre, inDrill, preObs, status);
            return *c.fetchOne<std::int64_t>("SELECT last_insert_rowid()");
        });
    }
    void transition(const std::string& from, const std::string& to, std::int64_t total, std::optional<double> ema,
                    std::optional<double> sum = std::nullopt, std::optional<double> sumSquared = std::nullopt,
                    std::optional<std::int64_t> flights = std::nullopt, const std::string& source = "us") {
        db.write([&](Connection& c) {
            c.run("INSERT INTO letter_transitions (from_char, to_char, error_count, total_count, error_rate, "
                  "input_source_id, ema_flight_ms, sum_flight_ms, sum_squared_flight_ms, flight_count) "
                  "VALUES (?, ?, 0, ?, 0, ?, ?, ?, ?, ?)",
                  from, to, total, source, ema, sum, sumSquared, flights);
        });
    }
    // `count` passive words spread evenly over `spanMs`, the first `corrected` of them corrected.
    void typeWord(const std::string& word, int count, std::int64_t spanMs, int corrected = 0) {
        for (int i = 0; i < count; ++i) {
            const std::int64_t at = kTransferT0 + 1000 + (count > 1 ? spanMs * i / (count - 1) : 0);
            db.word({at, word, "com.example.editor", i < corrected});
        }
    }
    void mastery(const std::string& word, double recent, std::int64_t index = 0, std::int64_t passive = 12) {
        db.write([&](Connection& c) {
            c.run("INSERT INTO user_word_mastery (word, recent_mastery, spacing_interval_index, "
                  "passive_observation_count, graduated_at_ms, drill_attempt_count) VALUES (?, ?, ?, ?, 5, 2) "
                  "ON CONFLICT (word) DO UPDATE SET recent_mastery = excluded.recent_mastery, "
                  "spacing_interval_index = excluded.spacing_interval_index, "
                  "passive_observation_count = excluded.passive_observation_count, graduated_at_ms = 5, "
                  "drill_attempt_count = 2",
                  word, recent, index, passive);
        });
    }
    void resolveAll(std::int64_t now, std::optional<std::string> source = "us") {
        db.write([&](Connection& c) { TransferTest::resolveScheduled(now, c, source, kTransferManager); });
    }
    std::string status(std::int64_t testId) {
        return text("SELECT status FROM transfer_tests WHERE id = " + std::to_string(testId));
    }
    std::string focusStatus(std::int64_t focusId) {
        return text("SELECT status FROM bottleneck_focus WHERE id = " + std::to_string(focusId));
    }

    test::InsightDatabase db;
};

// --- review arcs

TEST_F(TransferTestFixture, ReviewArcStepsThroughItsIntervalsAndEndsInOneScheduledTest) {
    struct Case {
        std::int64_t step, size;
        Outcome::Kind kind;
        std::optional<std::int64_t> dueAfter;  // none: the arc ended
    };
    const Case cases[] = {
        {0, 4, Outcome::Kind::advanced, kTransferDay},           {1, 4, Outcome::Kind::advanced, 3 * kTransferDay},
        {2, 4, Outcome::Kind::advanced, 7 * kTransferDay},       {3, 4, Outcome::Kind::terminated, std::nullopt},
        {0, 0, Outcome::Kind::advanced, kTransferDay},           {0, -2, Outcome::Kind::advanced, kTransferDay},
        {0, 1, Outcome::Kind::terminated, std::nullopt}, {4, 6, Outcome::Kind::advanced, 14 * kTransferDay},
    };
    std::int64_t session = 100;
    for (const auto& c : cases) {
        sql("DELETE FROM bottleneck_focus");
        const auto id = focus("th", "bigram", "us", c.step, c.size);
        const auto outcome = db.write([&](Connection& w) {
            return SpacedRepetitionScheduler::advance("th", "bigram", "us", {}, ++session, kTransferT0, w);
        });
        const auto where = " FROM bottleneck_focus WHERE id = " + std::to_string(id);
        EXPECT_EQ(outcome.kind, c.kind) << c.step << "/" << c.size;
        EXPECT_EQ(one("SELECT arc_step" + where), c.step + 1);
        EXPECT_EQ(one("SELECT last_advanced_drill_session" + where), session);
        if (c.dueAfter) {
            EXPECT_EQ(outcome.newStep, c.step + 1);
            EXPECT_EQ(one("SELECT next_due_at_ms" + where), kTransferT0 + *c.dueAfter) << c.step << "/" << c.size;
        } else {
            EXPECT_EQ(one("SELECT next_due_at_ms" + where), std::nullopt);
            EXPECT_EQ(one("SELECT transfer_test_id" + where), outcome.transferTestId);
        }
    }
    // Both arc ends refreshed the one scheduled test of the target in place.
    EXPECT_EQ(one("SELECT COUNT(*) FROM transfer_tests"), 1);
    EXPECT_EQ(text("SELECT window_rationale || ' ' || window_ms || ' ' || drill_session_id || ' ' || "
                   "in_drill_mastery || ' ' || COALESCE(pre_mastery, 'null') FROM transfer_tests"),
              "m32-arc-terminal 604800000 107 0.0 null");
}

TEST_F(TransferTestFixture, ReviewArcCountsOnlyPracticeAndEachSessionOnce) {
    const auto older = focus("e", "key", "us", 2);
    const auto newer = focus("e", "key", "us", 2);
    focus("e", "key", "de", 0);
    const auto advance = [&](const DrillQualityVerdict& verdict, std::int64_t session,
                             const std::string& target = "e") {
        return db.write([&](Connection& w) {
            return SpacedRepetitionScheduler::advance(target, "key", "us", verdict, session, kTransferT0, w);
        });
    };
    const auto where = " FROM bottleneck_focus WHERE id = " + std::to_string(newer);

    EXPECT_EQ(advance({Reason::repsBelow50pct}, 7).kind, Outcome::Kind::noOpAbandonment);
    EXPECT_EQ(one("SELECT arc_step" + where), 2);
    EXPECT_EQ(one("SELECT last_advanced_drill_session" + where), 7);
    EXPECT_EQ(one("SELECT next_due_at_ms" + where), std::nullopt);
    EXPECT_EQ(advance({}, 7).kind, Outcome::Kind::alreadyApplied);
    EXPECT_EQ(advance({Reason::sessionTooShort}, 8).kind, Outcome::Kind::noOpAbandonment);
    EXPECT_EQ(advance({Reason::accuracyBelow70pct}, 9), (Outcome{Outcome::Kind::advanced, 3}));
    EXPECT_EQ(advance({Reason::accuracyBelow70pct}, 9).kind, Outcome::Kind::alreadyApplied);
    EXPECT_EQ(advance({}, 10, "x").kind, Outcome::Kind::noOpAbandonment);
    // Only the newest active row of the input source moved.
    EXPECT_EQ(one("SELECT arc_step FROM bottleneck_focus WHERE id = " + std::to_string(older)), 2);
    EXPECT_EQ(one("SELECT SUM(arc_step) FROM bottleneck_focus WHERE input_source_id = 'de'"), 0);
}

// --- start-up tick

TEST_F(TransferTestFixture, StartupTickRunsAtMostEverySixHours) {
    const std::int64_t now = kTransferT0 + 30 * kTransferDay;
    struct Case {
        std::optional<std::string> stored;
        bool runs;
    };
    const Case cases[] = {
        {std::to_string(now - 21'599'999), false}, {std::to_string(now - 21'600'000), true},
        {"+" + std::to_string(now - 21'600'000), true}, {"abc", true}, {"", true}, {std::nullopt, true},
        {std::to_string(now + 5), false},
    };
    for (const auto& c : cases) {
        sql("DELETE FROM transfer_tests; DELETE FROM settings");
        const auto id = test("gone", "word", kTransferDay);  // no mastery row: expires once due
        if (c.stored) db.write([&](Connection& w) { saveSettingValue(w, TransferTest::kLastTickKey, *c.stored); });
        db.write([&](Connection& w) { TransferTest::startupTick(now, w, "us", kTransferManager); });
        EXPECT_EQ(status(id), c.runs ? "expired" : "scheduled") << c.stored.value_or("<no row>");
        EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'transfer_resolver_last_tick_ms_v1'"),
                  c.runs ? std::to_string(now) : c.stored.value_or("<none>"));
    }
}

// --- word tests

TEST_F(TransferTestFixture, WordTestsResolveOnEvidenceAndMoveTheSpacingState) {
    struct Case {
        const char* name;
        int count;
        std::int64_t span;
        int corrected;
        std::optional<double> pre, inDrill;
        double recent;
        std::int64_t index;
        std::int64_t nowAfter;
        const char* status;
    };
    const Case cases[] = {
        {"evidence before due", 30, kTransferDay, 0, std::nullopt, 80, 77, 4, 2 * kTransferDay, "resolved_pass"},
        {"below the drill threshold", 30, kTransferDay, 0, std::nullopt, 80, 76.9, 3, 2 * kTransferDay, "resolved_fail"},
        {"pre threshold", 30, kTransferDay, 0, 50, std::nullopt, 60, 1, 2 * kTransferDay, "resolved_pass"},
        {"five percent errors", 40, kTransferDay, 2, std::nullopt, std::nullopt, 90, 0, 2 * kTransferDay, "resolved_pass"},
        {"above five percent", 40, kTransferDay, 3, std::nullopt, std::nullopt, 90, 2, 2 * kTransferDay, "resolved_fail"},
        {"29 words wait", 29, kTransferDay, 0, std::nullopt, std::nullopt, 90, 0, 2 * kTransferDay, "scheduled"},
        {"short span waits", 30, kTransferDay - 1, 0, std::nullopt, std::nullopt, 90, 0, 2 * kTransferDay, "scheduled"},
        {"no evidence at due", 29, kTransferDay, 0, std::nullopt, std::nullopt, 90, 0, 7 * kTransferDay, "expired"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string word = "word" + std::string(1, static_cast<char>('a' + n++));
        typeWord(word, c.count, c.span, c.corrected);
        mastery(word, c.recent, c.index);
        const auto id = test(word, "word", 7 * kTransferDay, c.pre, c.inDrill);
        const std::int64_t now = kTransferT0 + c.nowAfter;
        resolveAll(now);
        EXPECT_EQ(status(id), c.status) << c.name;
        const auto row = "FROM user_word_mastery WHERE word = '" + word + "'";
        const std::string verdict = c.status;
        if (verdict == "resolved_pass") {
            const std::int64_t index = std::min<std::int64_t>(c.index + 1, 4);
            EXPECT_EQ(one("SELECT spacing_interval_index " + row), index) << c.name;
            EXPECT_EQ(one("SELECT next_spacing_due_ms " + row),
                      now + TransferTest::spacingIntervalsMs[static_cast<std::size_t>(index)]);
            EXPECT_EQ(one("SELECT drill_attempt_count " + row), 0);
            EXPECT_EQ(one("SELECT graduated_at_ms " + row), 5);
        } else if (verdict == "resolved_fail") {
            EXPECT_EQ(one("SELECT spacing_interval_index " + row), 0) << c.name;
            EXPECT_EQ(one("SELECT next_spacing_due_ms " + row), now + 43'200'000);
            EXPECT_EQ(one("SELECT drill_attempt_count " + row), 3);
            EXPECT_EQ(one("SELECT graduated_at_ms " + row), std::nullopt);
        } else if (verdict == "expired") {
            EXPECT_EQ(one("SELECT graduated_at_ms " + row), std::nullopt) << c.name;
            EXPECT_EQ(one("SELECT drill_attempt_count " + row), 2);
        }
        if (verdict != "scheduled") {
            EXPECT_EQ(one<double>("SELECT post_mastery FROM transfer_tests WHERE id = " + std::to_string(id)),
                      c.recent);
            EXPECT_EQ(one("SELECT post_observation_count FROM transfer_tests WHERE id = " + std::to_string(id)), 12);
        }
    }
    // A fail's gap is 0.4 of what the drill showed above the typing.
    EXPECT_NEAR(*one<double>("SELECT transfer_gap_value FROM user_word_mastery WHERE word = 'wordb'"),
                0.4 * (80 - 76.9) / 100, 1e-12);

    // A word without a mastery row waits for due, then expires with nothing measured.
    const auto lone = test("lonely", "word", kTransferDay, 40, 0, 9);
    resolveAll(kTransferT0 + kTransferDay - 1);
    EXPECT_EQ(status(lone), "scheduled");
    resolveAll(kTransferT0 + kTransferDay);
    EXPECT_EQ(text("SELECT status || ' ' || post_mastery || ' ' || post_observation_count || ' ' || resolved_at_ms "
                   "FROM transfer_tests WHERE id = " + std::to_string(lone)),
              "expired 0.0 0 " + std::to_string(kTransferT0 + kTransferDay));
}

// --- key, bigram and trigram tests

TEST_F(TransferTestFixture, FocusTestPassesAtNinetyPercentOfItsBaselineAndPromotesTheNextTarget) {
    for (const double flight : {180.0, 180.1}) {
        sql("DELETE FROM bottleneck_focus; DELETE FROM transfer_tests; DELETE FROM letter_transitions");
        transition("t", "h", 10, flight);
        transition("h", "e", 10, std::nullopt, 600, std::nullopt, 2);  // the fallback ranking's only pair
        const auto id = test("th", "bigram", 7 * kTransferDay, std::nullopt, 0, 4);
        const auto focusId = focus("th", "bigram", "us", 4, 4, 200.0, id);
        resolveAll(kTransferT0 + kTransferDay);
        if (flight == 180.0) {
            EXPECT_EQ(status(id), "resolved_pass");
            EXPECT_EQ(one<double>("SELECT post_mastery FROM transfer_tests WHERE id = " + std::to_string(id)), 180.0);
            EXPECT_EQ(one("SELECT post_observation_count FROM transfer_tests WHERE id = " + std::to_string(id)), 4);
            EXPECT_EQ(focusStatus(focusId), "resolved");
            EXPECT_EQ(text("SELECT target || ' ' || target_type || ' ' || baseline_ema_flight_ms || ' ' || "
                           "arc_step || ' ' || regime FROM bottleneck_focus WHERE status = 'active'"),
                      "he bigram 300.0 0 motorConsolidation");
            EXPECT_EQ(text("SELECT window_ms || ' ' || scheduled_at_ms FROM transfer_tests "
                           "WHERE target = 'he' AND status = 'scheduled'"),
                      "86400000 " + std::to_string(kTransferT0 + kTransferDay));
        } else {
            EXPECT_EQ(status(id), "scheduled");
            resolveAll(kTransferT0 + 7 * kTransferDay);
            EXPECT_EQ(status(id), "expired");
            EXPECT_EQ(one<double>("SELECT post_mastery FROM transfer_tests WHERE id = " + std::to_string(id)), 180.1);
            EXPECT_EQ(focusStatus(focusId), "active");
            EXPECT_EQ(one("SELECT COUNT(*) FROM bottleneck_focus"), 1);
        }
    }
}

TEST_F(TransferTestFixture, FocusTestsOfOtherTargetsOrLayoutsAreLeftAlone) {
    transition("t", "h", 10, 100.0);
    transition("x", "y", 10, 100.0, std::nullopt, std::nullopt, std::nullopt, "de");
    const auto thTest = test("th", "bigram", 7 * kTransferDay);
    const auto usFocus = focus("th", "bigram", "us", 4, 4, 200.0, thTest);
    const auto deFocus = focus("xy", "bigram", "de", 1, 4, 200.0);
    const auto trigram = test("the", "trigram", kTransferDay, std::nullopt, 0, 7);
    const auto stranger = test("qu", "bigram", kTransferDay);

    // Resolving while typing in the other layout neither supersedes nor measures it.
    resolveAll(kTransferT0 + kTransferDay, "de");
    EXPECT_EQ(status(thTest), "resolved_pass");
    EXPECT_EQ(focusStatus(usFocus), "resolved");
    EXPECT_EQ(focusStatus(deFocus), "active");
    // Without an active focus of their own, tests expire at due and keep their counts.
    for (const auto id : {trigram, stranger}) {
        EXPECT_EQ(text("SELECT status || ' ' || post_mastery || ' ' || post_observation_count FROM transfer_tests "
                       "WHERE id = " + std::to_string(id)),
                  id == trigram ? "expired 0.0 7" : "expired 0.0 0");
    }
    // The ranking held only the resolved target: no new focus, no new test.
    EXPECT_EQ(one("SELECT COUNT(*) FROM bottleneck_focus WHERE status = 'active'"), 1);
    EXPECT_EQ(one("SELECT COUNT(*) FROM transfer_tests WHERE status = 'scheduled'"), 0);
}

TEST_F(TransferTestFixture, AFailingResolutionLeavesNothingOfItsTestAndTheOthersGoOn) {
    transition("t", "h", 10, 100.0);
    transition("h", "e", 10, std::nullopt, 600, std::nullopt, 2);
    const auto thTest = test("th", "bigram", 7 * kTransferDay);
    const auto thFocus = focus("th", "bigram", "us", 4, 4, 200.0, thTest);
    const auto word = test("lonely", "word", kTransferDay);
    db.write([](Connection& w) {
        w.execute("CREATE TEMP TRIGGER refuse_focus BEFORE INSERT ON main.bottleneck_focus "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    resolveAll(kTransferT0 + kTransferDay);
    db.write([](Connection& w) { w.execute("DROP TRIGGER temp.refuse_focus"); });
    EXPECT_EQ(status(thTest), "scheduled");
    EXPECT_EQ(focusStatus(thFocus), "active");
    EXPECT_EQ(status(word), "expired");
}

// --- ranking of the next focus

TEST(TransferRankingTest, ScoresTierByPositionAndExcessAndCostByShare) {
    std::vector<TransferTest::ImpactCandidate> candidates;
    for (int i = 0; i < 10; ++i) {
        const double excess = i == 0 ? 15.0 : i == 9 ? 85.0 : i == 2 ? 20.0 : i == 6 ? 80.0 : 50.0;
        candidates.push_back({std::string(1, static_cast<char>('a' + i)) + "x", 100.0 - i, excess, 10});
    }
    candidates.push_back({"bx", 1.0, 99.0, 10});  // loses to the kept bx of greater rank
    candidates.push_back({"", 500.0, 99.0, 10});
    const auto scores = TransferTest::scoreCandidates(candidates, 1000);
    ASSERT_EQ(scores.size(), 10u);
    const ImpactTier expected[] = {ImpactTier::low,      ImpactTier::high,     ImpactTier::moderate, ImpactTier::moderate,
                                   ImpactTier::moderate, ImpactTier::moderate, ImpactTier::low,      ImpactTier::low,
                                   ImpactTier::low,      ImpactTier::moderate};
    for (int i = 0; i < 10; ++i) {
        const auto& score = scores.at(std::string(1, static_cast<char>('a' + i)) + "x");
        EXPECT_EQ(score.tier, expected[i]) << i;
        EXPECT_DOUBLE_EQ(score.wpmCostMs, candidates[static_cast<std::size_t>(i)].excessMs * 0.01);
    }
    EXPECT_EQ(TransferTest::scoreCandidates(candidates, 0).at("cx").wpmCostMs, 0.0);
}

TEST_F(TransferTestFixture, RankingScoresFifteenTransitionsAndFallsBackToMeanFlightBelowThat) {
    // 14 usable pairs, variance rising with the letter, plus rows the builders must skip.
    for (int i = 0; i < 14; ++i) {
        const double mean = 100.0 + 10 * i;
        transition(std::string(1, static_cast<char>('a' + i)), "z", 40, mean, mean * 30,
                   30 * (mean * mean + 100.0 * i * i), 30);
    }
    transition("q", "z", 29, 100.0, 3000, 300000, 30);        // too few
    transition(" ", "z", 40, 100.0, 3000, 300000, 30);        // no first letter
    transition("r", "z", 40, 100.0, std::nullopt, 1.0, 30);   // no sums
    const auto rank = [&](const std::string& regime) {
        return db.read([&](Connection& c) { return TransferTest::rankFocusCandidates("us", regime, c); });
    };
    auto fallback = rank("motorConsolidation");
    ASSERT_EQ(fallback.size(), 17u);  // every pair with flights, skipped above or not
    EXPECT_EQ(fallback.front().target, "nz");
    EXPECT_DOUBLE_EQ(fallback.front().wpmCostMs, 230.0);
    EXPECT_EQ(fallback.front().baselineEmaFlightMs, 230.0);

    transition("o", "z", 40, 250.0, 7500, 30 * (250.0 * 250 + 19600), 30);
    for (const char* regime : {"motorConsolidation", "noSuchRegime"}) {
        const auto scored = rank(regime);
        ASSERT_EQ(scored.size(), 15u) << regime;
        // The three of greatest variance are high; without key presses every cost is 0, so text order follows.
        EXPECT_EQ(scored[0].target + scored[1].target + scored[2].target, "mznzoz");
        EXPECT_EQ(scored[2].impactTier, ImpactTier::high);
        EXPECT_EQ(scored[2].baselineEmaFlightMs, 250.0);
        EXPECT_EQ(scored[3].impactTier, ImpactTier::moderate);
        EXPECT_EQ(scored.back().target, "fz");
        EXPECT_EQ(scored.back().impactTier, ImpactTier::low);
    }
}

TEST_F(TransferTestFixture, FallbackListsEveryRowAndOrdersTiesBigramFirst) {
    transition("A", "b", 5, std::nullopt, 100, std::nullopt, 1);
    transition("a", "b", 5, std::nullopt, 100, std::nullopt, 1);
    transition("a", "t", 5, std::nullopt, 100, std::nullopt, 1);
    transition("a", "s", 5, std::nullopt, 100, std::nullopt, 1);
    sql("INSERT INTO key_stats_v2 (key_char, total_presses, correct_presses, confidence_score, keycode, "
        "input_source_id, modifier_flags, sum_flight_ms, flight_count) VALUES ('a', 5, 5, 0, 0, 'us', 0, 100, 1)");
    const auto ranked = db.read([](Connection& c) { return TransferTest::fallbackFocusCandidates("us", c); });
    std::vector<std::string> order;
    for (const auto& candidate : ranked) order.push_back(candidate.target + ":" + std::string(rawValue(candidate.type)));
    EXPECT_EQ(order, (std::vector<std::string>{"ab:bigram", "ab:bigram", "as:bigram", "at:bigram", "a:key"}));
    EXPECT_EQ(ranked.front().impactTier, ImpactTier::high);
    EXPECT_EQ(ranked.back().impactTier, ImpactTier::low);

    for (const auto& [stored, expected] : std::vector<std::pair<std::optional<std::string>, double>>{
             {std::nullopt, 200.0}, {" 150", 200.0}, {"150", 150.0}, {"fast", 200.0}}) {
        sql("DELETE FROM settings");
        if (stored) db.write([&](Connection& w) { saveSettingValue(w, "user_avg_flight_ms", *stored); });
        EXPECT_EQ(db.read([](Connection& c) { return TransferTest::userAverageFlightMs(c); }), expected);
    }
}

// --- backfill of expired word tests

TEST(TransferBackfillTest, MasteryFromDailyRows) {
    using Row = TransferTest::DailyMasteryRow;
    const auto row = [](double duration, std::int64_t chars, std::int64_t correct, std::int64_t total) {
        Row r;
        r.sumDurationMs = duration;
        r.sumCharCount = chars;
        r.correctCount = correct;
        r.totalCount = total;
        return r;
    };
    EXPECT_NEAR(TransferTest::masteryFromDailyRows({row(1500, 10, 15, 15)}), 50.0, 1e-9);
    // A day without attempts moves the baseline only: the scored day is now faster than it.
    EXPECT_GT(TransferTest::masteryFromDailyRows({row(1500, 10, 15, 15), row(50000, 100, 0, 0)}), 50.0);
    EXPECT_EQ(TransferTest::masteryFromDailyRows({}), 0.0);
    EXPECT_EQ(TransferTest::masteryFromDailyRows({row(0, 0, 0, 0)}), 0.0);
}

TEST_F(TransferTestFixture, BackfillJudgesExpiredWordTestsOnceAndLeavesOtherTypes) {
    typeWord("river", 30, kTransferDay);
    typeWord("brook", 30, kTransferDay);
    sql("DELETE FROM user_word_mastery_daily WHERE word = 'brook'");
    const auto judged = test("river", "word", 7 * kTransferDay, std::nullopt, 70, 0, "expired");
    const auto word = test("brook", "word", 7 * kTransferDay, std::nullopt, std::nullopt, 4, "expired");
    const auto quiet = test("lake", "word", 7 * kTransferDay, std::nullopt, std::nullopt, 0, "expired");
    const auto key = test("e", "key", kTransferDay, std::nullopt, std::nullopt, 0, "expired");
    const auto backfill = [&](std::int64_t now) {
        db.write([&](Connection& w) { TransferTest::runBackfillIfNeeded(now, w); });
    };
    db.write([](Connection& w) { saveSettingValue(w, TransferTest::kBackfillCompleteKey, "1"); });
    backfill(kTransferT0 + 3 * kTransferDay);
    EXPECT_EQ(one("SELECT COUNT(*) FROM transfer_tests WHERE post_mastery IS NOT NULL"), 0);

    db.write([](Connection& w) { saveSettingValue(w, TransferTest::kBackfillCompleteKey, "yes"); });
    backfill(kTransferT0 + 3 * kTransferDay);
    // Evidence but no daily rows in the window: nothing measured, below any threshold.
    EXPECT_EQ(text("SELECT status || ' ' || post_mastery || ' ' || post_observation_count || ' ' || resolved_at_ms "
                   "FROM transfer_tests WHERE id = " + std::to_string(word)),
              "resolved_fail 0.0 34 " + std::to_string(kTransferT0 + 3 * kTransferDay));
    // The typed days score the word: fast enough and all correct.
    EXPECT_EQ(status(judged), "resolved_pass");
    EXPECT_GT(one<double>("SELECT post_mastery FROM transfer_tests WHERE id = " + std::to_string(judged)), 67.0);
    EXPECT_EQ(status(quiet), "expired");
    EXPECT_EQ(one<double>("SELECT post_mastery FROM transfer_tests WHERE id = " + std::to_string(quiet)), 0.0);
    EXPECT_EQ(one<double>("SELECT post_mastery FROM transfer_tests WHERE id = " + std::to_string(key)), std::nullopt);
    EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'transfer_backfill_v1_complete'"), "1");
}

TEST_F(TransferTestFixture, AFailingStartupJobStoresNeitherMarkerNorTickTime) {
    sql("ALTER TABLE transfer_tests RENAME TO transfer_tests_gone");
    EXPECT_ANY_THROW(TransferTest::runStartupJob(*db.manager, "us", kTransferT0));
    sql("ALTER TABLE transfer_tests_gone RENAME TO transfer_tests");
    EXPECT_EQ(one("SELECT COUNT(*) FROM settings WHERE key LIKE 'transfer_%'"), 0);

    const auto id = test("gone", "word", kTransferDay);
    TransferTest::runStartupJob(*db.manager, "us", kTransferT0 + kTransferDay);
    EXPECT_EQ(status(id), "expired");
    EXPECT_EQ(one("SELECT COUNT(*) FROM settings WHERE key LIKE 'transfer_%'"), 2);
}

}  // namespace
}  // namespace tarnwick
