#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <csignal>
#include <functional>
#include <unordered_set>

#include "diagnostics/AppLog.hpp"
#include "learner/AdaptiveWindowResolver.hpp"
#include "learner/MasteryEngine.hpp"
#include "learner/UserTypingModel.hpp"
#include "models/UnclassifiedWordsIndex.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/KeptDayWindowCounts.hpp"
#include "models/queries/OverviewProjectionQueries.hpp"
#include "models/records/DrillRecords.hpp"
#include "models/records/InsightObservation.hpp"
#include "models/records/RecordMapping.hpp"
#include "models/queries/QueryConventions.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"
#include "tests/support/LogRingMark.hpp"
#include "vocabulary/LocalDayWindow.hpp"

namespace tarnwick {
namespace {

using Kind = MasteryTarget::EntityType;

// Where the window does not fall into local days, the candidates count it in
// three parts of the events they read, from two days before its start.
constexpr std::int64_t kWindowPart = (UserTypingModel::kRecentWindowMs + query_conventions::kLocalDaySlackMs) / 3;

// Every test runs with the keyboard layout "us" as the current input source.
// The model's windows end at the `nowMs` it is handed, but the daily rows here
// are dated by SQLite's own 'now' and today's drills are read by the real
// clock: the tests hand the model the real time and seed back from it.
class LearnerModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        UserTypingModel::setCurrentLayoutProvider([] { return std::string("us"); });
        AdaptiveWindowResolver::clearCache();
    }
    void TearDown() override { UserTypingModel::setCurrentLayoutProvider({}); }

    void sql(const std::string& statement) {
        db.write([&](Connection& c) { c.execute(statement); });
    }
    std::int64_t count(const std::string& query) {
        return db.read([&](Connection& c) { return c.fetchOne<std::int64_t>(query).value_or(-1); });
    }
    void focus(const std::string& target, const std::string& type, const std::string& status,
               const std::string& source) {
        sql("INSERT INTO bottleneck_focus (target, target_type, impact_tier, regime, flagged_at_ms, status, "
            "input_source_id) VALUES ('" + target + "', '" + type + "', 'high', 'r', 1, '" + status + "', '" +
            source + "')");
    }
    void keyStat(const std::string& key, std::int64_t presses, std::optional<double> mastery = 50,
                 std::optional<double> recent = 50, std::int64_t slips = 0) {
        db.write([&](Connection& c) {
            c.run("INSERT INTO key_stats_v2 (key_char, total_presses, correct_presses, confidence_score, keycode, "
                  "input_source_id, modifier_flags, mastery_score, recent_mastery, last_mastery_compute) "
                  "VALUES (?, ?, ?, 0, ?, 'us', 0, ?, ?, ?)",
                  key, presses, presses - slips, static_cast<std::int64_t>(key.empty() ? 0 : key[0]), mastery, recent,
                  mastery ? std::optional<std::int64_t>(1) : std::nullopt);
        });
    }
    void keyDaily(const std::string& key, std::int64_t presses, std::int64_t errors) {
        db.write([&](Connection& c) {
            c.run("INSERT INTO key_stats_daily (date, keycode, input_source_id, total_presses, correct_presses, "
                  "key_char) VALUES (date('now', 'localtime'), ?, 'us', ?, ?, ?)",
                  static_cast<std::int64_t>(key[0]), presses, presses - errors, key);
        });
    }
    void transition(const std::string& from, const std::string& to, std::int64_t total, double errorRate,
                    std::optional<double> ema, std::optional<double> mastery = std::nullopt,
                    std::optional<double> recent = std::nullopt) {
        db.write([&](Connection& c) {
            c.run("INSERT INTO letter_transitions (from_char, to_char, error_count, total_count, error_rate, "
                  "input_source_id, ema_flight_ms, mastery_score, recent_mastery, last_mastery_compute) "
                  "VALUES (?, ?, ?, ?, ?, 'us', ?, ?, ?, ?)",
                  from, to, static_cast<std::int64_t>(std::llround(total * errorRate)), total, errorRate, ema,
                  mastery, recent, mastery ? std::optional<std::int64_t>(1) : std::nullopt);
        });
    }

    void drill(std::int64_t at, double accuracy, std::string targets = "e",
               std::optional<std::string> targetKind = std::nullopt) {
        db.write([&](Connection& c) {
            DrillSession session;
            session.timestamp = at;
            session.drillType = "keyFocus";
            session.targets = targets;
            session.targetKind = targetKind;
            session.totalWords = session.correctWords = 10;
            session.accuracyPct = accuracy;
            session.wpm = 40;
            insertRecord(c, session);
        });
    }

    test::InsightDatabase db;
    UserTypingModel model;
};

// --- value types

TEST(MasteryTypesTest, TargetsCompareExactlyAndRoundTripTheirStoredForm) {
    const MasteryTarget th{"th", Kind::bigram};
    std::unordered_set<MasteryTarget> set{th, {"TH", Kind::bigram}, {"a", Kind::key}, {"a", Kind::word}};
    EXPECT_EQ(set.size(), 4u);
    EXPECT_EQ(masteryTargetJson(th), (nlohmann::json{{"value", "th"}, {"type", "bigram"}}));
    EXPECT_EQ(masteryTargetFromJson(masteryTargetJson(th)), th);
    for (const char* bad : {"Bigram", " key", "pair"}) {
        EXPECT_THROW(masteryTargetFromJson(nlohmann::json{{"value", "x"}, {"type", bad}}), std::invalid_argument)
            << bad;
    }
    EXPECT_EQ(MasteryScore(140, false, false).value, 100);
    EXPECT_EQ(MasteryScore(-3, false, false).value, 0);
    EXPECT_NE(MasteryScore(50, false, true), MasteryScore(50, false, false));
}

TEST_F(LearnerModelTest, RowReadersMapNullsAndKindTexts) {
    const auto entity = db.read([](Connection& c) {
        auto row = c.prepare(
            "SELECT NULL AS word, 85 AS mastery_score, NULL AS recent_mastery, NULL AS frequency_weight_norm, "
            "NULL AS transfer_gap_value, 2 AS spacing_interval_index, NULL AS next_spacing_due_ms, "
            "30 AS total_observations, NULL AS last_observation_ms, NULL AS graduated_at_ms, "
            "NULL AS drill_attempt_count, 25 AS passive_observation_count, NULL AS first_observed_ms, "
            "4 AS occurrences_14d, 1 AS errors_14d");
        row.step();
        return MasteryEntity::fromWordMasteryRow(row);
    });
    EXPECT_EQ(entity.target, (MasteryTarget{"", Kind::word}));
    EXPECT_DOUBLE_EQ(entity.masteryScore, 0.85);
    EXPECT_DOUBLE_EQ(entity.errorRate14d, 0.25);
    EXPECT_FALSE(entity.graduatedAtMs);
    EXPECT_EQ(entity.passiveObservationCount, 25);

    const std::vector<std::pair<std::string, int>> kinds{{"'pathologyImpact'", 15}, {"'Streak'", 0}, {"NULL", 0}};
    for (const auto& [text, raw] : kinds) {
        const auto row = db.read([&](Connection& c) {
            auto statement = c.prepare("SELECT 1 AS id, 2 AS timestamp, " + text +
                                       " AS insight_type, NULL AS attribution_target, NULL AS signal, "
                                       "NULL AS session_id");
            statement.step();
            return InsightObservationRow::fromRow(statement);
        });
        EXPECT_EQ(row.insightTypeRaw, raw) << text;
        EXPECT_EQ(row.signalAtObservation, 0.0);
        EXPECT_EQ(row.sessionNumber, 0);
    }
}

// --- drill outcomes

DrillOutcome outcomeOf(std::vector<MasteryTarget> targets, bool passed = true) {
    DrillOutcome outcome;
    for (auto& target : targets) outcome.targets.push_back({std::move(target), 0.8});
    outcome.drillSessionId = 42;
    outcome.timestampMs = 1'700'000'000'000;
    if (!passed) outcome.qualityVerdict.belowFloor = DrillQualityVerdict::Reason::accuracyBelow70pct;
    return outcome;
}

TEST_F(LearnerModelTest, AFocusOfAnotherSourceIsSupersededEvenWithoutTargets) {
    focus("a", "key", "active", "de");
    model.recordDrillOutcome(outcomeOf({}), db.manager.get());
    EXPECT_EQ(count("SELECT COUNT(*) FROM bottleneck_focus WHERE status = 'superseded' AND resolved_at_ms = "
                    "1700000000000 AND transfer_test_id IS NULL"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transfer_tests"), 0);
}

TEST_F(LearnerModelTest, OnlyTargetsOfTheActiveFocusAndWordsAreScheduled) {
    struct Case {
        std::optional<std::pair<std::string, std::string>> focus;  // target, type (status active)
        std::string focusStatus;
        MasteryTarget target;
        bool scheduled;
    };
    const std::vector<Case> cases{
        {std::pair{"a", "key"}, "active", {"A", Kind::key}, true},
        {std::pair{"a", "key"}, "active", {"ab", Kind::bigram}, false},
        {std::pair{"th", "bigram"}, "active", {"TH", Kind::bigram}, true},
        {std::pair{"a", "key"}, "resolved", {"a", Kind::key}, false},
        {std::nullopt, "", {"the", Kind::trigram}, false},
        {std::nullopt, "", {"Hello", Kind::word}, true},
    };
    for (const auto& c : cases) {
        sql("DELETE FROM bottleneck_focus; DELETE FROM transfer_tests;");
        if (c.focus) focus(c.focus->first, c.focus->second, c.focusStatus, "us");
        model.recordDrillOutcome(outcomeOf({c.target}), db.manager.get());
        EXPECT_EQ(count("SELECT COUNT(*) FROM transfer_tests"), c.scheduled ? 1 : 0) << c.target.value;
    }
    // The word row carries its normalised text, the drill id as text and no prior mastery.
    const auto row = db.read([](Connection& c) {
        auto s = c.prepare("SELECT target, target_type, drill_session_id, pre_mastery IS NULL, pre_observation_count, "
                           "window_ms, window_rationale, status, in_drill_mastery FROM transfer_tests");
        s.step();
        return std::tuple{s.column<std::string>(0), s.column<std::string>(1), s.column<std::string>(2),
                          s.column<std::int64_t>(3), s.column<std::int64_t>(4), s.column<std::int64_t>(5),
                          s.column<std::string>(6), s.column<std::string>(7), s.column<double>(8)};
    });
    EXPECT_EQ(row, std::tuple(std::string("hello"), std::string("word"), std::string("42"), std::int64_t{1},
                              std::int64_t{0}, std::int64_t{86'400'000},
                              std::string(AdaptiveWindowResolver::kNewCombinationRationale), std::string("scheduled"),
                              0.8));
}

TEST_F(LearnerModelTest, WordTestsTakeThePriorMasteryAndGraduateTheWord) {
    sql("INSERT INTO user_word_mastery (word, passive_observation_count, recent_mastery) VALUES ('hello', 31, 64.5)");
    model.recordDrillOutcome(outcomeOf({{"hello", Kind::word}, {"world", Kind::word}}), db.manager.get());
    EXPECT_EQ(count("SELECT COUNT(*) FROM transfer_tests WHERE target = 'hello' AND pre_mastery = 64.5 AND "
                    "pre_observation_count = 31 AND scheduled_at_ms = 1700000000000"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transfer_tests WHERE target = 'world' AND scheduled_at_ms = 1700000000000"),
              1);
    EXPECT_EQ(count("SELECT graduated_at_ms FROM user_word_mastery WHERE word = 'hello'"), 1'700'000'000'000);
}

TEST_F(LearnerModelTest, AWordDrilledAgainWhileItsTestWaitsTakesTheNewerSchedule) {
    model.recordDrillOutcome(outcomeOf({{"hello", Kind::word}}), db.manager.get());
    auto again = outcomeOf({{"Hello", Kind::word}});
    again.drillSessionId = 43;
    again.timestampMs += 60'000;
    model.recordDrillOutcome(again, db.manager.get());
    EXPECT_EQ(count("SELECT COUNT(*) FROM transfer_tests WHERE target = 'hello'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transfer_tests WHERE drill_session_id = '43' AND scheduled_at_ms = "
                    "1700000060000 AND status = 'scheduled'"),
              1);
}

TEST_F(LearnerModelTest, ABelowFloorDrillSchedulesNothingAndAFailingInsertKeepsNothing) {
    focus("a", "key", "active", "us");
    model.recordDrillOutcome(outcomeOf({{"a", Kind::key}, {"one", Kind::word}}, false), db.manager.get());
    EXPECT_EQ(count("SELECT COUNT(*) FROM transfer_tests"), 0);

    sql("INSERT INTO user_word_mastery (word) VALUES ('one');"
        "CREATE TRIGGER refuse_two BEFORE INSERT ON transfer_tests WHEN NEW.target = 'two' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_THROW(model.recordDrillOutcome(outcomeOf({{"one", Kind::word}, {"two", Kind::word}}), db.manager.get()),
                 std::exception);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transfer_tests"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_word_mastery WHERE graduated_at_ms IS NOT NULL"), 0);
}

// --- entities and priority

TEST(PriorityScoreTest, ScoresWeighMasteryRegressionSpacingAndRecentErrors) {
    const std::int64_t now = 100 * 86'400'000LL;
    auto entity = [](double m, double r, double w) {
        MasteryEntity e;
        e.masteryScore = m;
        e.recentMastery = r;
        e.frequencyWeightNorm = w;
        return e;
    };
    struct Case {
        const char* name;
        MasteryEntity entity;
        double score;
    };
    auto due = [&](std::int64_t overdueMs) {
        auto e = entity(1, 1, 0);
        e.nextSpacingDueMs = now - overdueMs;
        return e;
    };
    auto errors = [&](std::int64_t occurrences, std::int64_t errs, double regression = 0) {
        auto e = entity(0.9, 0.9 - regression, 1);
        e.setWindowCounts(occurrences, errs);
        return e;
    };
    const std::vector<Case> cases{
        {"base", entity(0.6, 0.4, 0.5), 0.4 * 0.5 + 0.5 * 0.2},
        {"due now", due(0), 0.3},
        {"a week overdue", due(7 * 86'400'000LL), 0.3 + 0.15 * std::log(2.0)},
        {"long overdue", due(3650 * 86'400'000LL), 0.6},
        {"due later", due(-1), 0},
        {"3 errors at 4 %", errors(75, 3), 0.1},
        {"5 errors at 4 %", errors(125, 5), 5 + 0},
        {"2 errors at 6.7 %", errors(30, 2, 0.2), 2 + std::min(1.0, 0.1)},
    };
    for (const auto& c : cases) EXPECT_NEAR(UserTypingModel::priorityScore(c.entity, now), c.score, 1e-9) << c.name;
    EXPECT_NEAR(UserTypingModel::frequencyWeight(20, 400), std::log(21.0) / std::log(401.0), 1e-12);
    EXPECT_EQ(UserTypingModel::frequencyWeight(0, 0), 0);
}

TEST_F(LearnerModelTest, PriorityCandidatesFilterKeysAndOrderTies) {
    EXPECT_TRUE(model.priorityCandidates(0, "us", currentTimeMs(), db.manager.get()).empty());
    EXPECT_TRUE(model.priorityCandidates(5, "us", currentTimeMs(), db.manager.get()).empty());
    keyStat("a", 30);
    keyStat("b", 30);
    keyStat("c", 19);            // too few presses
    keyStat("d", 30, std::nullopt);  // mastery never computed
    keyStat("1", 30);            // not a letter
    keyStat("e", 228, 40, 40);   // never typed wrong, none of it recent: dropped
    keyStat("f", 30, 95, 95, 1);  // a slip, none of it recent: kept
    keyDaily("a", 30, 1);        // clean: dropped
    keyDaily("b", 30, 2);        // 6.7 % errors: kept, errors dominate
    transition("t", "h", 30, 0.0, 100, 50, 50);
    transition("T", "h", 30, 0.0, 100, 50, 50);
    const auto ranked = model.priorityCandidates(10, "us", currentTimeMs(), db.manager.get());
    std::vector<std::pair<std::string, Kind>> order;
    for (const auto& e : ranked) order.emplace_back(e.target.value, e.target.type);
    // b scores 2 (+0 regression); the pairs tie at 0.5 and order by exact text after lower-casing; f's
    // mastery leaves it little.
    const std::vector<std::pair<std::string, Kind>> expected{{"b", Kind::key}, {"Th", Kind::bigram},
                                                             {"th", Kind::bigram}, {"f", Kind::key}};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(ranked[0].errors14d, 2);

    const auto entities = model.masteryEntities({{"A", Kind::key}, {"a", Kind::key}, {"TH", Kind::bigram}}, "us",
                                                currentTimeMs(), db.manager.get());
    EXPECT_EQ(entities.size(), 2u);
    EXPECT_TRUE(entities.contains(MasteryTarget{"a", Kind::key}));
    EXPECT_TRUE(entities.contains(MasteryTarget{"th", Kind::bigram}));
    EXPECT_TRUE(model.keyEntity("A", "us", currentTimeMs(), db.manager.get()));
    EXPECT_FALSE(model.keyEntity("c", "us", currentTimeMs(), db.manager.get()));
    EXPECT_FALSE(model.bigramEntity("TH", "us", currentTimeMs(), db.manager.get()));
    EXPECT_TRUE(model.currentBigramEntity("Th", db.manager.get()));

    // One pair's window: its own rows as stored, in the window, on the source.
    sql("INSERT INTO letter_transitions_daily (date, from_char, to_char, input_source_id, error_count, total_count) "
        "VALUES (date('now', 'localtime', '-3 days'), 't', 'h', 'us', 2, 9), "
        "(date('now', 'localtime', '-1 days'), 't', 'h', 'us', 1, 4), "
        "(date('now', 'localtime', '-40 days'), 't', 'h', 'us', 5, 50), "
        "(date('now', 'localtime', '-1 days'), 'T', 'h', 'us', 3, 7), "
        "(date('now', 'localtime', '-1 days'), 't', 'h', 'de', 4, 8)");
    const auto th = model.bigramEntity("th", "us", currentTimeMs(), db.manager.get());
    ASSERT_TRUE(th);
    EXPECT_EQ(th->occurrences14d, 13);
    EXPECT_EQ(th->errors14d, 3);
}

// A word is a candidate unless every passive event of it comes from another source.
TEST_F(LearnerModelTest, WordCandidatesLeaveOutWordsTypedOnlyOnOtherSources) {
    const std::int64_t now = currentTimeMs();
    using W = test::InsightDatabase::Word;
    const std::string editor = "com.example.editor";
    db.word(W(now - 1000, "Alpha"));
    db.word(W(now - 1000, "beta", editor, false, false, 300, "de"));
    db.word(W(now - 1000, "gamma", editor, false, false, 300, "de"));
    db.word(W(now - 2000, "gamma"));
    db.word(W(now - 1000, "epsilon", "com.tarnwick.drill", false, false, 300, "de"));  // a drill: not passive
    // Typed on another source and on none: none counts as this source.
    db.word(W(now - 1000, "theta", editor, false, false, 300, "de"));
    db.word(W(now - 2000, "theta", editor, false, false, 300, "fr"));
    sql("UPDATE word_events SET input_source_id = NULL WHERE final_word = 'theta' AND input_source_id = 'fr'");
    // Apostrophes, and words around the 25 characters the folded-word index holds.
    db.word(W(now - 1000, "Don't", editor, false, false, 300, "de"));
    db.word(W(now - 1000, "it\u2019s"));
    const std::string word25(25, 'q'), word26(26, 'r'), word27(27, 's');
    db.word(W(now - 1000, word25, editor, false, false, 300, "de"));
    db.word(W(now - 1000, word26, editor, false, false, 300, "de"));
    db.word(W(now - 1000, word27));
    // Outside the window: on the source alone, on the source before another source's recent events, elsewhere alone.
    constexpr std::int64_t day = 86'400'000;
    db.word(W(now - 20 * day, "kappa"));
    db.word(W(now - 20 * day, "lambda"));
    db.word(W(now - 1000, "lambda", editor, false, false, 300, "de"));
    db.word(W(now - 20 * day, "mu", editor, false, false, 300, "de"));
    struct Row {
        const char* word;
        std::int64_t observations;
        bool computed;
    };
    for (const Row& row : std::vector<Row>{{"alpha", 20, true}, {"beta", 20, true}, {"gamma", 20, true},
                                           {"delta", 20, true}, {"epsilon", 20, true}, {"zeta", 19, true},
                                           {"eta", 20, false}, {"theta", 20, true}, {"don't", 20, true},
                                           {"it\u2019s", 20, true},
                                           {word25.c_str(), 20, true}, {word26.c_str(), 20, true},
                                           {word27.c_str(), 20, true}, {"kappa", 20, true}, {"lambda", 20, true},
                                           {"mu", 20, true}}) {
        db.write([&](Connection& c) {
            c.run("INSERT OR REPLACE INTO user_word_mastery (word, passive_observation_count, mastery_score, "
                  "frequency_weight_norm, last_mastery_compute_ms) VALUES (?, ?, 40, 0.5, ?)",
                  std::string(row.word), row.observations,
                  row.computed ? std::optional<std::int64_t>(1) : std::nullopt);
        });
    }
    std::map<std::string, std::int64_t> words;  // word -> its occurrences of the last 14 days
    for (const auto& entity : model.priorityCandidates(20, "us", now, db.manager.get())) {
        if (entity.target.type == Kind::word) words[entity.target.value] = entity.occurrences14d;
    }
    EXPECT_EQ(words, (std::map<std::string, std::int64_t>{
                         {"alpha", 1}, {"delta", 0}, {"epsilon", 0}, {"gamma", 1}, {"theta", 0}, {"it\u2019s", 1},
                         {word27, 1}, {"kappa", 0}, {"lambda", 0}}));

    // The session's words, each looked up alone, are the same entities with the same counts,
    // those of 25 characters or fewer found through the folded-word index and the longer ones without.
    db.word(W(now - 3000, "IT\u2019S", editor, true));
    db.word(W(now - 3000, "its"));  // folds to the same key, another word
    db.word(W(now - 3000, std::string(27, 'S'), editor, false, true));
    db.word(W(now - 16 * 86'400'000LL, "gamma"));  // before the window
    std::vector<MasteryTarget> requested;
    for (const char* word : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "don't", "it\u2019s",
                             "kappa", "lambda", "mu"})
        requested.push_back({word, Kind::word});
    for (const auto& word : {word25, word26, word27}) requested.push_back({word, Kind::word});
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> fromPool, alone;
    for (const auto& entity : model.priorityCandidates(20, "us", now, db.manager.get())) {
        if (entity.target.type == Kind::word) fromPool[entity.target.value] = {entity.occurrences14d, entity.errors14d};
    }
    for (const auto& [target, entity] : model.masteryEntities(requested, "us", now, db.manager.get())) {
        alone[target.value] = {entity.occurrences14d, entity.errors14d};
    }
    EXPECT_EQ(alone, fromPool);
    EXPECT_EQ(alone["it\u2019s"], (std::pair<std::int64_t, std::int64_t>{2, 1}));
    EXPECT_EQ(alone[word27], (std::pair<std::int64_t, std::int64_t>{2, 1}));
}

// Words out of the window are tested against the source only as far as the
// ranking reaches; whatever the limit, the candidates are the head of the
// whole ranking of the words that pass.
TEST_F(LearnerModelTest, WordCandidatesTestTheSourceOnlyAsFarAsTheRankingReaches) {
    const std::int64_t now = currentTimeMs();
    using W = test::InsightDatabase::Word;
    const std::string editor = "com.example.editor";
    constexpr int kWords = 300;
    std::set<std::string> elsewhere;
    for (int i = 0; i < kWords; ++i) {
        const std::string word = "w" + std::to_string(1000 + i);
        // Runs of words typed only on another layout, most of them past the first places.
        const bool onOther = (i % 7 == 3) || (i >= 40 && i < 120);
        if (onOther) elsewhere.insert(word);
        db.word(W(now - 30 * 86'400'000LL, word, editor, false, false, 300, onOther ? "de" : "us"));
        db.write([&](Connection& c) {
            c.run("INSERT OR REPLACE INTO user_word_mastery (word, passive_observation_count, mastery_score, "
                  "frequency_weight_norm, last_mastery_compute_ms) VALUES (?, 20, 0.5, ?, 1)",
                  word, 1.0 - i / 1000.0);
        });
    }
    const auto wordsOf = [&](std::int64_t limit) {
        std::vector<std::string> words;
        for (const auto& entity : model.priorityCandidates(limit, "us", now, db.manager.get()))
            if (entity.target.type == Kind::word) words.push_back(entity.target.value);
        return words;
    };
    const auto all = wordsOf(10'000);
    ASSERT_EQ(all.size(), kWords - elsewhere.size());
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    for (const auto& word : all) EXPECT_FALSE(elsewhere.contains(word)) << word;
    for (const std::int64_t limit : {1, 3, 37, 64, 65, 100, 129, 200, 212, 213}) {
        const auto head = wordsOf(limit);
        EXPECT_EQ(head, std::vector<std::string>(all.begin(), all.begin() + std::min<std::int64_t>(limit, all.size())))
            << "limit " << limit;
    }
}

// The candidates count their window in days (or parts), on the overview's copy
// of the words or, until it holds every word, on the words themselves: either
// way the words' and the trigrams' counts are those of the single read.
TEST_F(LearnerModelTest, WordCandidatesCountTheirWholeWindow) {
    const std::int64_t now = currentTimeMs();
    constexpr std::int64_t day = 86'400'000;
    using W = test::InsightDatabase::Word;
    const std::string editor = "com.example.editor";
    sql("INSERT INTO user_word_mastery (word, passive_observation_count, mastery_score, frequency_weight_norm, "
        "last_mastery_compute_ms) VALUES ('alpha', 20, 40, 0.5, 1)");
    sql("INSERT INTO letter_trigrams (input_source_id, trigram, total_count, error_count) VALUES ('us', 'alp', 40, 8)");
    db.word(W(now - 1000, "Alpha", editor, true));
    db.word(W(now - 2000, "alphabet", editor));
    db.word(W(now - kWindowPart, "ALPHA"));  // where two parts meet
    db.word(W(now - kWindowPart - 1, "alpha", editor, false, true));
    db.word(W(now - 2 * kWindowPart, "alpha"));  // where the other two meet
    db.word(W(now - 16 * day, "alpha", editor, true));            // before the window
    db.word(W(now - 3000, "alpha", "com.tarnwick.drill", true));  // a drill: not passive
    // A mistype at the first letter counts against the trigram it starts; one at the fourth does not.
    sql("UPDATE word_events SET error_positions = '[0]' WHERE final_word = 'Alpha'");
    sql("UPDATE word_events SET error_positions = '[3]' WHERE final_word = 'alpha' AND was_misspelled = 1");
    using Counts = std::pair<std::int64_t, std::int64_t>;
    const auto expectWholeWindow = [&](const char* reading) {
        SCOPED_TRACE(reading);
        std::map<Kind, Counts> candidates;
        for (const auto& entity : model.priorityCandidates(20, "us", now, db.manager.get())) {
            candidates[entity.target.type] = {entity.occurrences14d, entity.errors14d};
        }
        EXPECT_EQ(candidates[Kind::word], (Counts{4, 2}));
        EXPECT_EQ(candidates[Kind::trigram], (Counts{5, 1}));
        const auto batch =
            model.masteryEntities({{"alpha", Kind::word}, {"alp", Kind::trigram}}, "us", now, db.manager.get());
        ASSERT_TRUE(batch.contains({"alpha", Kind::word}));
        ASSERT_TRUE(batch.contains({"alp", Kind::trigram}));
        EXPECT_EQ(batch.at({"alpha", Kind::word}).occurrences14d, 4);
        EXPECT_DOUBLE_EQ(batch.at({"alpha", Kind::word}).errorRate14d, 0.5);
        const auto& triple = batch.at({"alp", Kind::trigram});
        EXPECT_EQ((Counts{triple.occurrences14d, triple.errors14d}), (Counts{5, 1}));
    };
    ASSERT_TRUE(db.read([](Connection& c) { return overview_words::ready(c); }));
    expectWholeWindow("on the copy");
    db.write([](Connection& c) {
        c.run("DELETE FROM settings WHERE key = ?", std::string(overview_words::kReadyKey));
    });
    expectWholeWindow("on the words");
}

// The window's closed days are counted once and kept: a later count takes them
// from the record, and a change to a closed day's words reads them again.
TEST_F(LearnerModelTest, WordCandidatesKeepTheirClosedDaysUntilTheirWordsChange) {
    using W = test::InsightDatabase::Word;
    const std::string editor = "com.example.editor";
    const auto noon = [](const char* key) { return localDayWindow(key)->startMs + 12 * 3'600'000LL; };
    const std::int64_t now = noon("2026-06-10");
    const std::string record = kept_day_window_counts::key("us");
    sql(unclassified_words_index::kCreate);
    sql("INSERT INTO user_word_mastery (word, passive_observation_count, mastery_score, frequency_weight_norm, "
        "last_mastery_compute_ms) VALUES ('alpha', 20, 40, 0.5, 1)");
    sql("INSERT INTO letter_trigrams (input_source_id, trigram, total_count, error_count) VALUES ('us', 'alp', 40, 8)");
    db.word(W(noon("2026-06-09"), "alpha", editor, true));  // corrected, not yet classified
    db.word(W(noon("2026-06-09") + 1000, "alpha"));
    db.word(W(noon("2026-06-02"), "Alpha", editor, false, true));
    db.word(W(noon("2026-05-27"), "alpha"));  // the window's first day
    db.word(W(noon("2026-05-26"), "alpha"));  // before it
    db.word(W(now - 1000, "alpha"));
    using Counts = std::pair<std::int64_t, std::int64_t>;
    const auto candidates = [&](std::int64_t at) {
        std::map<Kind, Counts> byKind;
        for (const auto& entity : model.priorityCandidates(20, "us", at, db.manager.get())) {
            byKind[entity.target.type] = {entity.occurrences14d, entity.errors14d};
        }
        return std::pair{byKind[Kind::word], byKind[Kind::trigram]};
    };
    const auto alter = [&](const std::string& from, const std::string& to) {
        db.write([&](Connection& c) {
            c.run("UPDATE settings SET value = replace(value, ?, ?) WHERE key = ?", from, to, record);
        });
    };
    const auto fresh = [&](std::int64_t at) {
        sql("DELETE FROM settings WHERE key = '" + record + "'");
        return candidates(at);
    };
    ASSERT_EQ(fresh(now), (std::pair{Counts{5, 2}, Counts{5, 0}}));
    ASSERT_EQ(count("SELECT count(*) FROM settings WHERE key = '" + record + "'"), 1);
    // A kept day altered by hand shows whether the next count read it.
    const std::string june9 = "w\t2\t1\talpha";
    alter(june9, "w\t8\t1\talpha");
    EXPECT_EQ(candidates(now + 1000).first, (Counts{11, 2}));
    // A day that ended only a moment ago is read, not kept: its words may still be classified.
    fresh(localDayWindow("2026-06-10")->startMs + 60'000);
    alter(june9, "w\t8\t1\talpha");
    EXPECT_EQ(candidates(now).first, (Counts{5, 2}));

    const auto june9Start = std::to_string(localDayWindow("2026-06-09")->startMs);
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Change> changes{
        {"a word stored late into a closed day",
         [&] { db.word(W(noon("2026-06-09") + 5000, "alpha", editor, true)); }},
        {"words rewritten in place",
         [&] {
             db.write([&](Connection& c) {
                 c.run("UPDATE word_events SET was_misspelled = 1 WHERE timestamp = ?", noon("2026-06-09") + 1000);
                 overview_projection_queries::reprojectOverviewDays(c, {"2026-06-09"});
             });
         }},
        {"a word learned",
         [&] {
             sql("INSERT INTO learned_words (word, first_seen_date, learned_at) VALUES ('alpha', '2026-01-01', 1)");
         }},
        {"a corrected word classified",
         [&] {
             sql("UPDATE word_events SET classified_at_ms = 1, error_positions = '[0]' WHERE was_corrected = 1 AND "
                 "classified_at_ms IS NULL");
         }},
        {"a day counted in another time zone",
         [&] { alter("\t" + june9Start + "\t", "\t" + std::to_string(std::stoll(june9Start) - 3'600'000) + "\t"); }},
        {"a damaged record", [&] { alter("day\t", "day\tx"); }},
        {"the words counted without the narrow copy",
         [&] { sql("DELETE FROM settings WHERE key = '" + std::string(overview_words::kReadyKey) + "'"); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        fresh(now);
        alter(june9, "w\t8\t1\talpha");
        change.make();
        const auto kept = candidates(now);
        EXPECT_EQ(kept, fresh(now));
        EXPECT_LT(kept.first.first, 11);
    }
}

// The single word's read is kept between calls: each change of what it reads shows at the next call,
// there and in the session's lookup of the same word.
TEST_F(LearnerModelTest, WordEntitiesFollowEveryChangeOfWhatTheyRead) {
    const std::int64_t now = currentTimeMs();
    using W = test::InsightDatabase::Word;
    sql("INSERT INTO user_word_mastery (word, passive_observation_count, mastery_score, frequency_weight_norm, "
        "last_mastery_compute_ms) VALUES ('alpha', 20, 40, 0.5, 1)");
    db.word(W(now - 1000, "alpha"));
    struct Seen {
        std::int64_t occurrences, errors;
        double mastery;
        bool operator==(const Seen&) const = default;
    };
    const auto seen = [&](std::int64_t at) {
        const auto single = model.wordEntity("Alpha", "us", at, db.manager.get());
        const auto batch = model.masteryEntities({{"alpha", Kind::word}}, "us", at, db.manager.get());
        EXPECT_TRUE(single && batch.contains({"alpha", Kind::word}));
        if (!single || !batch.contains({"alpha", Kind::word})) return Seen{-1, -1, -1};
        const auto& other = batch.at({"alpha", Kind::word});
        EXPECT_EQ((Seen{other.occurrences14d, other.errors14d, other.masteryScore}),
                  (Seen{single->occurrences14d, single->errors14d, single->masteryScore}));
        return Seen{single->occurrences14d, single->errors14d, single->masteryScore};
    };
    EXPECT_EQ(seen(now), (Seen{1, 0, 0.4}));
    db.word(W(now - 2000, "alpha", "com.example.editor", true));
    EXPECT_EQ(seen(now), (Seen{2, 1, 0.4}));
    sql("UPDATE word_events SET error_types = '[]'");
    EXPECT_EQ(seen(now), (Seen{2, 1, 0.4}));
    sql("UPDATE word_events SET classification_source = 'pipeline_v1' WHERE event_source = 'passive'");
    EXPECT_EQ(seen(now), (Seen{2, 1, 0.4}));
    sql("UPDATE word_events SET was_corrected = 0");
    EXPECT_EQ(seen(now), (Seen{2, 0, 0.4}));
    sql("UPDATE user_word_mastery SET mastery_score = 70");
    EXPECT_EQ(seen(now), (Seen{2, 0, 0.7}));
    sql("UPDATE word_events SET input_source_id = 'de' WHERE timestamp = " + std::to_string(now - 2000));
    EXPECT_EQ(seen(now), (Seen{1, 0, 0.7}));
    // A legacy event counts by its classification: classifying it shows at once. (The
    // schema's guards keep it classified; without the guards a classification decides.)
    std::vector<std::string> guards;
    db.read([&](Connection& c) {
        auto statement = c.prepare("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'word_events'");
        while (statement.step()) guards.push_back(statement.columnText(0));
    });
    for (const auto& guard : guards) sql("DROP TRIGGER " + guard);
    sql("INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
        "was_corrected, was_misspelled, event_source, classification_source, attempt_id) VALUES (" +
        std::to_string(now - 3000) + ", 'com.example.editor', 'us', 'alpha', 'alpha', 0, 0, 'legacy', 'other', "
        "'legacy1')");
    EXPECT_EQ(seen(now), (Seen{1, 0, 0.7}));
    sql("UPDATE word_events SET classification_source = 'legacy_detect' WHERE event_source = 'legacy'");
    EXPECT_EQ(seen(now), (Seen{2, 0, 0.7}));
    // Fifteen days on, the window holds neither event.
    EXPECT_EQ(seen(now + 15 * 86'400'000LL), (Seen{0, 0, 0.7}));
}

// The single word's window is read through the index on the folded word up to
// 25 characters and among the window's events beyond: a word whose folded form
// it shares with another (an apostrophe dropped) counts only its own events,
// and a longer word counts all of its own, as the session's lookup does.
TEST_F(LearnerModelTest, WordEntitiesCountOnlyTheirOwnSpelling) {
    const std::int64_t now = currentTimeMs();
    using W = test::InsightDatabase::Word;
    const std::string longWord = "pneumonoultramicroscopicsilicovolcanoconiosis";  // 45 characters
    for (const std::string word : {"don't", "dont", "abcdefghijklmnopqrstuvwxy", longWord.c_str()}) {
        sql("INSERT INTO user_word_mastery (word, passive_observation_count, mastery_score, frequency_weight_norm, "
            "last_mastery_compute_ms) VALUES ('" + (word == "don't" ? std::string("don''t") : word) +
            "', 20, 40, 0.5, 1)");
    }
    db.word(W(now - 1000, "Don't", "com.example.editor", true));
    db.word(W(now - 2000, "don't"));
    db.word(W(now - 3000, "dont"));
    db.word(W(now - 4000, "don\u2019t"));  // another apostrophe: another word
    db.word(W(now - 5000, "abcdefghijklmnopqrstuvwxy"));
    db.word(W(now - 6000, longWord));
    db.word(W(now - 7000, longWord, "com.example.editor", true));
    const struct {
        std::string word;
        std::int64_t occurrences, errors;
    } cases[] = {{"Don't", 2, 1}, {"dont", 1, 0}, {"abcdefghijklmnopqrstuvwxy", 1, 0}, {longWord, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const auto single = model.wordEntity(c.word, "us", now, db.manager.get());
        ASSERT_TRUE(single);
        EXPECT_EQ(single->occurrences14d, c.occurrences);
        EXPECT_EQ(single->errors14d, c.errors);
        const auto batch = model.masteryEntities({{c.word, Kind::word}}, "us", now, db.manager.get());
        const auto found = batch.find(MasteryTarget{text::lowercased(c.word), Kind::word});
        ASSERT_NE(found, batch.end());
        EXPECT_EQ(found->second.occurrences14d, c.occurrences);
    }
}

// --- history

TEST_F(LearnerModelTest, DrillDayStreakAndSignalStreaks) {
    const std::int64_t now = currentTimeMs();
    EXPECT_EQ(model.drillDayStreak(db.manager.get()), 0);
    drill(now - 3 * test::kInsightDay, 98.5);
    drill(now - test::kInsightDay, 100);
    drill(now + test::kInsightDay, 100);  // a clock change: passed over
    EXPECT_EQ(model.drillDayStreak(db.manager.get()), 0);
    drill(now, 100);
    EXPECT_EQ(model.drillDayStreak(db.manager.get()), 2);
    EXPECT_EQ(model.perfectAccuracyStreak(db.manager.get()), 3);
    EXPECT_EQ(model.drillSessionCount(db.manager.get()), 4);

    const std::vector<double> signals{0.9, 0.0, 0.2, 0.4};  // oldest first
    for (std::size_t i = 0; i < signals.size(); ++i) {
        db.write([&](Connection& c) {
            InsightObservation observation;
            observation.sessionId = 1;
            observation.timestamp = now - 10'000 + static_cast<std::int64_t>(i);
            observation.drillType = "keyFocus";
            observation.insightType = "hesitation";
            observation.attributionTarget = "e";
            observation.signal = signals[i];
            observation.primaryOrSecondary = "primary";
            insertRecord(c, observation);
        });
    }
    EXPECT_EQ(model.positiveSignalStreak(InsightType::hesitation, "e", db.manager.get()), 2);
    EXPECT_EQ(model.signalRange(InsightType::hesitation, "e", db.manager.get()), (std::pair{0.0, 0.9}));
    EXPECT_EQ(model.signalRange(InsightType::fatigue, "e", db.manager.get()), std::nullopt);
    EXPECT_EQ(model.lastSignal(InsightType::hesitation, "e", db.manager.get()), 0.4);
    EXPECT_EQ(model.observationCount(InsightType::hesitation, "e", db.manager.get()), 4);
    EXPECT_EQ(model.recentAttributedObservations(10, db.manager.get()).size(), 4u);
}

// A history read that fails gives its neutral answer each time it is asked,
// and one line naming its place and the database's error.
TEST_F(LearnerModelTest, AFailingHistoryReadGivesItsNeutralAnswerAndOneTrace) {
    drill(currentTimeMs(), 100);
    sql("DROP TABLE drill_sessions");
    const test::LogRingMark mark;
    for (int asked = 0; asked < 3; ++asked) {
        EXPECT_TRUE(model.recentDrillSessions(5, db.manager.get()).empty());
        EXPECT_TRUE(model.todayDrillSessions(db.manager.get()).empty());
        EXPECT_EQ(model.perfectAccuracyStreak(db.manager.get()), 0);
    }
    const auto lines = mark.linesSince();
    for (const std::string site : {"recent_drill_sessions", "today_drill_sessions", "perfect_accuracy_streak"}) {
        const std::string label = "label=user_typing_model." + site + " error_type=";
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.find(label) != std::string::npos &&
                                           line.find("error_domain=database") != std::string::npos;
                                }),
                  1)
            << site;
    }
}

// --- pre-drill measures

TEST(PreDrillPairsTest, KeyPairsParseFromArrowsAndText) {
    using P = UserTypingModel::KeyPair;
    const std::vector<std::pair<std::string, std::optional<P>>> cases{
        {"t->h", P{"t", "h"}}, {"t\u2192h", P{"t", "h"}}, {"TH", P{"t", "h"}},
        {"th ", std::nullopt},  {"tha", std::nullopt},     {"t->", std::nullopt}};
    for (const auto& [text, pair] : cases) EXPECT_EQ(UserTypingModel::parseKeyPair(text), pair) << text;
    EXPECT_EQ(UserTypingModel::consecutivePairs("Caf\u00e9"), (std::vector<P>{{"c", "a"}, {"a", "f"}, {"f", "e"}}));
}

TEST_F(LearnerModelTest, PreDrillScoresWeighTheTargetsPairsAndKeys) {
    using T = UserTypingModel::DrillTarget;
    transition("a", "b", 300, 0.03, 150);  // scores 100
    transition("c", "d", 100, 0.24, 360);  // a 0.8, s 0.5: 65
    transition("e", "f", 29, 0.0, 100);    // too few
    EXPECT_EQ(UserTypingModel::preDrillMasteryScore(T{DrillTargetKind::bigram, "ab", {}}, db.manager.get()),
              MasteryScore(100, false, true));
    EXPECT_EQ(UserTypingModel::preDrillMasteryScore(T{DrillTargetKind::bigram, "cd", {}}, db.manager.get()),
              MasteryScore(65, false, false));
    EXPECT_EQ(UserTypingModel::preDrillMasteryScore(T{DrillTargetKind::bigram, "ef", {}}, db.manager.get()),
              MasteryScore(0, true, false));
    // 100 x 300 and 65 x 100 weigh to 91.25.
    EXPECT_EQ(UserTypingModel::preDrillMasteryScore(T{DrillTargetKind::bigramSet, "", {"ab", "c->d"}},
                                                    db.manager.get()),
              MasteryScore(91, false, false));
    EXPECT_EQ(UserTypingModel::preDrillMasteryScore(T{DrillTargetKind::bigram, "tha", {}}, db.manager.get()),
              MasteryScore(0, true, false));

    sql("INSERT INTO key_stats_v2 (key_char, total_presses, correct_presses, confidence_score, keycode, "
        "input_source_id, modifier_flags) VALUES ('k', 200, 180, 0, 1, 'us', 0), ('K', 0, 0, 0, 2, 'us', 0)");
    EXPECT_EQ(UserTypingModel::preDrillMasteryScore(T{DrillTargetKind::key, "K", {}}, db.manager.get()),
              MasteryScore(95, false, false));
}

TEST_F(LearnerModelTest, PlateauAndDeltaNeedRecentRowsAndEnoughDrills) {
    using T = UserTypingModel::DrillTarget;
    const T target{DrillTargetKind::bigram, "ab", {}};
    transition("a", "b", 300, 0.03, 150, 80.4, 80);
    EXPECT_EQ(UserTypingModel::recentMasteryDelta(target, db.manager.get()), std::nullopt);
    sql("INSERT INTO letter_transitions_daily (date, from_char, to_char, input_source_id, error_count, total_count) "
        "VALUES (date('now', 'localtime', '-7 days'), 'a', 'b', 'us', 0, 5)");
    EXPECT_EQ(UserTypingModel::recentMasteryDelta(target, db.manager.get()), 0);

    drill(1, 90, "ab", "bigram");
    drill(2, 90, "ab");
    drill(3, 90, "ab", "word");
    EXPECT_FALSE(UserTypingModel::isPlateaued(target, 3, db.manager.get()));
    drill(4, 90, "ab", "bigram");
    EXPECT_TRUE(UserTypingModel::isPlateaued(target, 3, db.manager.get()));
    EXPECT_FALSE(UserTypingModel::isPlateaued(target, 0, db.manager.get()));
}

// --- backfill

TEST_F(LearnerModelTest, TheBackfillCountsNoEventTwiceWhenItsRecomputeFailed) {
    const std::int64_t now = currentTimeMs();
    for (int i = 0; i < 3; ++i) db.word({now - test::kInsightHour - i, "hello"});
    sql("DELETE FROM user_word_mastery");
    sql("CREATE TRIGGER refuse_compute BEFORE INSERT ON settings WHEN NEW.key = 'last_mastery_compute_ms' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const MasteryEngine engine;
    model.backfillWordMasteryIfNeeded(db.manager.get(), engine);
    const auto filled = count("SELECT total_observations FROM user_word_mastery WHERE word = 'hello'");
    EXPECT_GT(filled, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key = 'user_word_mastery_backfill_v1_complete'"), 0);

    sql("DROP TRIGGER refuse_compute");
    model.backfillWordMasteryIfNeeded(db.manager.get(), engine);
    EXPECT_EQ(count("SELECT total_observations FROM user_word_mastery WHERE word = 'hello'"), filled);
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key = 'user_word_mastery_backfill_v1_complete' AND "
                    "value = '1'"),
              1);
}

// Quitting closes the database under the job: one stop line, no failure, and
// the next launch runs it.
TEST_F(LearnerModelTest, AQuitStopsTheBackfillWithoutAFailure) {
    db.word({currentTimeMs() - test::kInsightHour, "hello"});
    sql("DELETE FROM user_word_mastery");
    db.manager->shutdown();
    const auto before = AppLog::recentLines(1000).size();
    const MasteryEngine engine;
    model.backfillWordMasteryIfNeeded(db.manager.get(), engine);
    const auto lines = AppLog::recentLines(1000);
    int stopped = 0;
    for (std::size_t i = before; i < lines.size(); ++i) {
        if (lines[i].find("background_job_stopped_for_quit") != std::string::npos) ++stopped;
        EXPECT_EQ(lines[i].find("failed"), std::string::npos) << lines[i];
    }
    EXPECT_EQ(stopped, 1);

    db.manager->openDatabase(false);
    model.backfillWordMasteryIfNeeded(db.manager.get(), engine);
    EXPECT_GT(count("SELECT total_observations FROM user_word_mastery WHERE word = 'hello'"), 0);
}

// The fill goes a word a write here; a write that fails leaves the words
// before it recorded and saved as done, and the next launch goes on from
// there, counting each word once.
// A setting's stored text, "(none)" when it is not set.
std::string settingText(test::InsightDatabase& database, const char* key) {
    return database.read([&](Connection& c) {
        return c.fetchOne<std::string>("SELECT value FROM settings WHERE key = ?", std::string(key)).value_or("(none)");
    });
}

TEST_F(LearnerModelTest, TheFillGoesInStepsAndAFailedOneResumesWhereTheLastEnded) {
    const std::int64_t now = currentTimeMs();
    const auto prepare = [&](test::InsightDatabase& database) {
        database.word({now - 3 * test::kInsightDay, "alpha"});
        database.word({now - 2 * test::kInsightDay, "world", "com.example.editor", true});
        for (int i = 0; i < 3; ++i) database.word({now - test::kInsightHour - i, "hello"});
        database.write(
            [](Connection& c) { c.execute("DELETE FROM user_word_mastery; DELETE FROM user_word_mastery_daily"); });
    };
    const auto counts = [](test::InsightDatabase& database) {
        return database.read([](Connection& c) {
            return c.fetchColumn<std::string>(
                "SELECT word || ' ' || total_observations || ' ' || total_correct || ' ' || sum_duration_ms FROM "
                "user_word_mastery UNION ALL SELECT date || ' ' || word || ' ' || total_count FROM "
                "user_word_mastery_daily ORDER BY 1");
        });
    };
    test::InsightDatabase reference;
    prepare(reference);
    model.backfillWordMasteryIfNeeded(reference.manager.get(), MasteryEngine{});
    const auto expected = counts(reference);

    prepare(db);
    sql("CREATE TRIGGER refuse_world BEFORE INSERT ON user_word_mastery_daily WHEN NEW.word = 'world' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    model.backfillWordMasteryIfNeeded(db.manager.get(), MasteryEngine{}, std::chrono::milliseconds(0));
    EXPECT_EQ(settingText(db, UserTypingModel::kWordMasteryBackfillFilledKey), "(none)");
    EXPECT_NE(settingText(db, UserTypingModel::kWordMasteryBackfillProgressKey), "(none)");
    EXPECT_EQ(count("SELECT total_observations FROM user_word_mastery WHERE word = 'alpha'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_word_mastery WHERE word IN ('world', 'hello')"), 0);

    sql("DROP TRIGGER refuse_world");
    model.backfillWordMasteryIfNeeded(db.manager.get(), MasteryEngine{}, std::chrono::milliseconds(0));
    EXPECT_EQ(counts(db), expected);
    EXPECT_EQ(settingText(db, UserTypingModel::kWordMasteryBackfillFilledKey), "1");
    EXPECT_EQ(settingText(db, UserTypingModel::kWordMasteryBackfillProgressKey), "(none)");
}

// A launch killed once the fill has committed, in the recompute or right after
// it, leaves the fill's marker; the next launch finishes without filling again.
TEST_F(LearnerModelTest, AKillAfterTheBackfillsFillCountsNothingTwiceAtTheNextLaunch) {
    const std::int64_t now = currentTimeMs();
    const auto prepare = [&](test::InsightDatabase& database) {
        for (int i = 0; i < 3; ++i) database.word({now - test::kInsightHour - i, "hello"});
        database.word({now - 2 * test::kInsightDay, "world", "com.example.editor", true});
        database.word({now - 40 * test::kInsightDay, "older"});
        database.write(
            [](Connection& c) { c.execute("DELETE FROM user_word_mastery; DELETE FROM user_word_mastery_daily"); });
    };
    const auto counts = [](test::InsightDatabase& database) {
        return database.read([](Connection& c) {
            return c.fetchColumn<std::string>(
                "SELECT word || ' ' || total_observations || ' ' || total_correct || ' ' || passive_observation_count "
                "|| ' ' || sum_duration_ms || ' ' || sum_char_count FROM user_word_mastery UNION ALL "
                "SELECT date || ' ' || word || ' ' || total_count || ' ' || correct_count || ' ' || sum_duration_ms "
                "FROM user_word_mastery_daily ORDER BY 1");
        });
    };
    test::InsightDatabase reference;
    prepare(reference);
    model.backfillWordMasteryIfNeeded(reference.manager.get(), MasteryEngine{});
    const auto expected = counts(reference);
    ASSERT_FALSE(expected.empty());

    struct Case {
        const char* name;
        MasteryEngine killing;
    };
    const std::vector<Case> cases{
        {"in the recompute", MasteryEngine({}, [](Connection&, std::int64_t) { std::raise(SIGKILL); })},
        {"after the recompute", MasteryEngine([](DatabaseManager&) { std::raise(SIGKILL); })},
    };
    for (const auto& c : cases) {
        test::InsightDatabase crashed;
        prepare(crashed);
        const int status = test::statusOfChildRun(
            crashed, [&] { model.backfillWordMasteryIfNeeded(crashed.manager.get(), c.killing); });
        ASSERT_TRUE(test::killedBySigkill(status)) << c.name << ": wait status " << status;
        EXPECT_EQ(settingText(crashed, UserTypingModel::kWordMasteryBackfillFilledKey), "1") << c.name;
        EXPECT_EQ(settingText(crashed, UserTypingModel::kWordMasteryBackfillKey), "(none)") << c.name;

        model.backfillWordMasteryIfNeeded(crashed.manager.get(), MasteryEngine{});
        EXPECT_EQ(counts(crashed), expected) << c.name;
        EXPECT_EQ(settingText(crashed, UserTypingModel::kWordMasteryBackfillKey), "1") << c.name;
    }
}

}  // namespace
}  // namespace tarnwick
