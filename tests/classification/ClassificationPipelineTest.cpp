#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "classification/ClassificationPipeline.hpp"
#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/UnicodeText.hpp"
#include "tests/support/LogRingMark.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"

namespace tarnwick {
namespace {

using Characters = ClassificationPipeline::Characters;
using ErrorType = ErrorClassifier::ErrorType;

Characters pipelineChars(const std::string& s) { return text::characters(s); }
std::string joined(const Characters& c) {
    std::string out;
    for (const auto& x : c) out += x;
    return out;
}

// The log ring as the running test found it (earlier tests may have filled it).
std::optional<test::LogRingMark> pipelineLogMark;

std::size_t logCount(std::string_view event) {
    std::size_t n = 0;
    for (const auto& line : pipelineLogMark->linesSince()) n += line.find(event) != std::string::npos;
    return n;
}

// A pipeline on a migrated database, with counters that record their calls.
class ClassificationPipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        pipelineLogMark.emplace();
        auto deps = fixture.dependencies();
        AppMigrations::install(deps, test::smallWordSet());
        db = DatabaseManager::create(deps);
        db->openDatabase(true);
        pipeline = makePipeline();
    }

    std::unique_ptr<ClassificationPipeline> makePipeline() {
        ClassificationPipeline::Dependencies deps;
        deps.db = db;
        deps.nowMs = [this] { return now.load(); };
        deps.isFinalizeDisabled = [this] { return killSwitch.load(); };
        deps.appVersion = "9.9";
        deps.classify = [this](const Characters& typed, const Characters& intended,
                               const std::optional<Characters>& lookahead, ErrorClassifier::ClassificationSignal s) {
            std::lock_guard lock(mutex);
            classified.push_back(joined(typed) + ">" + joined(intended) + (lookahead ? "|" + joined(*lookahead) : ""));
            return ErrorClassifier::classify(typed, intended, lookahead, s);
        };
        deps.statistics.applyDaily = [this](const std::string& day, const std::string& source,
                                            const std::vector<ErrorType>& types, Connection&) {
            if (failDaily) throw std::runtime_error("daily counters refused");
            std::lock_guard lock(mutex);
            dailyCalls.push_back(day + " " + source + " " + errorTypesJson(types));
        };
        deps.statistics.applyKeyStats = [this](std::int64_t id, Connection& c) {
            c.run("UPDATE word_events SET duration_ms = 1 WHERE id = ?", id);  // undone with the savepoint
            if (failKeyStats) throw std::runtime_error("key counters refused");
            std::lock_guard lock(mutex);
            keyStatCalls.push_back(id);
        };
        return std::make_unique<ClassificationPipeline>(std::move(deps));
    }

    // A stored passive word and its commit.
    WordCommit storedWord(const std::string& typed, const std::string& intended, UUID session = UUID()) {
        WordEvent event;
        event.timestamp = now;
        event.appBundleId = "org.example.editor";
        event.inputSourceId = "com.apple.keylayout.US";
        event.firstAttempt = typed;
        event.finalWord = intended;
        event.wasCorrected = typed != intended;
        event.eventSource = "passive";
        WordCommit commit;
        commit.attemptId = AttemptID::make();
        event.attemptId = commit.attemptId.rawValue;
        const WordEvent stored = db->requireWriter()->write(
            [&](Connection& c) { return word_event_insert_queries::insertWordEvent(event, c); });
        commit.wordEventId = stored.id;
        commit.typed = pipelineChars(typed);
        commit.intended = pipelineChars(intended);
        commit.hadCorrections = typed != intended;
        commit.committedAtMs = now;
        commit.inputSourceId = "com.apple.keylayout.US";
        commit.sessionId = session;
        return commit;
    }

    WordEvent row(std::int64_t id) {
        return db->requireReader()->read([&](Connection& c) {
            auto rows = fetchRecords<WordEvent>(c, "SELECT * FROM word_events WHERE id = ?", id);
            return rows.at(0);
        });
    }

    test::TempHome home;
    test::ManagerFixture fixture;
    std::shared_ptr<DatabaseManager> db;
    std::unique_ptr<ClassificationPipeline> pipeline;
    std::atomic<std::int64_t> now{1'760'000'000'000};
    std::atomic<bool> killSwitch{false}, failDaily{false}, failKeyStats{false};
    std::mutex mutex;
    std::vector<std::string> classified, dailyCalls;
    std::vector<std::int64_t> keyStatCalls;
};

WordCommit plainCommit(const std::string& typed, const std::string& intended, UUID session) {
    WordCommit c;
    c.typed = pipelineChars(typed);
    c.intended = pipelineChars(intended);
    c.hadCorrections = true;
    c.sessionId = session;
    return c;
}

TEST_F(ClassificationPipelineTest, EachWordWaitsForTheNextWordOfItsSessionAsLookahead) {
    const UUID s1 = UUID::random(), s2 = UUID::random();
    pipeline->enqueue(plainCommit("teh", "the", s1));
    EXPECT_TRUE(classified.empty());
    pipeline->enqueue(plainCommit("thw", "the", s1));
    pipeline->enqueue(plainCommit("wrold", "world", s1));
    EXPECT_EQ(classified, (std::vector<std::string>{"teh>the|the", "thw>the|world"}));
    ASSERT_EQ(pipeline->pendingCommits().size(), 1u);

    // Another session's word first finishes this session without lookahead.
    pipeline->enqueue(plainCommit("sky", "sky", s2));
    EXPECT_EQ(classified.back(), "wrold>world");
    ASSERT_EQ(pipeline->pendingCommits().size(), 1u);
    EXPECT_EQ(pipeline->pendingCommits()[0].sessionId, s2);

    pipeline->flushSession(s1);  // nothing held for it
    EXPECT_EQ(classified.size(), 3u);
    pipeline->flushSession(s2);
    EXPECT_EQ(classified.back(), "sky>sky");
    EXPECT_TRUE(pipeline->pendingCommits().empty());

    // A word without a final form is dropped; flushAll finishes what is held.
    pipeline->enqueue(plainCommit("x", "", s1));
    EXPECT_TRUE(pipeline->pendingCommits().empty());
    pipeline->enqueue(plainCommit("ab", "abc", s1));
    pipeline->flushAll();
    EXPECT_EQ(classified.back(), "ab>abc");
    EXPECT_TRUE(pipeline->pendingCommits().empty());
}

TEST_F(ClassificationPipelineTest, StampWritesKindsDetailsAndCountersOnce) {
    const WordCommit commit = storedWord("teh", "the");
    pipeline->finalize(commit, std::nullopt);
    WordEvent stored = row(*commit.wordEventId);
    EXPECT_EQ(stored.errorTypes, R"(["transposition"])");
    EXPECT_EQ(stored.errorPositions, "[1,2]");
    EXPECT_EQ(stored.errorKeys, R"(["e","h"])");
    EXPECT_EQ(stored.intendedKeys, R"(["h","e"])");
    EXPECT_EQ(stored.classifiedAtMs, now.load());
    EXPECT_EQ(stored.classificationSource, "pipeline_v1");
    EXPECT_EQ(stored.durationMs, 1);
    ASSERT_EQ(dailyCalls.size(), 1u);
    EXPECT_NE(dailyCalls[0].find(R"(com.apple.keylayout.US ["transposition"])"), std::string::npos);
    EXPECT_EQ(keyStatCalls, std::vector<std::int64_t>{*commit.wordEventId});

    // A second finalize of the same stored word (a sweep got there, or a
    // repeated hand-off) neither re-stamps it nor counts it again.
    now += 5000;
    pipeline->finalize(commit, std::nullopt);
    stored = row(*commit.wordEventId);
    EXPECT_EQ(stored.classifiedAtMs, now.load() - 5000);
    EXPECT_EQ(dailyCalls.size(), 1u);
    EXPECT_EQ(keyStatCalls.size(), 1u);
    EXPECT_EQ(stored.classificationRetryCount, 0);
    EXPECT_EQ(logCount("updated_zero_canonical_wordevent_rows"), 0u);
}

TEST_F(ClassificationPipelineTest, EmptyClassificationIsStampedWithoutDailyCounters) {
    const WordCommit commit = storedWord("the", "The");
    pipeline->finalize(commit, std::nullopt);
    const WordEvent stored = row(*commit.wordEventId);
    EXPECT_EQ(stored.errorTypes, "[]");
    EXPECT_FALSE(stored.errorPositions || stored.errorKeys || stored.intendedKeys);
    EXPECT_EQ(stored.classificationSource, "pipeline_v1");
    EXPECT_TRUE(dailyCalls.empty());
    EXPECT_EQ(keyStatCalls.size(), 1u);
}

TEST_F(ClassificationPipelineTest, SkippedCommitsLeaveTheRowUnclassified) {
    WordCommit uncorrected = storedWord("cat", "cat");
    pipeline->finalize(uncorrected, std::nullopt);
    EXPECT_FALSE(row(*uncorrected.wordEventId).classifiedAtMs);

    killSwitch = true;
    const WordCommit corrected = storedWord("teh", "the");
    pipeline->finalize(corrected, std::nullopt);
    EXPECT_FALSE(row(*corrected.wordEventId).classifiedAtMs);
    EXPECT_EQ(logCount("finalize_disabled_by_runtime_kill_switch"), 1u);
    EXPECT_TRUE(classified.empty());
}

TEST_F(ClassificationPipelineTest, UnmatchedStampCountsARetryOnTheStillUnclassifiedRow) {
    WordCommit commit = storedWord("teh", "the");
    commit.attemptId = AttemptID::make();  // no longer the stored attempt
    pipeline->finalize(commit, std::nullopt);
    EXPECT_EQ(logCount("updated_zero_canonical_wordevent_rows"), 1u);
    const WordEvent stored = row(*commit.wordEventId);
    EXPECT_FALSE(stored.classifiedAtMs);
    EXPECT_EQ(stored.classificationRetryCount, 1);
    EXPECT_TRUE(dailyCalls.empty());

    WordCommit missing = plainCommit("teh", "the", UUID());
    pipeline->finalize(missing, std::nullopt);
    EXPECT_EQ(logCount("finalize_missing_canonical_wordevent_id"), 1u);
}

TEST_F(ClassificationPipelineTest, FailedStampsRollBackAndTheThirdQuarantinesTheRow) {
    const WordCommit commit = storedWord("teh", "the");
    failDaily = true;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        now += 1000;
        pipeline->finalize(commit, std::nullopt);
        const WordEvent stored = row(*commit.wordEventId);
        EXPECT_FALSE(stored.classifiedAtMs) << attempt;  // the stamp went with the transaction
        EXPECT_EQ(stored.classificationRetryCount, attempt);
        EXPECT_EQ(stored.classificationQuarantinedAtMs.has_value(), attempt == 3);
    }
    const WordEvent quarantined = row(*commit.wordEventId);
    EXPECT_EQ(quarantined.classificationQuarantinedAtMs, now.load());
    EXPECT_EQ(quarantined.classificationQuarantinedAppVersion, "9.9");
    EXPECT_EQ(logCount("classificationpipeline_finalize_failed"), 3u);
    EXPECT_TRUE(keyStatCalls.empty());
}

TEST_F(ClassificationPipelineTest, KeyCounterFailureKeepsTheStamp) {
    const WordCommit commit = storedWord("teh", "the");
    failKeyStats = true;
    pipeline->finalize(commit, std::nullopt);
    const WordEvent stored = row(*commit.wordEventId);
    EXPECT_EQ(stored.classificationSource, "pipeline_v1");
    EXPECT_EQ(stored.classifiedAtMs, now.load());
    EXPECT_FALSE(stored.durationMs);  // the key step's own writes were rolled back
    EXPECT_EQ(dailyCalls.size(), 1u);
    EXPECT_EQ(logCount("key_stat_aggregation_failed_after_canonical_stamp"), 1u);
}

TEST_F(ClassificationPipelineTest, UnavailableDatabaseCountsAsAFailedStamp) {
    const WordCommit commit = plainCommit("teh", "the", UUID());
    db->shutdown();
    WordCommit withId = commit;
    withId.wordEventId = 1;
    pipeline->finalize(withId, std::nullopt);
    EXPECT_EQ(logCount("classificationpipeline_failed_to_record_retry"), 1u);
    EXPECT_EQ(logCount("classificationpipeline_finalize_failed"), 1u);
}

}  // namespace
}  // namespace tarnwick
