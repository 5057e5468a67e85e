#include <gtest/gtest.h>

#include "tests/support/RepairTestSupport.hpp"
#include "classification/ErrorClassifierBackfill.hpp"
#include "diagnostics/AppLog.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/MonotonicClock.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

using test::RepairWord;
constexpr std::int64_t kBackfillDay = 86'400'000;

class ErrorClassifierBackfillTest : public ::testing::Test {
protected:
    ErrorClassifierBackfill makeBackfill() {
        return ErrorClassifierBackfill([this](const auto& first, const auto& final, const auto& lookahead, auto signal) {
            ++classified;
            return ErrorClassifier::classify(first, final, lookahead, signal);
        });
    }
    std::optional<std::string> flag() {
        return db.read([](Connection& c) { return fetchSettingValue(c, ErrorClassifierBackfill::kDoneKey); });
    }

    test::TempHome home;
    test::RepairDatabase db;
    int classified = 0;
};

// The backfill's window ends at the real clock, which it reads itself: the
// words are placed a day or more from the window's edge.
TEST_F(ErrorClassifierBackfillTest, ClassifiesRecentUnstampedWordsOnce) {
    const auto now = currentTimeMs();
    auto at = [&](std::int64_t daysAgo) {
        RepairWord word;
        word.timestamp = now - daysAgo * kBackfillDay;
        return word;
    };
    const auto recent = db.addWord(at(29));
    const auto old = db.addWord(at(31));
    auto same = at(1);
    same.firstAttempt = same.finalWord = "the";
    const auto sameWord = db.addWord(same);
    auto drill = at(1);
    drill.eventSource = "drill";
    drill.appBundleId = "com.tarnwick.drill";
    const auto drillWord = db.addWord(drill);
    // Already stamped by a classifier, and masked terminal text: both keep their state.
    auto stamped = at(1);
    stamped.classifiedAtMs = now;
    const auto stampedWord = db.addWord(stamped);
    auto terminal = at(1);
    terminal.firstAttempt = "\u2022\u2022\u2022";
    terminal.finalWord = "\u2022\u2022";
    terminal.typingDomain = std::string("terminal");
    const auto terminalWord = db.addWord(terminal);

    makeBackfill().run(*db.manager);
    EXPECT_EQ(db.word(recent)->errorTypes, "[\"transposition\"]");  // "teh" for "the"
    EXPECT_EQ(db.word(sameWord)->errorTypes, "[]");
    EXPECT_FALSE(db.word(old)->errorTypes);
    EXPECT_FALSE(db.word(drillWord)->errorTypes);
    EXPECT_FALSE(db.word(stampedWord)->errorTypes);
    EXPECT_FALSE(db.word(terminalWord)->errorTypes);
    EXPECT_FALSE(db.word(recent)->classifiedAtMs);  // only error_types is written
    EXPECT_EQ(classified, 2);
    EXPECT_EQ(flag(), "1");

    db.addWord(at(2));
    makeBackfill().run(*db.manager);
    EXPECT_EQ(classified, 2);  // done once per database
}

// A history with nothing in the window finishes at once, and words stored
// out of time order are still found from the window's first word on.
TEST_F(ErrorClassifierBackfillTest, WindowStartsAtItsFirstWordWhateverTheOrder) {
    const auto now = currentTimeMs();
    RepairWord old;
    old.timestamp = now - 40 * kBackfillDay;
    db.addWord(old);
    makeBackfill().run(*db.manager);
    EXPECT_EQ(classified, 0);
    EXPECT_EQ(flag(), "1");

    db.write([](Connection& c) { c.run("DELETE FROM settings WHERE key = ?", std::string(ErrorClassifierBackfill::kDoneKey)); });
    RepairWord recent;
    recent.timestamp = now - kBackfillDay;
    const auto recentID = db.addWord(recent);
    db.addWord(old);
    makeBackfill().run(*db.manager);
    EXPECT_EQ(classified, 1);
    EXPECT_TRUE(db.word(recentID)->errorTypes);
}

TEST_F(ErrorClassifierBackfillTest, OnlyAnExactDoneFlagCounts) {
    RepairWord word;
    word.timestamp = currentTimeMs();
    db.addWord(word);
    db.write([](Connection& c) { saveSettingValue(c, ErrorClassifierBackfill::kDoneKey, "1 "); });
    makeBackfill().run(*db.manager);
    EXPECT_EQ(classified, 1);
    EXPECT_EQ(flag(), "1");
}

TEST_F(ErrorClassifierBackfillTest, FailedRunLeavesNothingAndRetries) {
    RepairWord first;
    first.timestamp = currentTimeMs();
    const auto id = db.addWord(first);
    RepairWord second;
    second.timestamp = currentTimeMs() + 1;
    second.firstAttempt = "boom";
    db.addWord(second);
    ErrorClassifierBackfill failing([](const auto& first, const auto&, const auto&, auto) {
        if (first.front() == "b") throw std::runtime_error("cannot classify");
        return std::vector<ErrorClassifier::ErrorType>{ErrorClassifier::ErrorType::omission};
    });
    failing.run(*db.manager);
    EXPECT_FALSE(db.word(id)->errorTypes);
    EXPECT_FALSE(flag());
    const auto lines = AppLog::recentLines(5);
    EXPECT_NE(lines.back().find("t6_backfill_failed"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
