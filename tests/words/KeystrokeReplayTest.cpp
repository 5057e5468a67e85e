#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "words/KeystrokeReplayPlayback.hpp"
#include "words/KeystrokeReplayStep.hpp"

namespace tarnwick {
namespace {

using Step = KeystrokeReplayStep;
using Role = KeystrokeReplayPlayback::CharRole;

TEST(KeystrokeReplayStepTest, ParsesTheCurrentAndTheLegacyFormOrNothing) {
    struct Case {
        const char* name;
        std::string json;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases{
        {"current, nanoseconds made milliseconds",
         R"([{"key":"t","keycode":17,"ts":1000000000,"bs":false},{"key":"","ts":1110000000,"bs":true}])",
         {{"t", 1000, false, false}, {"", 1110, true, false}}},
        {"legacy without keycode", R"([{"key":"a","timestamp":5},{"key":"b","timestamp":9,"keycode":11}])",
         {{"a", 5, false, false}, {"b", 9, false, false}}},
        {"one element without bs but all with timestamp: legacy",
         R"([{"key":"a","ts":1,"bs":false,"timestamp":7},{"key":"b","timestamp":8}])",
         {{"a", 7, false, false}, {"b", 8, false, false}}},
        {"one element without bs and without timestamp", R"([{"key":"a","ts":1,"bs":false},{"key":"b","ts":2}])", {}},
        {"empty array", "[]", {}},
        {"not JSON", "thier", {}},
        {"an object, not an array", R"({"key":"a"})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Step::parse(c.json), c.steps);
    }
}

TEST(KeystrokeReplayStepTest, KeepsSixtyFourBitStampsExactBeforeConverting) {
    // Above 2^53 a detour through double would lose the last digits.
    const auto steps = Step::parse(R"([{"key":"a","ts":18446744073709551615,"bs":false},)"
                                   R"({"key":"b","ts":9007199254740993000,"bs":false}])");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].tsMs, 18446744073709ull);
    EXPECT_EQ(steps[1].tsMs, 9007199254740ull);
    const auto legacy = Step::parse(R"([{"key":"a","timestamp":9007199254740993}])");
    ASSERT_EQ(legacy.size(), 1u);
    EXPECT_EQ(legacy[0].tsMs, 9007199254740993ull);
}

TEST(KeystrokeReplayStepTest, BuildsStepsFromDrillKeystrokes) {
    std::vector<DrillKeystroke> keystrokes{
        {"t", "T", 0, 1.0, true, {}},
        {"h", "x", 1, 1.2, false, {}},
        {"h", "h", 1, 1.5, true, {}},
        {"e", "e", 2, -3, true, {}},
    };
    const std::vector<Step> expected{
        {"T", 1000, false, true}, {"x", 1200, false, false}, {"", 1500, true, false},
        {"h", 1500, false, true}, {"e", 0, false, false},
    };
    EXPECT_EQ(Step::fromDrillKeystrokes(keystrokes, {"t", "h"}), expected);
    EXPECT_TRUE(Step::fromDrillKeystrokes({}, {"t"}).empty());
}

// The playback on a manual clock: scheduled callbacks fire when the test
// advances time past them, in order.
struct ManualClock {
    std::uint64_t now = 0;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> due;

    KeystrokeReplayPlayback::Schedule schedule() {
        return [this](std::uint64_t ms, std::function<void()> done) { due.emplace_back(now + ms, std::move(done)); };
    }
    void advance(std::uint64_t ms) {
        const auto until = now + ms;
        for (;;) {
            auto next = std::min_element(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            if (next == due.end() || next->first > until) break;
            now = next->first;
            auto fire = std::move(next->second);
            due.erase(next);
            fire();
        }
        now = until;
    }
};

std::string shown(const KeystrokeReplayPlayback& playback) {
    std::string text;
    for (const auto& c : playback.displayedChars()) text += c.character;
    return text;
}

TEST(KeystrokeReplayPlaybackTest, KeepsTheRecordedPausesUpToThreeHundredMilliseconds) {
    ManualClock clock;
    auto playback = KeystrokeReplayPlayback::create({{"a", 0}, {"b", 50}, {"c", 5000}}, clock.schedule());
    playback->startReplay();
    EXPECT_EQ(shown(*playback), "a");
    clock.advance(49);
    EXPECT_EQ(shown(*playback), "a");
    clock.advance(1);
    EXPECT_EQ(shown(*playback), "ab");
    clock.advance(299);
    EXPECT_EQ(shown(*playback), "ab");
    clock.advance(1);
    EXPECT_EQ(shown(*playback), "abc");
    EXPECT_TRUE(playback->isPlaying());
    EXPECT_EQ(playback->displayedChars()[0].role, Role::typed);
    clock.advance(300);
    EXPECT_FALSE(playback->isPlaying());
    EXPECT_EQ(playback->displayedChars()[0].role, Role::settled);
}

TEST(KeystrokeReplayPlaybackTest, ErasesWithAnOrangeMomentAndSkipsBackspacesOnAnEmptyLine) {
    ManualClock clock;
    auto playback = KeystrokeReplayPlayback::create(
        {{"", 0, true}, {"a", 0}, {"b", 0}, {"", 0, true}, {"c", 0, false, true}}, clock.schedule());
    playback->startReplay();
    EXPECT_EQ(shown(*playback), "ab");  // the leading backspace removes nothing and does not wait
    EXPECT_EQ(playback->displayedChars()[1].role, Role::erasing);
    clock.advance(119);
    EXPECT_EQ(shown(*playback), "ab");
    clock.advance(1);
    EXPECT_EQ(shown(*playback), "ac");
    EXPECT_EQ(playback->displayedChars()[1].role, Role::highlighted);
    clock.advance(300);
    EXPECT_FALSE(playback->isPlaying());
    EXPECT_EQ(playback->displayedChars()[0].role, Role::settled);
    EXPECT_EQ(playback->displayedChars()[1].role, Role::highlighted);
}

TEST(KeystrokeReplayPlaybackTest, ARestartMidPlayLeavesNoTraceOfTheOldPlayback) {
    ManualClock clock;
    auto playback = KeystrokeReplayPlayback::create({{"a", 0}, {"b", 100}, {"c", 200}}, clock.schedule());
    playback->startReplay();
    clock.advance(100);
    EXPECT_EQ(shown(*playback), "ab");
    playback->startReplay();
    EXPECT_EQ(shown(*playback), "a");
    clock.advance(100);  // the old playback's "c" would be due now
    EXPECT_EQ(shown(*playback), "ab");
    clock.advance(1000);
    EXPECT_EQ(shown(*playback), "abc");
    EXPECT_FALSE(playback->isPlaying());

    // A stop leaves the line as it is and nothing more is written.
    playback->startReplay();
    playback->stopReplay();
    clock.advance(1000);
    EXPECT_EQ(shown(*playback), "a");
    EXPECT_TRUE(playback->isPlaying());
}

TEST(KeystrokeReplayPlaybackTest, AnEmptyListEndsAtOnce) {
    ManualClock clock;
    auto playback = KeystrokeReplayPlayback::create({}, clock.schedule());
    playback->startReplay();
    EXPECT_FALSE(playback->isPlaying());
    EXPECT_TRUE(playback->displayedChars().empty());
    EXPECT_TRUE(clock.due.empty());
}

}  // namespace
}  // namespace tarnwick
