#include <gtest/gtest.h>

#include "tests/support/RecordTestSupport.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/BottleneckFocus.hpp"
#include "models/records/DrillRecords.hpp"
#include "models/records/FocusSession.hpp"
#include "models/records/InsightAggregateRecords.hpp"
#include "models/records/InsightUnlockRecords.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/RecordJson.hpp"
#include "models/records/StageRecords.hpp"
#include "models/records/TypingBurst.hpp"

namespace tarnwick {
namespace {

class RecordEdgeCasesTest : public ::testing::Test {
protected:
    Connection& db() { return database_.db(); }
    std::string row(const std::string& sql) { return database_.row(sql); }

    test::RecordDatabase database_;
};

KeyStat keyStat(std::string keyChar) {
    KeyStat stat;
    stat.keyChar = std::move(keyChar);
    stat.totalPresses = 10;
    stat.correctPresses = 9;
    stat.confidenceScore = 0.9;
    stat.keycode = 0;
    stat.inputSourceId = "com.apple.keylayout.US";
    stat.sumSquaredFlightMs = 0;
    stat.sumFlightMs = 0;
    stat.flightCount = 0;
    return stat;
}

TEST_F(RecordEdgeCasesTest, PathologyClassReadsOnlyItsRawTexts) {
    auto stat = keyStat("a");
    stat.pathologyClass = PathologyClass::shiftChord;
    insertRecord(db(), stat);
    EXPECT_EQ(row("SELECT pathology_class FROM key_stats_v2"), "shift_chord");
    EXPECT_EQ(fetchAllRecords<KeyStat>(db()).at(0).pathologyClass, PathologyClass::shiftChord);

    db().execute("UPDATE key_stats_v2 SET pathology_class = NULL");
    EXPECT_FALSE(fetchAllRecords<KeyStat>(db()).at(0).pathologyClass.has_value());

    for (const char* stored : {"'shiftChord'", "'SFB'", "3"}) {
        db().execute(std::string("UPDATE key_stats_v2 SET pathology_class = ") + stored);
        try {
            fetchAllRecords<KeyStat>(db());
            ADD_FAILURE() << stored << " decoded";
        } catch (const RecordDecodingError& error) {
            EXPECT_EQ(error.column(), "pathology_class");
        }
    }
}

TEST_F(RecordEdgeCasesTest, KeyStatsCacheAsJsonUsesColumnNamesAndRawTexts) {
    auto stat = keyStat("a");
    stat.pathologyClass = PathologyClass::shiftChord;
    const auto json = recordToJson(stat);
    EXPECT_EQ(json.at("key_char"), "a");
    EXPECT_EQ(json.at("pathology_class"), "shift_chord");
    EXPECT_TRUE(json.at("mastery_score").is_null());
    EXPECT_EQ(recordToJson(recordFromJson<KeyStat>(json)), json);

    auto wrongClass = json;
    wrongClass["pathology_class"] = "shiftChord";
    EXPECT_THROW(recordFromJson<KeyStat>(wrongClass), RecordDecodingError);
    auto missing = json;
    missing.erase("total_presses");
    try {
        recordFromJson<KeyStat>(missing);
        ADD_FAILURE() << "decoded without total_presses";
    } catch (const RecordDecodingError& error) {
        EXPECT_EQ(error.column(), "total_presses");
    }
}

TEST_F(RecordEdgeCasesTest, LetterTransitionIgnoresUnmappedClassifierColumnsAndRefusesUnknownClass) {
    db().execute(
        "INSERT INTO letter_transitions (from_char, to_char, input_source_id, error_count, total_count, error_rate, "
        "pathology_class, pathology_severity, classifier_version, classifier_layout_family) "
        "VALUES ('t', 'h', 'unknown', 1, 4, 0.25, 'sfb', 1, 3, 'staggeredQwertyUS')");
    const auto transitions = fetchAllRecords<LetterTransition>(db());
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(transitions[0].pathologyClass, PathologyClass::sfb);
    EXPECT_EQ(transitions[0].pathologySeverity, 1);
    EXPECT_FALSE(transitions[0].lastErrorRate.has_value());

    db().execute("UPDATE letter_transitions SET pathology_class = 'stretch'");
    EXPECT_THROW(fetchAllRecords<LetterTransition>(db()), RecordDecodingError);
}

TEST_F(RecordEdgeCasesTest, AbsentKeyColumnsAreWrittenAsNullAndRefusedByTheTable) {
    auto noKeycode = keyStat("a");
    noKeycode.keycode.reset();
    EXPECT_THROW(insertRecord(db(), noKeycode), DatabaseError);

    KeyStatDaily daily;
    daily.date = "2026-03-01";
    daily.inputSourceId = "us";
    EXPECT_THROW(insertRecord(db(), daily), DatabaseError);
    EXPECT_EQ(row("SELECT COUNT(*) FROM key_stats_v2") + row("SELECT COUNT(*) FROM key_stats_daily"), "00");
}

TEST_F(RecordEdgeCasesTest, AbsentOptionalStoresNullDespiteTheColumnDefault) {
    DailyStat day;
    day.date = "2026-03-01";
    day.totalWords = 3;
    day.correctWords = 2;
    day.accuracyPct = 66.5;
    insertRecord(db(), day);
    EXPECT_EQ(row("SELECT longest_streak, total_keystrokes, backspace_count, substitution_count FROM daily_stats"),
              "NULL|NULL|NULL|NULL");
    DailyStat other = day;
    other.inputSourceId = "com.apple.keylayout.US";
    insertRecord(db(), other);
    EXPECT_EQ(countRecords<DailyStat>(db()), 2);

    db().execute("UPDATE daily_stats SET total_words = NULL WHERE input_source_id = ''");
    EXPECT_THROW(fetchAllRecords<DailyStat>(db()), RecordDecodingError);
}

TEST_F(RecordEdgeCasesTest, ExtraColumnsAreIgnoredAndEmptyTextIsNotAbsent) {
    TypingBurst burst{std::nullopt, "2026-03-01", 1000, 5000, 40, 120.0, ""};
    insertRecord(db(), burst);
    const auto fetched = fetchRecord<TypingBurst>(db(), "SELECT *, 42 AS joined_column FROM typing_bursts");
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(fetched->id, burst.id);
    EXPECT_EQ(fetched->inputSourceId, "");
    EXPECT_EQ(fetched->wpm, 120.0);
}

TEST_F(RecordEdgeCasesTest, DrillEnumerationsUseTheirStoredTexts) {
    DrillSession session;
    session.timestamp = 1000;
    session.drillType = "fingerDrill";
    session.targets = "asdf";
    insertRecord(db(), session);
    DrillBaseline baseline{std::nullopt, *session.id, "th", PatternType::bigram, "us", 0.2, 40, 1000.0};
    insertRecord(db(), baseline);
    EXPECT_EQ(row("SELECT drill_session_id, pattern_type FROM drill_baselines"), std::to_string(*session.id) + "|bigram");
    DrillAttribution attribution{std::nullopt, *session.id, *baseline.id, "th", PatternType::bigram, 0.2, 0.1,
                                 50.0, 12, 2000.0, AttributionStatus::noChange, std::nullopt};
    insertRecord(db(), attribution);
    EXPECT_EQ(row("SELECT status, celebrated_at FROM drill_attributions"), "no_change|NULL");

    // Times held as doubles read integers unchanged.
    db().execute("UPDATE drill_attributions SET computed_at = 1700000000123");
    const auto attributions = fetchAllRecords<DrillAttribution>(db());
    EXPECT_EQ(attributions.at(0).computedAt, 1700000000123.0);
    EXPECT_EQ(attributions.at(0).status, AttributionStatus::noChange);
    EXPECT_FALSE(attributions.at(0).celebratedAt.has_value());

    const auto sessions = fetchAllRecords<DrillSession>(db());
    EXPECT_FALSE(sessions.at(0).drillFormat.has_value());
    EXPECT_FALSE(sessions.at(0).qualityVerdict.has_value());

    db().execute("UPDATE drill_baselines SET pattern_type = 'trigram'");
    EXPECT_THROW(fetchAllRecords<DrillBaseline>(db()), RecordDecodingError);
    db().execute("UPDATE drill_attributions SET status = 'noChange'");
    EXPECT_THROW(fetchAllRecords<DrillAttribution>(db()), RecordDecodingError);
}

TEST_F(RecordEdgeCasesTest, BottleneckTableRefusesTextsItDoesNotAdmit) {
    BottleneckFocus focus;
    focus.target = "th";
    focus.targetType = "word";
    focus.impactTier = "high";
    focus.regime = "motorPolish";
    focus.flaggedAtMs = 1000;
    focus.status = "active";
    focus.inputSourceId = "us";
    EXPECT_THROW(insertRecord(db(), focus), DatabaseError);
    EXPECT_FALSE(focus.id.has_value());
    focus.targetType = "trigram";
    focus.target = "the";
    insertRecord(db(), focus);
    BottleneckFocus later = focus;
    later.id.reset();
    insertRecord(db(), later);
    EXPECT_GT(*later.id, *focus.id);
    EXPECT_EQ(row("SELECT arc_step, arc_size, consecutive_top_rank_count, next_due_at_ms FROM bottleneck_focus "
                  "LIMIT 1"),
              "0|4|1|NULL");
}

TEST_F(RecordEdgeCasesTest, StageSnapshotFlagsAndAbsentStage) {
    StageSnapshot snapshot;
    snapshot.classifierVersion = 3;
    snapshot.regime = "motorPolish";
    snapshot.state = "provisional";
    snapshot.dialAvgWpmMet = true;
    snapshot.dialCraterMet = false;
    snapshot.inputFingerprint = "f";
    insertRecord(db(), snapshot);
    EXPECT_EQ(row("SELECT stage, dial_avg_wpm_met, dial_crater_met FROM stage_snapshots"), "NULL|1|0");
    db().execute("UPDATE stage_snapshots SET dial_rhythm_met = 2");
    const auto fetched = fetchAllRecords<StageSnapshot>(db()).at(0);
    EXPECT_FALSE(fetched.stage.has_value());
    EXPECT_TRUE(fetched.dialAvgWpmMet);
    EXPECT_TRUE(fetched.dialRhythmMet);
    EXPECT_FALSE(fetched.dialCraterMet);
}

TEST_F(RecordEdgeCasesTest, ClassifierVersionStateIsOneRow) {
    EXPECT_FALSE(fetchRecordByKey<ClassifierVersionState>(db(), 1).has_value());
    writeClassifierVersionState(db(), {1, 3, 1000});
    writeClassifierVersionState(db(), {1, 4, 2000});
    EXPECT_EQ(row("SELECT COUNT(*), id, last_migrated_version, last_migration_at FROM classifier_version_state"),
              "1|1|4|2000");
    ClassifierVersionState second{1, 5, 3000};
    EXPECT_THROW(insertRecord(db(), second), DatabaseError);
    ClassifierVersionState wrongId{2, 5, 3000};
    EXPECT_THROW(writeClassifierVersionState(db(), wrongId), DatabaseError);
}

TEST_F(RecordEdgeCasesTest, FocusSessionOpensAndClosesWithoutRewritingItsStart) {
    FocusSession session;
    session.startTime = 1000;
    openFocusSession(db(), session);
    ASSERT_TRUE(session.id.has_value());
    EXPECT_FALSE(fetchAllRecords<FocusSession>(db()).at(0).endTime.has_value());

    FocusSession finished = session;
    finished.startTime = 999999;  // never written by the close
    finished.endTime = 61000;
    finished.totalWords = 12;
    finished.avgWpm = 55.5;
    finished.cognitiveLoadDelta = -0.25;
    closeFocusSession(db(), finished);
    EXPECT_EQ(row("SELECT id, start_time, end_time, total_words, avg_wpm, cognitive_load_delta, accuracy_pct "
                  "FROM focus_sessions"),
              std::to_string(*session.id) + "|1000|61000|12|55.5|-0.25|NULL");

    FocusSession unsaved;
    unsaved.startTime = 5;
    EXPECT_THROW(closeFocusSession(db(), unsaved), RecordNotFoundError);
    FocusSession gone = finished;
    gone.id = *session.id + 10;
    EXPECT_THROW(closeFocusSession(db(), gone), RecordNotFoundError);
}

InsightUnlock unlock(std::string insight, InsightUnlockState state, double score) {
    InsightUnlock value;
    value.insightId = std::move(insight);
    value.targetKey = "th";
    value.inputSourceId = "us";
    value.state = state;
    value.score = score;
    value.evidenceJSON = "{\"k\":\"v\"}";
    return value;
}

TEST_F(RecordEdgeCasesTest, InsightUnlockStatesAndUpsertKeepingTheId) {
    const InsightUnlockState states[] = {InsightUnlockState::locked, InsightUnlockState::unlocked,
                                         InsightUnlockState::cooldown, InsightUnlockState::retired};
    for (auto state : states) {
        auto value = unlock("insight." + std::string(rawValueOf(state)), state, 1);
        insertRecord(db(), value);
        EXPECT_EQ(row("SELECT state FROM insight_unlocks WHERE id = " + std::to_string(*value.id)),
                  std::string(rawValueOf(state)));
        EXPECT_EQ(fetchRecordByKey<InsightUnlock>(db(), *value.id)->state, state);
    }
    const std::string firstId = row("SELECT id FROM insight_unlocks WHERE insight_id = 'insight.locked'");
    auto replacement = unlock("insight.locked", InsightUnlockState::unlocked, 9.5);
    replacement.timesShown = 3;
    upsertInsightUnlock(db(), replacement);
    EXPECT_FALSE(replacement.id.has_value());
    EXPECT_EQ(row("SELECT id, state, score, times_shown FROM insight_unlocks WHERE insight_id = 'insight.locked'"),
              firstId + "|unlocked|9.5|3");
    EXPECT_EQ(countRecords<InsightUnlock>(db()), 4);

    // A second insert of an existing key fails and leaves the value without id.
    auto duplicate = unlock("insight.locked", InsightUnlockState::locked, 0);
    EXPECT_THROW(insertRecord(db(), duplicate), DatabaseError);
    EXPECT_FALSE(duplicate.id.has_value());
    EXPECT_EQ(countRecords<InsightUnlock>(db()), 4);

    db().execute("UPDATE insight_unlocks SET state = 'Locked' WHERE insight_id = 'insight.locked'");
    EXPECT_THROW(fetchAllRecords<InsightUnlock>(db()), RecordDecodingError);
}

TEST_F(RecordEdgeCasesTest, ShownUnlocksCoolDownOnlyFromUnlocked) {
    std::vector<std::int64_t> ids;
    for (auto state : {InsightUnlockState::unlocked, InsightUnlockState::locked, InsightUnlockState::cooldown}) {
        auto value = unlock("insight." + std::string(rawValueOf(state)), state, 1);
        value.cooldownUntilMs = 50;
        insertRecord(db(), value);
        ids.push_back(*value.id);
    }
    markInsightUnlocksShown(db(), ids, 1000, 0);
    EXPECT_EQ(database_.rows("SELECT state, times_shown, last_shown_at_ms, cooldown_until_ms FROM insight_unlocks "
                             "ORDER BY id"),
              "unlocked|1|1000|50\nlocked|1|1000|50\ncooldown|1|1000|50\n");
    markInsightUnlocksShown(db(), ids, 2000, 300);
    EXPECT_EQ(database_.rows("SELECT state, times_shown, last_shown_at_ms, cooldown_until_ms FROM insight_unlocks "
                             "ORDER BY id"),
              "cooldown|2|2000|2300\nlocked|2|2000|50\ncooldown|2|2000|50\n");
    markInsightUnlocksShown(db(), {}, 3000, 300);
    EXPECT_EQ(row("SELECT MAX(times_shown) FROM insight_unlocks"), "2");
}

InsightCardMaterialized card(std::string cardId, std::string source, std::int64_t rank) {
    InsightCardMaterialized value;
    value.cardId = std::move(cardId);
    value.inputSourceId = std::move(source);
    value.rank = rank;
    value.icon = "bolt";
    value.title = "Title";
    value.headline = "Headline";
    value.subline = "Subline";
    value.message = "Message";
    value.evidenceJSON = "not json";
    return value;
}

TEST_F(RecordEdgeCasesTest, MaterializedCardsAreReplacedPerInputSource) {
    auto kept = card("elsewhere", "de", 1);
    insertRecord(db(), kept);
    replaceInsightCards(db(), "us", {card("a", "us", 1), card("b", "us", 2)});
    const std::string idOfA = row("SELECT id FROM insight_cards_materialized WHERE card_id = 'a'");
    auto again = card("a", "us", 5);
    again.title = "New";
    upsertRecord(db(), again, {"card_id", "input_source_id"});
    EXPECT_EQ(row("SELECT id, rank, title, insight_unlock_id, valid_until_ms, evidence_json FROM "
                  "insight_cards_materialized WHERE card_id = 'a'"),
              idOfA + "|5|New|NULL|NULL|not json");
    replaceInsightCards(db(), "us", {card("c", "us", 1)});
    EXPECT_EQ(database_.rows("SELECT card_id, input_source_id FROM insight_cards_materialized ORDER BY card_id"),
              "c|us\nelsewhere|de\n");
}

TEST_F(RecordEdgeCasesTest, DailyInsightAggregatesReplaceOneDayOfOneSource) {
    replaceInsightDailyAggregates(db(), "2026-03-01", "us", {{"2026-03-01", "us", "com.a", 10, 8, 4000}},
                                  {{"2026-03-01", "us", "3-5", 6, 5, 2000}});
    replaceInsightDailyAggregates(db(), "2026-03-02", "us", {{"2026-03-02", "us", "com.a", 1, 1, 100}}, {});
    replaceInsightDailyAggregates(db(), "2026-03-01", "de", {{"2026-03-01", "de", "com.a", 2, 2, 200}}, {});
    replaceInsightDailyAggregates(db(), "2026-03-01", "us",
                                  {{"2026-03-01", "us", "com.b", 3, 3, 300}, {"2026-03-01", "us", "com.a", 4, 4, 400}},
                                  {{"2026-03-01", "us", "9+", 1, 0, 900}});
    EXPECT_EQ(database_.rows("SELECT date, input_source_id, app_bundle_id, total_words FROM insight_app_daily "
                             "ORDER BY date, input_source_id, app_bundle_id"),
              "2026-03-01|de|com.a|2\n2026-03-01|us|com.a|4\n2026-03-01|us|com.b|3\n2026-03-02|us|com.a|1\n");
    EXPECT_EQ(database_.rows("SELECT length_bucket FROM insight_word_length_daily"), "9+\n");

    InsightAppDaily duplicate{"2026-03-01", "us", "com.a", 1, 1, 1};
    EXPECT_THROW(insertRecord(db(), duplicate), DatabaseError);
}

TEST_F(RecordEdgeCasesTest, AggregateMetricsRecomputeKeepsStageTransitionMarkers) {
    db().execute(
        "INSERT INTO insight_pb_metrics (metric_key, input_source_id, value, achieved_at_ms, updated_at_ms) VALUES "
        "('stage.transition.pendingDemotion.eventMs', 'us', 1700000000000, 1, 1), "
        "('stage.transition.pendingDemotion.fromStage', 'us', 60, 1, 1), "
        "('best_daily_wpm', 'us', 50, 1, 1), ('longest_streak_days', 'us', 4, 1, 1), "
        "('best_daily_wpm', 'de', 70, 1, 1)");
    replaceInsightAggregateMetrics(db(), "us",
                                   {{"best_daily_wpm", "us", 65.5, 10, 11}, {"best_burst_wpm", "us", 90, 10, 11}});
    EXPECT_EQ(database_.rows("SELECT metric_key, input_source_id, value FROM insight_pb_metrics "
                             "ORDER BY input_source_id, metric_key"),
              "best_daily_wpm|de|70.0\n"
              "best_burst_wpm|us|90.0\n"
              "best_daily_wpm|us|65.5\n"
              "stage.transition.pendingDemotion.eventMs|us|1700000000000.0\n"
              "stage.transition.pendingDemotion.fromStage|us|60.0\n");
}

TEST_F(RecordEdgeCasesTest, EvalStateUpsertReplacesTheRowOfItsSource) {
    InsightEvalState state{"us", 1000, 10, 2, 1, std::nullopt, std::nullopt, 1000};
    upsertInsightEvalState(db(), state);
    EXPECT_EQ(row("SELECT last_success_ms, last_error FROM insight_eval_state"), "NULL|NULL");
    auto fetched = fetchRecordByKey<InsightEvalState>(db(), std::string("us"));
    ASSERT_TRUE(fetched.has_value());
    EXPECT_FALSE(fetched->lastSuccessMs.has_value());
    EXPECT_FALSE(fetched->lastError.has_value());
    state.lastError = "timeout";
    state.lastSeenWordEvents = 20;
    upsertInsightEvalState(db(), state);
    EXPECT_EQ(row("SELECT COUNT(*), last_seen_word_events, last_error FROM insight_eval_state"), "1|20|timeout");
}

}  // namespace
}  // namespace tarnwick
