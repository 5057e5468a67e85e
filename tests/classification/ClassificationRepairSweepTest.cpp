#include <gtest/gtest.h>

#include "tests/support/RepairTestSupport.hpp"
#include "classification/ClassificationRepairSweep.hpp"
#include "classification/ErrorClassifier.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

using test::RepairWord;
using Counts = ClassificationRepairSweep::SweepCounts;

constexpr std::int64_t kSweepNow = 1'760'000'000'000;

using ErrorType = ErrorClassifier::ErrorType;

// The real classifier, except that the first attempt "boom" cannot be classified.
std::vector<ErrorType> fakeClassify(const ErrorClassifier::Characters& first, const ErrorClassifier::Characters& final,
                                    const std::optional<ErrorClassifier::Characters>& lookahead,
                                    ErrorClassifier::ClassificationSignal signal) {
    if (first == ErrorClassifier::Characters{"b", "o", "o", "m"}) throw std::runtime_error("classifier failed");
    return ErrorClassifier::classify(first, final, lookahead, signal);
}

class ClassificationRepairSweepTest : public ::testing::Test {
protected:
    ClassificationRepairSweep makeSweep(std::string version = "2.0") {
        ClassificationRepairSweep::Dependencies deps;
        deps.dbManager = db.manager;
        deps.indexBuildLull = {};
        deps.classify = fakeClassify;
        deps.statistics.applyDaily = [this](const std::string& day, const std::string& source,
                                            const std::vector<ErrorType>& types, Connection&) {
            if (failDaily) throw DatabaseError(1, "daily counters failed");
            dailyCalls.push_back(day + "|" + source + "|" + std::string(ErrorClassifier::rawValue(types.front())));
        };
        deps.statistics.applyKeyStats = [this](std::int64_t id, Connection&) {
            if (failKeys) throw DatabaseError(1, "key counters failed");
            keyCalls.push_back(id);
        };
        deps.appVersionProvider = [version] { return version; };
        deps.nowMs = [] { return kSweepNow; };
        deps.preferences = &db.fixture.preferences;
        return ClassificationRepairSweep(std::move(deps));
    }

    test::TempHome home;
    test::RepairDatabase db;
    bool failDaily = false;
    bool failKeys = false;
    std::vector<std::string> dailyCalls;
    std::vector<std::int64_t> keyCalls;
};

TEST_F(ClassificationRepairSweepTest, StampsCandidatesWithTheirDetailsAndCounters) {
    RepairWord substituted;
    substituted.firstAttempt = "thw";
    const auto wrong = db.addWord(substituted);
    RepairWord typedRight;
    typedRight.firstAttempt = typedRight.finalWord = "the";
    typedRight.timestamp += 1;
    const auto right = db.addWord(typedRight);

    int announced = 0;
    const auto watch = ClassificationRepairSweep::wordsClassified().connect([&] { ++announced; });
    auto sweep = makeSweep();
    EXPECT_EQ(sweep.sweepUnclassified(), (Counts{2, 2, 0, 0, 0}));
    EXPECT_EQ(announced, 1);
    const auto stamped = db.word(wrong);
    EXPECT_EQ(stamped->errorTypes, "[\"substitution\"]");
    EXPECT_EQ(stamped->errorPositions, "[2]");
    EXPECT_EQ(stamped->errorKeys, "[\"w\"]");
    EXPECT_EQ(stamped->intendedKeys, "[\"e\"]");
    EXPECT_EQ(stamped->classifiedAtMs, kSweepNow);
    EXPECT_EQ(stamped->classificationSource, "pipeline_v1");
    EXPECT_EQ(db.word(right)->errorTypes, "[]");
    EXPECT_EQ(dailyCalls, std::vector<std::string>{"2025-06-15|us|substitution"});  // none for "[]"
    EXPECT_EQ(keyCalls, (std::vector<std::int64_t>{wrong, right}));
    EXPECT_EQ(makeSweep().sweepUnclassified(), Counts{});  // nothing left, nothing logged
    EXPECT_EQ(announced, 1) << "a sweep that stamped nothing announces nothing";
}

TEST_F(ClassificationRepairSweepTest, TakesTheFiveHundredOldestPerRun) {
    db.write([](Connection& c) {
        for (int i = 0; i < 501; ++i) {
            RepairWord word;
            word.timestamp = 1'750'000'000'000 + (i == 0 ? 1000 : i % 250);  // ties broken by id
            test::insertRepairWord(c, word);
        }
    });
    auto sweep = makeSweep();
    EXPECT_EQ(sweep.sweepUnclassified(), (Counts{500, 500, 0, 0, 0}));
    const auto left = db.read([](Connection& c) {
        return c.fetchColumn<std::int64_t>("SELECT id FROM word_events WHERE classified_at_ms IS NULL");
    });
    EXPECT_EQ(left, std::vector<std::int64_t>{1});  // the newest by timestamp
}

// The searches read a partial index of the unstamped corrected words, built
// by the first search: rows far apart in ids still come oldest first, and a
// quarantined row is released.
TEST_F(ClassificationRepairSweepTest, SearchesFindTheOldestRowsThroughTheirIndex) {
    const auto addAfterGap = [&](std::int64_t timestamp, std::optional<std::string> quarantinedVersion) {
        return db.write([&](Connection& c) {
            c.execute("UPDATE sqlite_sequence SET seq = seq + 3000000 WHERE name = 'word_events'");
            RepairWord word;
            word.timestamp = timestamp;
            if (quarantinedVersion) {
                word.quarantinedAtMs = 1;
                word.quarantinedVersion = quarantinedVersion;
                word.retryCount = 3;
            }
            return test::insertRepairWord(c, word);
        });
    };
    const auto newest = addAfterGap(1'750'000'000'300, std::nullopt);
    const auto oldest = addAfterGap(1'750'000'000'100, std::nullopt);
    const auto quarantined = addAfterGap(1'750'000'000'050, std::string("1.0"));
    const auto middle = addAfterGap(1'750'000'000'200, std::nullopt);

    auto sweep = makeSweep("2.0");
    std::vector<std::int64_t> found;
    for (const auto& candidate : sweep.fetchCandidates()) found.push_back(candidate.id);
    EXPECT_EQ(found, (std::vector<std::int64_t>{oldest, middle, newest}));
    EXPECT_EQ(sweep.resetQuarantinedForNewAppVersion("2.0"), 1);
    EXPECT_EQ(db.word(quarantined)->classificationQuarantinedAtMs, std::nullopt);

    EXPECT_EQ(db.read([](Connection& c) {
        return c.fetchOne<std::int64_t>(
            "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_word_events_unclassified_corrected'");
    }),
              1);
}

TEST_F(ClassificationRepairSweepTest, ThirdFailureQuarantinesUntilANewVersion) {
    RepairWord failing;
    failing.firstAttempt = "boom";
    failing.retryCount = 2;
    const auto id = db.addWord(failing);

    EXPECT_EQ(makeSweep("2.0").sweepUnclassified(), (Counts{1, 0, 1, 1, 0}));
    auto row = db.word(id);
    EXPECT_EQ(row->classificationRetryCount, 3);
    EXPECT_EQ(row->classificationQuarantinedAtMs, kSweepNow);
    EXPECT_EQ(row->classificationQuarantinedAppVersion, "2.0");

    EXPECT_EQ(makeSweep("2.0").sweepUnclassified(), Counts{});  // same version: left alone
    // A new version releases it and, in the same run, tries it again.
    EXPECT_EQ(makeSweep("2.1").sweepUnclassified(), (Counts{1, 0, 1, 0, 1}));
    row = db.word(id);
    EXPECT_EQ(row->classificationRetryCount, 1);
    EXPECT_FALSE(row->classificationQuarantinedAtMs);
}

TEST_F(ClassificationRepairSweepTest, QuarantineWithoutVersionIsReleasedByAnyVersion) {
    RepairWord quarantined;
    quarantined.retryCount = 3;
    quarantined.quarantinedAtMs = 5;
    const auto id = db.addWord(quarantined);
    EXPECT_EQ(makeSweep("").sweepUnclassified(), Counts{});
    EXPECT_EQ(makeSweep("2.0").sweepUnclassified(), (Counts{1, 1, 0, 0, 1}));
    EXPECT_TRUE(db.word(id)->classifiedAtMs);
}

TEST_F(ClassificationRepairSweepTest, CounterFailures) {
    const auto id = db.addWord({});
    failKeys = true;  // the stamp and the daily counters stay
    EXPECT_EQ(makeSweep().sweepUnclassified(), (Counts{1, 1, 0, 0, 0}));
    EXPECT_TRUE(db.word(id)->classifiedAtMs);

    RepairWord second;
    second.timestamp += 5;
    const auto other = db.addWord(second);
    failDaily = true;  // the whole repair rolls back and counts a retry
    EXPECT_EQ(makeSweep().sweepUnclassified(), (Counts{1, 0, 1, 0, 0}));
    const auto row = db.word(other);
    EXPECT_FALSE(row->classifiedAtMs);
    EXPECT_FALSE(row->errorTypes);
    EXPECT_EQ(row->classificationRetryCount, 1);
}

TEST_F(ClassificationRepairSweepTest, RowStampedMeanwhileIsNeitherRepairedNorFailed) {
    const auto id = db.addWord({});
    auto sweep = makeSweep();
    const auto candidates = sweep.fetchCandidates();
    ASSERT_EQ(candidates.size(), 1u);
    db.write([&](Connection& c) { c.run("UPDATE word_events SET classified_at_ms = 1 WHERE id = ?", id); });
    EXPECT_FALSE(sweep.repairCandidate(candidates[0]));
    EXPECT_EQ(db.word(id)->classifiedAtMs, 1);
}

TEST_F(ClassificationRepairSweepTest, KillSwitchAndUnavailableDatabase) {
    db.addWord({});
    db.fixture.preferences.set(ClassificationRepairSweep::kSweepKillSwitch, true);
    EXPECT_EQ(makeSweep().sweepUnclassified(), Counts{});
    db.fixture.preferences.set(ClassificationRepairSweep::kSweepKillSwitch, false);
    auto sweep = makeSweep();
    db.manager->shutdown();
    EXPECT_EQ(sweep.sweepUnclassified(), Counts{});
}

}  // namespace
}  // namespace tarnwick
