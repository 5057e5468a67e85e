#include <gtest/gtest.h>

#include <set>

#include "diagnosis/SessionFindingsBuilder.hpp"

namespace tarnwick {
namespace {

// One keystroke per character of `keys` at the given times (seconds); the
// positions in `wrong` were mistyped.
std::vector<DrillKeystroke> keystrokes(const std::string& keys, const std::vector<double>& times,
                                       const std::set<int>& wrong = {}) {
    std::vector<DrillKeystroke> log;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        DrillKeystroke k;
        k.character = std::string(1, keys[i]);
        k.typedCharacter = k.character;
        k.expectedIndex = static_cast<int>(i);
        k.timestamp = times[i];
        k.correct = !wrong.count(static_cast<int>(i));
        log.push_back(k);
    }
    return log;
}

// Evenly spaced keystrokes, 0.1 s apart.
std::vector<DrillKeystroke> steady(const std::string& keys, const std::set<int>& wrong = {}) {
    std::vector<double> times;
    for (std::size_t i = 0; i < keys.size(); ++i) times.push_back(0.1 * static_cast<double>(i));
    return keystrokes(keys, times, wrong);
}

TEST(SessionFindingsBuilder, ShortLogs) {
    DrillResult result;
    result.keystrokeLog = keystrokes("a", {0}, {0});
    SessionContext context;
    context.sessionNumber = 3;
    const auto one = SessionFindingsBuilder::build(result, context);
    EXPECT_TRUE(one.weakestKeys.empty() && one.weakestBigrams.empty() && one.hesitationEvents.empty() &&
                one.errorClusters.empty());
    EXPECT_EQ(one.rhythmShape.cv, 0.0);
    EXPECT_EQ(one.sessionContext.sessionNumber, 3);

    result.keystrokeLog = keystrokes("aB", {0, 0.5}, {1});
    const auto two = SessionFindingsBuilder::build(result, context);
    ASSERT_EQ(two.weakestKeys.size(), 1u);
    EXPECT_EQ(two.weakestKeys[0], (KeyFinding{"b", 1, 1, 1.0, 500.0}));
    EXPECT_TRUE(two.weakestBigrams.empty());  // one timed occurrence
    EXPECT_EQ(two.hesitationEvents, (std::vector<HesitationEvent>{{"B", 500, 1, "a"}}));
    EXPECT_EQ(two.rhythmShape.meanIntervalMs, 0.0);
}

TEST(SessionFindingsBuilder, PausesAndCase) {
    // Gaps: 0.3 (none), 0.301 (a hesitation), 2.0 (a break), 0.1, 0.1.
    const auto log = keystrokes("aAbaAb", {0, 0.3, 0.601, 2.601, 2.701, 2.801}, {1, 4});
    EXPECT_EQ(SessionFindingsBuilder::hesitationEvents(log), (std::vector<HesitationEvent>{{"b", 301, 2, "A"}}));
    // "a" and "A" are one key: 4 presses, 2 wrong; the break counts in no delay.
    const auto keys = SessionFindingsBuilder::weakestKeys(log);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].key, "a");
    EXPECT_EQ(keys[0].totalCount, 4);
    EXPECT_EQ(keys[0].errorCount, 2);
    EXPECT_NEAR(keys[0].avgDelayMs, 200.0, 1e-9);  // 0.3 and 0.1
    // "aa" typed at 0.3 s and 0.1 s; "ab" once timed (0.301 s), once timed (0.1 s); "ba" only after the break.
    const auto pairs = SessionFindingsBuilder::weakestBigrams(log);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].bigram, "ab");
    EXPECT_NEAR(pairs[0].avgFlightMs, 200.5, 1e-9);
    EXPECT_EQ(pairs[0].errorRate, 0.0);
    EXPECT_EQ(pairs[1].bigram, "aa");
    EXPECT_EQ(pairs[1].errorRate, 1.0);
    EXPECT_EQ(pairs[1].occurrences, 2);
}

TEST(SessionFindingsBuilder, ErrorClusters) {
    struct Case {
        std::set<int> wrong;
        std::vector<ErrorCluster> clusters;
    };
    const std::string text = "abcdefghijklmnop";
    const std::vector<Case> cases = {
        {{5, 8, 12}, {{5, 8, {"f", "i"}, 2}}},  // 12 alone is dropped
        {{5, 9}, {}},                           // four apart
        {{0, 1, 3, 6, 15}, {{0, 6, {"a", "b", "d", "g"}, 4}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SessionFindingsBuilder::errorClusters(steady(text, c.wrong)), c.clusters);
    }
}

TEST(SessionFindingsBuilder, RhythmBreakersAreListedOnce) {
    std::string keys = "s";
    std::vector<double> times = {0};
    double t = 0;
    for (int i = 0; i < 35; ++i) {
        const bool slow = i % 7 == 6;  // five 1 s gaps before "Q" among thirty 0.1 s gaps
        t += slow ? 1.0 : 0.1;
        keys += slow ? 'Q' : 'x';
        times.push_back(t);
    }
    const auto shape = SessionFindingsBuilder::rhythmShape(keystrokes(keys, times));
    EXPECT_EQ(shape.breakerKeys, std::vector<std::string>{"q"});
    EXPECT_NEAR(shape.meanIntervalMs, 8000.0 / 35.0, 1e-6);
    EXPECT_NEAR(shape.cv, shape.stddevMs / shape.meanIntervalMs, 1e-12);
    // Fewer than three timed gaps: the zero shape.
    EXPECT_EQ(SessionFindingsBuilder::rhythmShape(keystrokes("abc", {0, 0.1, 3.0})).stddevMs, 0.0);
}

}  // namespace
}  // namespace tarnwick
