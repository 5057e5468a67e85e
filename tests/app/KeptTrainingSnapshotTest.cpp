#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/KeptTrainingSnapshot.hpp"
#include "curriculum/CurriculumPlanner.hpp"
#include "learner/MasteryEngine.hpp"
#include "models/DatabaseManager.hpp"
#include "models/UnclassifiedWordsIndex.hpp"
#include "models/queries/ColdStartQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/Formatters.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"
#include "tests/support/TempHome.hpp"
#include "training/TrainingSnapshotLoader.hpp"

namespace tarnwick {
namespace {

using test::kInsightHour;

// The Training tab's full load on an encrypted database of the program's
// schema: an open session of three keys, the learner model's counts of
// them, a graduated pattern and a corrected word.
class KeptTrainingSnapshotTest : public ::testing::Test {
protected:
    KeptTrainingSnapshotTest() {
        MainThreadExecutor::install(&database.fixture.mainThread);
        Preferences::standard().set(cold_start_queries::kBaselineColdStartCompletedKey, std::int64_t{1});
        database.write([&](Connection& db) {
            db.run("INSERT INTO curriculum_sessions (created_at_ms, step_count) VALUES (?, 3)", now - 60'000);
            const auto session = db.lastInsertRowid();
            std::int64_t ordinal = 0;
            for (const std::string key : {"q", "t", "z"}) {
                db.run("INSERT INTO curriculum_steps (session_id, ordinal, target, target_type, drill_type, "
                       "exercise_format, rationale, projected_lift_wpm, plan_item_rationale_json, created_at_ms) "
                       "VALUES (?, ?, ?, 'key', 'keyFocus', 'classic', 'highSeverity', 1.0, ?, ?)",
                       session, ordinal++, key, PlanItemRationale{"your " + key + " costs time"}.encodeJSON(),
                       now - 60'000);
            }
            for (const auto& [key, keycode, misses] : {std::tuple{"q", 12, 20}, std::tuple{"t", 17, 9}}) {
                db.run("INSERT INTO key_stats_v2 (keycode, input_source_id, key_char, total_presses, correct_presses, "
                       "confidence_score, last_updated, mastery_score, recent_mastery, last_mastery_compute) "
                       "VALUES (?, 'us', ?, 100, ?, 0.5, ?, 0.6, 0.6, ?)",
                       keycode, std::string(key), 100 - misses, now, now);
                db.run("INSERT INTO key_stats_daily (date, keycode, input_source_id, key_char, total_presses, "
                       "correct_presses) VALUES (?, ?, 'us', ?, 100, ?)",
                       today(), keycode, std::string(key), 100 - misses);
            }
            db.run("INSERT INTO pathology_mastery (input_source_id, pathology_class, severity_flags, graduated_at_ms) "
                   "VALUES ('us', 'shift_chord', 0, ?)",
                   now - kInsightHour);
        });
        database.word({now - 120'000, "quiet"});
        database.word({now - 40 * test::kInsightDay, "older"});
        // The error kinds filled, and a corrected word of today and one of
        // 40 days ago the repair sweep has yet to classify.
        database.write([](Connection& db) {
            db.execute("INSERT INTO settings (key, value) VALUES ('t6_error_classifier_backfill_v1_done', '1')");
            db.execute(unclassified_words_index::kCreate);
            db.execute("UPDATE word_events SET event_source = 'passive', was_corrected = 1, classified_at_ms = NULL");
        });
    }
    ~KeptTrainingSnapshotTest() override {
        database.manager->shutdown();
        MainThreadExecutor::install(nullptr);
    }

    std::string today() const {
        return formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(now)));
    }
    TrainingStore::LoadContext context(std::optional<std::string> stage = std::nullopt) const {
        TrainingStore::LoadContext load;
        load.layoutID = "us";
        load.todayKey = today();
        load.stage = std::move(stage);
        return load;
    }
    TrainingSnapshot keptOrLoaded(const TrainingStore::LoadContext& load) {
        return keptOrLoadedTrainingSnapshot(database.manager.get(), load, {}, [this] { ++masteryRuns; });
    }
    // Marks the kept record, so a load that returns it shows the mark.
    void markKept() {
        database.write([](Connection& db) {
            const auto key = std::string(kept_training_snapshot::kKeyPrefix) + "us";
            auto record = nlohmann::json::parse(Setting::fetchValue(db, key).value());
            record["caveat"] = "kept";
            Setting::upsert(db, Setting{key, record.dump()});
        });
    }
    static bool isKept(const TrainingSnapshot& snapshot) { return snapshot.confidence.caveat == "kept"; }
    // A word typed now, inside the caller's write.
    void typeAWord(Connection& db) const {
        WordEvent event;
        event.timestamp = now;
        event.finalWord = event.firstAttempt = "more";
        event.inputSourceId = "us";
        word_event_insert_queries::insertWordEvent(event, db);
    }
    // The whole snapshot as kept, for comparing two.
    static std::string whole(const TrainingSnapshot& snapshot) {
        return kept_training_snapshot::encode("", snapshot, 0) + (snapshot.shouldShowDrillNudge ? "+nudge" : "");
    }

    test::TempHome home;
    test::InsightDatabase database;
    const std::int64_t now = currentTimeMs();
    int masteryRuns = 0;
};

// The kept load is the computed one, field for field, and serves a second
// load with nothing new; the mastery run still goes first each time.
TEST_F(KeptTrainingSnapshotTest, AKeptLoadEqualsTheComputedOne) {
    const auto first = keptOrLoaded(context());
    ASSERT_FALSE(first.targets.empty());
    EXPECT_FALSE(first.graduated.empty());
    const auto computed = loadTrainingSnapshot(database.manager.get(), context(), {});
    EXPECT_EQ(whole(first), whole(computed));

    const auto kept = keptOrLoaded(context());
    EXPECT_EQ(whole(kept), whole(computed));
    EXPECT_EQ(kept.targets, computed.targets);
    EXPECT_EQ(kept.watchlist, computed.watchlist);
    EXPECT_EQ(kept.graduated, computed.graduated);
    EXPECT_EQ(kept.mistypePairsByTargetId, computed.mistypePairsByTargetId);
    EXPECT_EQ(kept.daysCollected, computed.daysCollected);
    EXPECT_EQ(kept.confidence.kind, computed.confidence.kind);
    EXPECT_EQ(kept.confidence.caveat, computed.confidence.caveat);
    ASSERT_EQ(kept.diagnoses.size(), computed.diagnoses.size());
    for (std::size_t i = 0; i < kept.diagnoses.size(); ++i) {
        EXPECT_EQ(kept.diagnoses[i].target, computed.diagnoses[i].target);
        EXPECT_EQ(kept.diagnoses[i].baselineMeasure, computed.diagnoses[i].baselineMeasure);
        EXPECT_EQ(kept.diagnoses[i].rationale, computed.diagnoses[i].rationale);
    }
    EXPECT_GE(kept.loadedAtMs, first.loadedAtMs);
    EXPECT_EQ(masteryRuns, 2);

    markKept();
    EXPECT_TRUE(isKept(keptOrLoaded(context())));
    EXPECT_FALSE(isKept(keptOrLoaded(context("3")))) << "another stage";
}

// A mastery run that finds nothing new leaves the token as it was, however
// long after the last one it runs that day; one after new typing moves it.
TEST_F(KeptTrainingSnapshotTest, AMasteryRunWithNothingNewKeepsTheLoad) {
    if (formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(now - 3 * 60'000))) != today()) {
        GTEST_SKIP() << "the runs would fall on two days";
    }
    const MasteryEngine engine;
    const auto token = [&] {
        return database.read([&](Connection& db) { return kept_training_snapshot::changeToken(db, context(), now); });
    };
    ASSERT_TRUE(engine.recomputeIfDue(*database.manager, true, now - 3 * 60'000));
    const auto before = token();
    ASSERT_TRUE(before);
    ASSERT_TRUE(engine.recomputeIfDue(*database.manager, true, now - 60'000));
    EXPECT_EQ(token(), before);

    database.write([&](Connection& db) {
        db.run("UPDATE key_stats_v2 SET total_presses = total_presses + 400, correct_presses = correct_presses + 400, "
               "sum_flight_ms = sum_flight_ms + 40000, flight_count = flight_count + 400");
    });
    const auto typed = token();
    ASSERT_TRUE(engine.recomputeIfDue(*database.manager, true, now));
    EXPECT_NE(token(), typed);
}

// A load that plans a new session, its open one gone stale, is kept at the
// counts its plan left, so the next load finds it current. Only the plan may
// have moved since the load's counts: a step done or a word typed alongside
// leaves it at counts the next load does not find.
TEST_F(KeptTrainingSnapshotTest, ALoadThatPlansIsKeptAtTheCountsItLeft) {
    database.write([&](Connection& db) {
        db.run("UPDATE curriculum_sessions SET created_at_ms = ?", now - CurriculumPlanner::kStaleSessionMs - 60'000);
    });
    const auto sessions = [&] {
        return database.read(
            [](Connection& db) { return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM curriculum_sessions").value_or(0); });
    };
    keptOrLoaded(context());
    ASSERT_EQ(sessions(), 2) << "the stale session planned anew";
    markKept();
    EXPECT_TRUE(isKept(keptOrLoaded(context())));

    const auto token = [&] {
        return *database.read([&](Connection& db) { return kept_training_snapshot::changeToken(db, context(), now); });
    };
    const auto afterLoad = [&](const std::string& before) {
        return database.read(
            [&](Connection& db) { return kept_training_snapshot::tokenAfterLoad(db, before, now); });
    };
    const auto plan = [](Connection& db) {
        db.run("UPDATE curriculum_sessions SET completed_at_ms = 5 WHERE completed_at_ms IS NULL");
        db.run("INSERT INTO curriculum_sessions (created_at_ms, step_count) VALUES (6, 1)");
        db.run("INSERT INTO curriculum_steps (session_id, ordinal, target, target_type, drill_type, exercise_format, "
               "rationale, created_at_ms) VALUES (?, 0, 'e', 'key', 'keyFocus', 'classic', 'highSeverity', 6)",
               db.lastInsertRowid());
    };
    struct Case {
        const char* alongside;
        std::function<void(Connection&)> apply;
        bool keptAtTheNewCounts;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Connection&) {}, true},
        {"a step done",
         [](Connection& db) { db.execute("UPDATE curriculum_steps SET completed_at_ms = 7 WHERE ordinal = 1"); }, false},
        {"a word typed", [&](Connection& db) { typeAWord(db); }, false},
    };
    for (const auto& c : cases) {
        const auto before = token();
        database.write(plan);
        database.write(c.apply);
        const auto after = token();
        ASSERT_NE(after, before) << c.alongside;
        // Kept otherwise at counts no later token has: the next load computes again.
        EXPECT_EQ(afterLoad(before) == after, c.keptAtTheNewCounts) << c.alongside;
    }
    EXPECT_EQ(afterLoad("not a token"), "not a token");
}

// Typing, a drill, a step done, a mastery value moved and a word of the
// month classified in place each make the load compute again; so do a new day, a
// session old enough to be planned again and a record over an hour old.
TEST_F(KeptTrainingSnapshotTest, WhatTheLoadReadsChangingMakesItComputeAgain) {
    keptOrLoaded(context());
    struct Case {
        const char* change;
        std::function<void(Connection&)> apply;
    };
    const std::vector<Case> cases = {
        {"a word typed", [&](Connection& db) { typeAWord(db); }},
        {"a drill saved",
         [&](Connection& db) {
             db.run("INSERT INTO drill_sessions (timestamp, drill_type, targets, duration_ms, total_words, correct_words, "
                    "accuracy_pct, wpm, baseline_accuracy, improvement_pct) "
                    "VALUES (?, 'keyFocus', '[\"q\"]', 60000, 10, 9, 90, 40, 80, 0)",
                    now);
         }},
        {"a step done", [&](Connection& db) { db.run("UPDATE curriculum_steps SET completed_at_ms = ? WHERE ordinal = 0", now); }},
        {"a key's first press",
         [](Connection& db) {
             db.execute("INSERT INTO key_stats_v2 (keycode, input_source_id, key_char, total_presses, "
                        "correct_presses) VALUES (6, 'us', 'z', 1, 1)");
         }},
        {"a key's mastery moved",
         [](Connection& db) { db.execute("UPDATE key_stats_v2 SET mastery_score = 0.7 WHERE key_char = 'q'"); }},
        {"a key's presses counted in place",
         [](Connection& db) {
             db.execute("UPDATE key_stats_v2 SET total_presses = total_presses + 1 WHERE key_char = 'q'");
         }},
        {"a pair classified", [](Connection& db) {
             db.execute("INSERT INTO letter_transitions (from_char, to_char, input_source_id, total_count, "
                        "pathology_class) VALUES ('q', 'u', 'us', 30, 'rollover')");
             db.execute("UPDATE letter_transitions SET pathology_class = 'same_finger'");
         }},
        {"a pattern's mastery gone", [](Connection& db) { db.execute("DELETE FROM pathology_mastery"); }},
        {"the average flight moved",
         [](Connection& db) { Setting::upsert(db, Setting{MasteryEngine::kAverageFlightKey, "181.5"}); }},
        {"a word's mastery",
         [&](Connection& db) {
             db.run("INSERT INTO user_word_mastery (word, total_observations, total_correct, passive_observation_count, "
                    "mastery_score, recent_mastery, first_observed_ms, last_observation_ms, last_mastery_compute_ms) "
                    "VALUES ('zebra', 3, 2, 3, 0.6, 0.6, ?, ?, ?)",
                    now, now, now);
         }},
        {"a corrected word of the month classified in place",
         [](Connection& db) { db.execute("UPDATE word_events SET classified_at_ms = 1 WHERE final_word = 'quiet'"); }},
    };
    for (const auto& c : cases) {
        keptOrLoaded(context());
        markKept();
        database.write(c.apply);
        EXPECT_FALSE(isKept(keptOrLoaded(context()))) << c.change;
        EXPECT_TRUE(isKept((markKept(), keptOrLoaded(context())))) << "kept again after " << c.change;
    }

    // The sweep classifying an older word changes nothing the load reads (its
    // per-key error kinds are the Keyboard tab's, on rows of their own for
    // keys that had none, which the mastery run then scores), nor does a
    // mastery run that finds nothing new: it stamps only its time.
    keptOrLoaded(context());
    markKept();
    database.write([](Connection& db) {
        db.execute("UPDATE word_events SET classified_at_ms = 1 WHERE final_word = 'older'");
        db.execute("UPDATE key_stats_v2 SET transposition_count = transposition_count + 1");
        db.execute("INSERT INTO key_stats_v2 (keycode, input_source_id, key_char, omission_count) "
                   "VALUES (-1, 'us', 'r', 1)");
    });
    EXPECT_TRUE(isKept(keptOrLoaded(context())));
    database.write([](Connection& db) {
        db.execute("UPDATE key_stats_v2 SET mastery_score = 0.9, ema_flight_ms = 200, last_mastery_compute = 1 "
                   "WHERE keycode = -1");
    });
    EXPECT_TRUE(isKept(keptOrLoaded(context())));
    database.write([&](Connection& db) {
        Setting::upsert(db, Setting{MasteryEngine::kLastComputeKey, std::to_string(now + 60'000)});
        db.run("UPDATE key_stats_v2 SET last_mastery_compute = ? WHERE last_mastery_compute IS NOT NULL", now + 60'000);
        db.run("UPDATE user_word_mastery SET last_mastery_compute_ms = ? WHERE last_mastery_compute_ms IS NOT NULL",
               now + 60'000);
    });
    EXPECT_TRUE(isKept(keptOrLoaded(context())));
    // While the error kinds' backfill runs nothing is kept.
    database.write([](Connection& db) {
        db.execute("UPDATE settings SET value = '0' WHERE key = 't6_error_classifier_backfill_v1_done'");
    });
    EXPECT_FALSE(isKept(keptOrLoaded(context())));
    markKept();
    EXPECT_FALSE(isKept(keptOrLoaded(context())));
    database.write([](Connection& db) {
        db.execute("UPDATE settings SET value = '1' WHERE key = 't6_error_classifier_backfill_v1_done'");
    });

    const auto token = [&](std::int64_t at) {
        return database.read([&](Connection& db) { return kept_training_snapshot::changeToken(db, context(), at); });
    };
    EXPECT_NE(token(now), token(now + 86'400'000)) << "a new day";
    EXPECT_NE(token(now), token(now + 40 * 60'000)) << "an open session past its retry";
    EXPECT_NE(token(now + 40 * 60'000), token(now + 7 * kInsightHour)) << "an open session gone stale";

    const auto snapshot = keptOrLoaded(context());
    const auto text = kept_training_snapshot::encode("t", snapshot, now);
    EXPECT_TRUE(kept_training_snapshot::decode(text, "t", now + kept_training_snapshot::kMaxAgeMs));
    EXPECT_FALSE(kept_training_snapshot::decode(text, "t", now + kept_training_snapshot::kMaxAgeMs + 1));
    EXPECT_FALSE(kept_training_snapshot::decode(text, "t", now - 1)) << "kept after now: a clock set back";
    EXPECT_FALSE(kept_training_snapshot::decode(text, "u", now));
    EXPECT_FALSE(kept_training_snapshot::decode("{\"token\": \"t\"}", "t", now));
    EXPECT_FALSE(kept_training_snapshot::decode("not json", "t", now));
    ASSERT_TRUE(token(now));
    EXPECT_FALSE(database.read([&](Connection& db) { return kept_training_snapshot::load(db, "de", *token(now), now); }));
}

}  // namespace
}  // namespace tarnwick
