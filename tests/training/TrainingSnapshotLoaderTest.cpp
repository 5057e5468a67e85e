#include <gtest/gtest.h>

#include "models/queries/ColdStartQueries.hpp"
#include "shared/Formatters.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"
#include "tests/support/TempHome.hpp"
#include "training/TrainingSnapshotLoader.hpp"

namespace tarnwick {
namespace training_snapshot_loader_test {

using test::kInsightDay;
using test::kInsightHour;
using EntityType = MasteryTarget::EntityType;

struct Step {
    std::string target;
    EntityType type;
    DrillType drillType;
    CurriculumRationale rationale = CurriculumRationale::highSeverity;
    double lift = 1.0;
};

// The Training tab's two loaders on an encrypted database of the program's
// schema, with an open curriculum session planted as the planner stores one.
class TrainingSnapshotLoaderTest : public ::testing::Test {
protected:
    // What the loads post to the main thread waits in the fixture's queue; nothing waits for it.
    TrainingSnapshotLoaderTest() {
        MainThreadExecutor::install(&database.fixture.mainThread);
        setBaselineComplete(true);
    }
    ~TrainingSnapshotLoaderTest() override {
        database.manager->shutdown();
        MainThreadExecutor::install(nullptr);
    }

    // The baseline count is kept in the standard preferences, here under a home of the test's own.
    static void setBaselineComplete(bool complete) {
        Preferences::standard().set(cold_start_queries::kBaselineColdStartCompletedKey, complete ? std::int64_t{1} : 0);
    }

    // The day of the fixture's clock, which every seeded row is timed by.
    std::string todayKey() const {
        return formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(now)));
    }

    TrainingStore::LoadContext context() const {
        TrainingStore::LoadContext load;
        load.layoutID = "us";
        load.todayKey = todayKey();
        return load;
    }

    void openSession(const std::vector<Step>& steps) {
        database.write([&](Connection& db) {
            db.run("INSERT INTO curriculum_sessions (created_at_ms, step_count) VALUES (?, ?)", now - 60'000,
                   static_cast<std::int64_t>(steps.size()));
            const auto session = db.lastInsertRowid();
            std::int64_t ordinal = 0;
            for (const auto& step : steps) {
                db.run("INSERT INTO curriculum_steps (session_id, ordinal, target, target_type, drill_type, "
                       "exercise_format, rationale, projected_lift_wpm, plan_item_rationale_json, created_at_ms) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       session, ordinal++, step.target, std::string(rawValue(step.type)),
                       std::string(rawValueOf(step.drillType)), std::string(rawValueOf(defaultFormat(step.drillType))),
                       std::string(rawValueOf(step.rationale)), step.lift,
                       PlanItemRationale{"your SFB " + step.target + " costs time"}.encodeJSON(), now - 60'000);
            }
        });
    }
    std::int64_t sessionCount() {
        return database.read([](Connection& db) {
            return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM curriculum_sessions").value_or(0);
        });
    }

    // A key of the learner model with its presses and misses of today.
    void key(const std::string& character, std::int64_t keycode, std::int64_t presses, std::int64_t misses) {
        const auto today = todayKey();
        database.write([&](Connection& db) {
            db.run("INSERT INTO key_stats_v2 (keycode, input_source_id, key_char, total_presses, correct_presses, "
                   "confidence_score, last_updated, mastery_score, recent_mastery, last_mastery_compute) "
                   "VALUES (?, 'us', ?, ?, ?, 0.5, ?, 0.6, 0.6, ?)",
                   keycode, character, presses, presses - misses, now, now);
            db.run("INSERT INTO key_stats_daily (date, keycode, input_source_id, key_char, total_presses, "
                   "correct_presses) VALUES (?, ?, 'us', ?, ?, ?)",
                   today, keycode, character, presses, presses - misses);
        });
    }

    // A word of the learner model whose spaced review at interval index 0 fell due `overdueMs` ago.
    void wordReview(const std::string& word, std::int64_t overdueMs) {
        database.write([&](Connection& db) {
            db.run("INSERT INTO user_word_mastery (word, total_observations, total_correct, passive_observation_count, "
                   "mastery_score, recent_mastery, spacing_interval_index, next_spacing_due_ms, first_observed_ms, "
                   "last_observation_ms, last_mastery_compute_ms) VALUES (?, 30, 27, 30, 0.8, 0.8, 0, ?, ?, ?, ?)",
                   word, now - overdueMs, now - 30 * kInsightDay, now - kInsightDay, now);
        });
    }

    void graduatedPattern(const std::string& pathologyClass) {
        database.write([&](Connection& db) {
            db.run("INSERT INTO pathology_mastery (input_source_id, pathology_class, severity_flags, graduated_at_ms) "
                   "VALUES ('us', ?, 0, ?)",
                   pathologyClass, now - kInsightHour);
        });
    }

    test::TempHome home;
    test::InsightDatabase database;
    // The loader reads the real clock itself: the rows lie hours or days from its windows' edges.
    const std::int64_t now = currentTimeMs();
};

std::vector<std::string> glyphs(const std::vector<TrainingFocusTarget>& targets) {
    std::vector<std::string> out;
    for (const auto& target : targets) out.push_back(std::to_string(target.rank) + ":" + target.glyph);
    return out;
}

TEST_F(TrainingSnapshotLoaderTest, AReliableKeyIsNoTargetAndTheRanksCloseUp) {
    // Misses of 4 % make a key reliable; 5 % does not.
    key("e", 14, 100, 4);
    key("q", 12, 100, 20);
    key("t", 17, 100, 5);
    graduatedPattern("SFB");
    graduatedPattern("shift_chord");
    EXPECT_FALSE(loadOpenSessionTrainingSnapshot(database.manager.get(), context(), {}));  // no open session
    EXPECT_EQ(sessionCount(), 0);  // and the fast loader plans none

    openSession({{"e", EntityType::key, DrillType::keyFocus},
                 {"q", EntityType::key, DrillType::keyFocus},
                 {"t", EntityType::key, DrillType::keyFocus},
                 {"z", EntityType::key, DrillType::keyFocus}});
    const auto full = loadTrainingSnapshot(database.manager.get(), context(), {});
    EXPECT_EQ(sessionCount(), 1);  // the open session was reused
    EXPECT_EQ(glyphs(full.targets), (std::vector<std::string>{"1:q", "2:t", "3:z"}));
    ASSERT_EQ(full.targets.size(), 3u);
    EXPECT_EQ(full.targets[0].count, 100);
    EXPECT_EQ(full.targets[0].errorCount, 20);
    EXPECT_DOUBLE_EQ(full.targets[0].rate, 20);
    EXPECT_EQ(full.targets[2].count, 0);  // a key the learner model does not know
    EXPECT_EQ(full.targets[0].diagnosisPlainLanguage, "your pattern q costs time");
    EXPECT_FALSE(full.daysCollected);
    // A graduated "SFB" shows as "pattern"; other classes keep their glyph.
    std::vector<std::string> graduated;
    for (const auto& pattern : full.graduated) graduated.push_back(pattern.glyph);
    std::sort(graduated.begin(), graduated.end());
    EXPECT_EQ(graduated, (std::vector<std::string>{"pattern", "shift_chord"}));

    // The fast loader reads the same ranks from the open session alone.
    const auto fast = loadOpenSessionTrainingSnapshot(database.manager.get(), context(), {});
    ASSERT_TRUE(fast.has_value());
    EXPECT_EQ(glyphs(fast->targets), glyphs(full.targets));
    ASSERT_EQ(fast->diagnoses.size(), 3u);
    EXPECT_FALSE(fast->diagnoses[0].isFocusTarget);
    EXPECT_EQ(fast->confidence.kind, ConfidenceLevel::Kind::low);
    EXPECT_EQ(fast->confidence.caveat, "Refreshing latest rankings");
    EXPECT_TRUE(fast->graduated.empty());
    EXPECT_TRUE(fast->watchlist.empty());
    EXPECT_FALSE(fast->shouldShowDrillNudge);
    EXPECT_EQ(sessionCount(), 1);
}

TEST_F(TrainingSnapshotLoaderTest, ColdStartKeepsOnlyTheGraduatedPatterns) {
    setBaselineComplete(false);
    for (int day = 1; day <= 3; ++day) database.word({now - day * kInsightDay, std::string(500, 'a')});
    key("q", 12, 100, 20);
    graduatedPattern("sfb");
    openSession({{"q", EntityType::key, DrillType::keyFocus}});

    const auto full = loadTrainingSnapshot(database.manager.get(), context(), {});
    EXPECT_EQ(full.daysCollected, 3);
    EXPECT_TRUE(full.targets.empty());
    EXPECT_TRUE(full.diagnoses.empty());
    EXPECT_TRUE(full.watchlist.empty());
    EXPECT_TRUE(full.mistypePairsByTargetId.empty());
    EXPECT_EQ(full.confidence.kind, ConfidenceLevel::Kind::none);
    ASSERT_EQ(full.graduated.size(), 1u);
    EXPECT_EQ(full.graduated[0].glyph, "pattern");

    const auto fast = loadOpenSessionTrainingSnapshot(database.manager.get(), context(), {});
    ASSERT_TRUE(fast.has_value());  // the baseline card shows at once
    EXPECT_EQ(fast->daysCollected, 3);
    EXPECT_TRUE(fast->targets.empty());
    EXPECT_TRUE(fast->diagnoses.empty());
}

TEST_F(TrainingSnapshotLoaderTest, ALoneWordReviewShowsOnlyOnceItIsOverdue) {
    // Interval index 0 allows 12 hours of grace.
    wordReview("their", 13 * kInsightHour);
    openSession({{"their", EntityType::word, DrillType::wordReplay, CurriculumRationale::spacingDue, 0.2}});
    const auto overdue = loadOpenSessionTrainingSnapshot(database.manager.get(), context(), {});
    ASSERT_TRUE(overdue.has_value());
    ASSERT_EQ(overdue->targets.size(), 1u);
    EXPECT_EQ(overdue->targets[0].rank, 1);
    EXPECT_EQ(overdue->targets[0].glyph, "their");
    EXPECT_EQ(overdue->targets[0].diagnosisPlainLanguage,
              "This scheduled word review is overdue, so it is worth a quick spaced-repetition check-in.");

    database.write([&](Connection& db) {
        db.run("UPDATE user_word_mastery SET next_spacing_due_ms = ? WHERE word = 'their'", now - 11 * kInsightHour);
    });
    // No targets and no baseline count: the fast loader leaves the tab to the full load.
    EXPECT_FALSE(loadOpenSessionTrainingSnapshot(database.manager.get(), context(), {}));
    const auto full = loadTrainingSnapshot(database.manager.get(), context(), {});
    EXPECT_TRUE(full.targets.empty());
}

// With no planned word step to replay, the word drill comes from the problem words.
TEST_F(TrainingSnapshotLoaderTest, WithoutAPlannedWordTheWordDrillIsTheProblemWords) {
    using W = test::InsightDatabase::Word;
    // The program's manager knows the word list; the fixture's knows none.
    database.manager->shutdown();
    auto deps = database.fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    deps.currentWordSet = [] {
        return std::make_shared<const std::unordered_set<std::string>>(std::unordered_set<std::string>{"hello"});
    };
    database.manager = DatabaseManager::create(deps);
    database.manager->openDatabase(true);
    for (int i = 1; i <= 4; ++i) database.word(W(now - i * kInsightHour, "hello", "com.example.editor", i != 4));
    key("q", 12, 100, 20);
    openSession({{"q", EntityType::key, DrillType::keyFocus}});
    const auto full = loadTrainingSnapshot(database.manager.get(), context(), {});
    std::vector<std::string> words;
    for (const auto& diagnosis : full.diagnoses) {
        if (diagnosis.drillType == DrillType::wordReplay) words.push_back(diagnosis.target);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"hello"}));
}

}  // namespace training_snapshot_loader_test
}  // namespace tarnwick
