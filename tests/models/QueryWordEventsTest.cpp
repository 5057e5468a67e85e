#include <gtest/gtest.h>

#include <regex>

#include "models/DatabaseManager.hpp"
#include "models/queries/TrigramStampRepair.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

constexpr const char* kDrill = "com.tarnwick.drill";

WordEvent word(std::string finalWord, std::optional<std::string> bundle = std::string("com.example.editor")) {
    WordEvent event;
    event.timestamp = 1'700'000'000'000;
    event.appBundleId = std::move(bundle);
    event.inputSourceId = "com.apple.keylayout.US";
    event.firstAttempt = finalWord;
    event.finalWord = std::move(finalWord);
    event.isRealWord = 1;
    event.durationMs = 400;
    return event;
}

class QueryWordEventsTest : public ::testing::Test {
protected:
    void SetUp() override { test::pinLocalTimeZoneToUtc(); }
    void TearDown() override { word_event_insert_queries::setWordTransferTestResolver(nullptr); }
    Connection& db() { return database_.db(); }

    std::optional<WordEvent> stored(std::int64_t id) {
        return fetchRecord<WordEvent>(db(), "SELECT * FROM word_events WHERE id = ?", id);
    }
    std::int64_t count(const char* sql) { return db().fetchOne<std::int64_t>(sql).value_or(-1); }

    test::RecordDatabase database_;
};

struct ProvenanceCase {
    const char* name;
    std::function<void(WordEvent&)> prepare;
    const char* refusal;  // null: stored
    const char* storedSource;
    int refusalCode = 1;
};

// The schema locks historical provenance: what passes our rules is then
// refused by the guard, unchanged.
constexpr const char* kLocked = "historical word_events provenance is locked";

TEST_F(QueryWordEventsTest, ProvenanceRulesRefuseWithTheirMessagesAndTheTriggersAcceptWhatPasses) {
    const std::vector<ProvenanceCase> cases = {
        {"defaults to passive", [](WordEvent&) {}, nullptr, "passive"},
        {"defaults keep an attempt id", [](WordEvent& e) { e.attemptId = "kept"; }, nullptr, "passive"},
        {"defaults to drill", [](WordEvent& e) { e.appBundleId = kDrill; e.attemptId = "x";
                                                 e.classificationSource = "pipeline_v1"; }, nullptr, "drill"},
        {"explicit passive without attempt", [](WordEvent& e) { e.eventSource = "passive"; },
         "passive word_events require attempt_id", nullptr},
        {"explicit passive with empty attempt", [](WordEvent& e) { e.eventSource = "passive"; e.attemptId = ""; },
         "passive word_events require attempt_id", nullptr},
        {"capitalised source", [](WordEvent& e) { e.eventSource = "Passive"; e.attemptId = "a"; },
         "word_events insert requires valid event_source", nullptr},
        {"legacy with other classification", [](WordEvent& e) { e.eventSource = "legacy";
                                                                e.classificationSource = "other"; },
         "legacy word_events require legacy_detect or pipeline_v1 classification_source", nullptr},
        {"legacy with pipeline_v1", [](WordEvent& e) { e.eventSource = "legacy";
                                                       e.classificationSource = "pipeline_v1"; },
         kLocked, nullptr, 19},
        {"pipeline_v1_legacy with legacy_detect", [](WordEvent& e) { e.eventSource = "pipeline_v1_legacy"; },
         "pipeline_v1_legacy word_events require pipeline_v1 classification_source", nullptr},
        {"pipeline_v1_legacy with pipeline_v1", [](WordEvent& e) { e.eventSource = "pipeline_v1_legacy";
                                                                   e.classificationSource = "pipeline_v1"; },
         kLocked, nullptr, 19},
        {"drill with empty attempt", [](WordEvent& e) { e.eventSource = "drill"; e.appBundleId = kDrill;
                                                        e.attemptId = ""; },
         "drill word_events require drill bundle, null attempt_id, and legacy_detect classification_source", nullptr},
        {"drill from another bundle", [](WordEvent& e) { e.eventSource = "drill"; },
         "drill word_events require drill bundle, null attempt_id, and legacy_detect classification_source", nullptr},
        {"drill with pipeline_v1", [](WordEvent& e) { e.eventSource = "drill"; e.appBundleId = kDrill;
                                                      e.classificationSource = "pipeline_v1"; },
         "drill word_events require drill bundle, null attempt_id, and legacy_detect classification_source", nullptr},
        {"explicit drill", [](WordEvent& e) { e.eventSource = "drill"; e.appBundleId = kDrill; }, nullptr, "drill"},
        {"synthetic with anything", [](WordEvent& e) { e.eventSource = "synthetic_model"; e.attemptId = "";
                                                       e.classificationSource = "whatever"; },
         nullptr, "synthetic_model"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WordEvent event = word("hello");
        c.prepare(event);
        const auto before = count("SELECT COUNT(*) FROM word_events");
        if (c.refusal) {
            try {
                word_event_insert_queries::insertWordEvent(event, db());
                ADD_FAILURE() << "stored";
            } catch (const DatabaseError& error) {
                EXPECT_EQ(error.resultCode(), c.refusalCode);
                EXPECT_EQ(error.message(), c.refusal);
            }
            EXPECT_EQ(count("SELECT COUNT(*) FROM word_events"), before);
            continue;
        }
        const WordEvent result = word_event_insert_queries::insertWordEvent(event, db());
        ASSERT_TRUE(result.id);
        const auto row = stored(*result.id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->eventSource, std::optional<std::string>(c.storedSource));
        EXPECT_EQ(row->attemptId, result.attemptId);
        EXPECT_EQ(row->typingDomain, result.typingDomain);
        EXPECT_TRUE(row->typingDomain.has_value());
    }
}

TEST_F(QueryWordEventsTest, DefaultsCompleteProvenanceAndMarkDrillRowsAsFolded) {
    const auto passive = word_event_insert_queries::insertWordEvent(word("hello"), db());
    ASSERT_TRUE(passive.attemptId);
    EXPECT_TRUE(std::regex_match(*passive.attemptId,
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    auto kept = word("world");
    kept.attemptId = "attempt-1";
    EXPECT_EQ(word_event_insert_queries::insertWordEvent(kept, db()).attemptId,
              std::optional<std::string>("attempt-1"));

    auto drill = word("hello", kDrill);
    drill.attemptId = "stale";
    drill.classificationSource = "pipeline_v1";
    const auto stored = word_event_insert_queries::insertWordEvent(drill, db());
    EXPECT_EQ(stored.attemptId, std::nullopt);
    EXPECT_EQ(stored.classificationSource, "legacy_detect");
    EXPECT_EQ(db().fetchOne<std::int64_t>("SELECT trigram_aggregated_at_ms FROM word_events WHERE id = ?", *stored.id),
              drill.timestamp);
    EXPECT_FALSE(db().fetchOne<std::optional<std::int64_t>>(
                         "SELECT trigram_aggregated_at_ms FROM word_events WHERE id = ?", *passive.id)
                     .value());
}

// Stamps written by earlier versions without a count come off once; the
// drills' own stamps stay, and a second pass changes nothing.
TEST_F(QueryWordEventsTest, UncountedTrigramStampsAreClearedOnce) {
    const auto passive = word_event_insert_queries::insertWordEvent(word("hello"), db());
    const auto drill = word_event_insert_queries::insertWordEvent(word("hello", kDrill), db());
    db().run("UPDATE word_events SET trigram_aggregated_at_ms = 5 WHERE id = ?", *passive.id);
    EXPECT_EQ(trigram_stamp_repair::clearUncountedTrigramStamps(db()), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM word_events WHERE trigram_aggregated_at_ms IS NULL"), 1);
    EXPECT_EQ(db().fetchOne<std::int64_t>("SELECT trigram_aggregated_at_ms FROM word_events WHERE id = ?", *drill.id),
              drill.timestamp);
    db().run("UPDATE word_events SET trigram_aggregated_at_ms = 6 WHERE id = ?", *passive.id);  // counted later
    EXPECT_EQ(trigram_stamp_repair::clearUncountedTrigramStamps(db()), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM word_events WHERE trigram_aggregated_at_ms = 6"), 1);
}

// The batched repair stops at the last word stored before it began: a word
// stored (and stamped) after that keeps its stamp, progress survives a stop,
// and a progress row of no known form starts over.
TEST_F(QueryWordEventsTest, TrigramStampRepairInBatchesLeavesNewerWords) {
    for (int i = 0; i < 5; ++i) word_event_insert_queries::insertWordEvent(word("hello"), db());
    db().run("UPDATE word_events SET trigram_aggregated_at_ms = 5");
    auto repair = trigram_stamp_repair::beginTrigramStampRepair(db());
    ASSERT_TRUE(repair);
    const auto newer = word_event_insert_queries::insertWordEvent(word("later"), db());
    db().run("UPDATE word_events SET trigram_aggregated_at_ms = 7 WHERE id = ?", *newer.id);

    EXPECT_EQ(trigram_stamp_repair::repairTrigramStampsBatch(db(), *repair, 2), 2);
    // Stopped here: the next start picks up the saved bound and progress.
    auto resumed = trigram_stamp_repair::beginTrigramStampRepair(db());
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->lastEarlierID, repair->lastEarlierID);
    EXPECT_EQ(resumed->repairedThroughID, repair->repairedThroughID);
    while (!resumed->done()) trigram_stamp_repair::repairTrigramStampsBatch(db(), *resumed, 2);

    EXPECT_EQ(count("SELECT COUNT(*) FROM word_events WHERE trigram_aggregated_at_ms IS NULL"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM word_events WHERE trigram_aggregated_at_ms = 7"), 1);
    EXPECT_FALSE(trigram_stamp_repair::beginTrigramStampRepair(db()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key = 'trigram_stamp_repair_v1_progress'"), 0);

    db().run("DELETE FROM settings WHERE key = 'trigram_stamp_repair_v1_done'");
    db().run("INSERT INTO settings (key, value) VALUES ('trigram_stamp_repair_v1_progress', '12 x')");
    auto restarted = trigram_stamp_repair::beginTrigramStampRepair(db());
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->lastEarlierID, *newer.id);
    EXPECT_EQ(restarted->repairedThroughID, 0);
}

TEST_F(QueryWordEventsTest, MasteryCountersFollowRealWordsOnly) {
    auto first = word("Hello");
    first.durationMs = 0;  // no speed: ema stays unset
    word_event_insert_queries::insertWordEvent(first, db());
    auto second = word("hello");
    second.wasCorrected = true;
    second.durationMs = 500;
    second.timestamp += 1000;
    word_event_insert_queries::insertWordEvent(second, db());
    auto third = word("hello");
    third.durationMs = 1000;
    third.timestamp += 2000;
    word_event_insert_queries::insertWordEvent(third, db());

    auto row = db().prepare("SELECT total_observations, total_correct, passive_observation_count, sum_duration_ms, "
                            "sum_char_count, ema_char_flight_ms, first_observed_ms, last_observation_ms "
                            "FROM user_word_mastery WHERE word = 'hello'");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.columnInt64(0), 3);
    EXPECT_EQ(row.columnInt64(1), 2);
    EXPECT_EQ(row.columnInt64(2), 3);
    EXPECT_DOUBLE_EQ(row.columnDouble(3), 1500.0);
    EXPECT_EQ(row.columnInt64(4), 15);
    EXPECT_DOUBLE_EQ(row.columnDouble(5), 0.1 * 200.0 + 0.9 * 100.0);
    EXPECT_EQ(row.columnInt64(6), first.timestamp);
    EXPECT_EQ(row.columnInt64(7), third.timestamp);

    auto daily = db().prepare("SELECT date, sum_duration_ms, sum_char_count, correct_count, total_count "
                              "FROM user_word_mastery_daily WHERE word = 'hello'");
    ASSERT_TRUE(daily.step());
    EXPECT_EQ(daily.columnText(0), "2023-11-14");
    EXPECT_DOUBLE_EQ(daily.columnDouble(1), 1500.0);
    EXPECT_EQ(daily.columnInt64(2), 15);
    EXPECT_EQ(daily.columnInt64(3), 2);
    EXPECT_EQ(daily.columnInt64(4), 3);

    word_event_insert_queries::insertWordEvent(word("a"), db());
    word_event_insert_queries::insertWordEvent(word("\xC3\xA9"), db());  // é
    auto notReal = word("zzzz");
    notReal.isRealWord = 0;
    word_event_insert_queries::insertWordEvent(notReal, db());
    word_event_insert_queries::insertWordEvent(word("drilled", kDrill), db());
    EXPECT_EQ(db().fetchColumn<std::string>("SELECT word FROM user_word_mastery ORDER BY word"),
              (std::vector<std::string>{"hello", "\xC3\xA9"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM word_events"), 7);
}

TEST_F(QueryWordEventsTest, FailedTransferTestResolutionIsUndoneAndTheWordStands) {
    db().execute("INSERT INTO transfer_tests (target, target_type, scheduled_at_ms, window_ms, pre_mastery, status) "
                 "VALUES ('hello', 'word', 10, 20, 0.5, 'scheduled'), ('hello', 'key', 10, 20, NULL, 'scheduled')");
    std::vector<word_event_insert_queries::ScheduledWordTransferTest> seen;
    word_event_insert_queries::setWordTransferTestResolver(
        [&](const auto& test, std::int64_t, const auto&, Connection& c) {
            seen.push_back(test);
            c.execute("UPDATE transfer_tests SET status = 'resolved_pass' WHERE id = " + std::to_string(test.id));
            throw std::runtime_error("resolution failed");
        });
    db().execute("BEGIN");
    const auto stored = word_event_insert_queries::insertWordEvent(word("Hello"), db());
    db().execute("COMMIT");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].targetType, "word");
    EXPECT_EQ(seen[0].preMastery, std::optional<double>(0.5));
    EXPECT_TRUE(this->stored(*stored.id));
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_word_mastery"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transfer_tests WHERE status = 'scheduled'"), 2);

    // A resolution that loses the enclosing transaction cannot be ignored.
    word_event_insert_queries::setWordTransferTestResolver([](const auto&, std::int64_t, const auto&, Connection& c) {
        c.execute("ROLLBACK");
        throw std::runtime_error("lost");
    });
    db().execute("BEGIN");
    EXPECT_THROW(word_event_insert_queries::insertWordEvent(word("hello"), db()), std::runtime_error);
    EXPECT_TRUE(db().isAutocommit());
    EXPECT_EQ(count("SELECT COUNT(*) FROM word_events"), 1);
}

TEST_F(QueryWordEventsTest, BatchStopsAtTheFirstRefusal) {
    auto bad = word("world");
    bad.eventSource = "passive";
    db().execute("BEGIN");
    EXPECT_THROW(word_event_insert_queries::insertWordEvents({word("hello"), bad, word("cat")}, db()), DatabaseError);
    db().execute("ROLLBACK");
    EXPECT_EQ(count("SELECT COUNT(*) FROM word_events"), 0);
    EXPECT_EQ(word_event_insert_queries::insertWordEvents({word("hello"), word("cat")}, db()).size(), 2u);
}

}  // namespace
}  // namespace tarnwick
