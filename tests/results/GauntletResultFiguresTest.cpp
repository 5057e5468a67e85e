#include <gtest/gtest.h>

#include "results/GauntletResultFigures.hpp"

using namespace tarnwick;
namespace G = tarnwick::GauntletResultFigures;
using Tone = TargetAccuracyMeasures::AccuracyTone;

TEST(GauntletResultFigures, StuckWordsLeaveOutTheHardestAndTheNeverReset) {
    DrillResult result;
    EXPECT_TRUE(G::otherStuckWords(result).empty());
    EXPECT_TRUE(G::stuckWordsByResets(result, 5).empty());
    EXPECT_EQ(G::totalResets(result), 0);

    result.gauntletHardestWord = "alpha";
    result.gauntletResetCountPerWord = std::map<std::string, int>{{"alpha", 3}, {"beta", 1}, {"gamma", 2}, {"delta", 0}};
    EXPECT_EQ(G::otherStuckWords(result), (std::vector<G::StuckWord>{{"gamma", 2}, {"beta", 1}}));
    // The panel lists them all, the hardest and the never-reset included.
    EXPECT_EQ(G::stuckWordsByResets(result, 5),
              (std::vector<G::StuckWord>{{"alpha", 3}, {"gamma", 2}, {"beta", 1}, {"delta", 0}}));
    EXPECT_EQ(G::stuckWordsByResets(result, 2), (std::vector<G::StuckWord>{{"alpha", 3}, {"gamma", 2}}));
    EXPECT_EQ(G::totalResets(result), 6);

    // Without a hardest word nothing is left out but the never-reset; the
    // comparison is exact, so a differently cased word stays.
    result.gauntletHardestWord.reset();
    EXPECT_EQ(G::otherStuckWords(result).size(), 3U);
    result.gauntletHardestWord = "Alpha";
    EXPECT_EQ(G::otherStuckWords(result).front(), (G::StuckWord{"alpha", 3}));

    EXPECT_EQ(G::resetsText(1), "1 reset");
    EXPECT_EQ(G::resetsText(0), "0 resets");
    EXPECT_EQ(G::resetsText(3), "3 resets");
}

TEST(GauntletResultFigures, SplitColumnsScaleToTheSlowestWithAFloor) {
    DrillResult result;
    EXPECT_TRUE(G::splitColumns(result).empty());
    result.gauntletCheckpointSplitsMs = std::vector<std::int64_t>{5000, 12000, 0};
    result.gauntletResetsPerCheckpoint = std::vector<int>{0, 2};
    const auto columns = G::splitColumns(result);
    ASSERT_EQ(columns.size(), 3U);
    EXPECT_NEAR(columns[0].heightShare * 70, 29.17, 0.01);
    EXPECT_DOUBLE_EQ(columns[1].heightShare * 70, 70);
    EXPECT_DOUBLE_EQ(columns[2].heightShare * 70, 0.08 * 70);
    EXPECT_EQ((std::vector<bool>{columns[0].reset, columns[1].reset, columns[2].reset}),
              (std::vector<bool>{false, true, false}));  // the third's count is missing
    EXPECT_EQ(columns[1].resets, 2);
    EXPECT_EQ((std::vector<std::string>{columns[0].clock, columns[1].clock, columns[2].clock}),
              (std::vector<std::string>{"0:05", "0:12", "0:00"}));
    EXPECT_EQ((std::vector<std::string>{columns[0].label, columns[1].label, columns[2].label}),
              (std::vector<std::string>{"C1", "C2", "C3"}));

    EXPECT_EQ(G::slowestSplit({}), 1);
    EXPECT_EQ(G::slowestSplit({1}), 1);
    EXPECT_EQ(G::slowestSplit({0, 0}), 1);
    EXPECT_EQ(G::slowestSplit({2, 7}), 7);
    result.gauntletCheckpointSplitsMs = std::vector<std::int64_t>{1};
    EXPECT_DOUBLE_EQ(G::splitColumns(result).front().heightShare, 1);
}

TEST(GauntletResultFigures, KeyRowsShowTruncatedAccuracyToneSlowestAndErrors) {
    DrillResult result;
    // Plain texts in the table: GCC 12 warns of strings in a const array of aggregates.
    struct Case {
        const char* key;
        int errors, total;
        const char* accuracy;
        Tone tone;
        const char* errorsText;  // null: no errors shown
    } const cases[] = {
        {"a", 0, 0, "100%", Tone::teal, nullptr},  // nothing attempted
        {"b", 1, 20, "95%", Tone::teal, "1 err"},
        {"c", 1, 11, "90%", Tone::amber, "1 err"},   // 90.9…
        {"d", 3, 13, "76%", Tone::orange, "3 err"},  // 76.9…
        {"ü", 0, 4, "100%", Tone::teal, nullptr},
    };
    for (const auto& c : cases) {
        const auto row = G::keyErrorRow(result, {c.key, c.errors, c.total});
        EXPECT_EQ(row.accuracyText, c.accuracy) << c.key;
        EXPECT_EQ(row.tone, c.tone) << c.key;
        EXPECT_EQ(row.errorsText, c.errorsText ? std::optional<std::string>(c.errorsText) : std::nullopt) << c.key;
        EXPECT_EQ(row.slowestText, std::nullopt) << c.key;
    }
    EXPECT_EQ(G::keyErrorRow(result, {"ü", 0, 4}).key, "Ü");

    // The slowest arrival before the key, 0.1 s < gap < 2 s, only above 0.15 s.
    const auto arrivals = [](std::vector<double> times) {
        DrillResult timed;
        for (double t : times) timed.keystrokeLog.push_back({"t", "t", 0, t, true, std::nullopt});
        return G::keyErrorRow(timed, {"T", 0, 3}).slowestText;
    };
    EXPECT_EQ(arrivals({0, 0.4567, 0.6}), "456ms");
    EXPECT_EQ(arrivals({0, 0.1, 0.2}), std::nullopt);   // never above 0.1 s
    EXPECT_EQ(arrivals({0, 2.0, 4.0}), std::nullopt);   // never below 2 s
    EXPECT_EQ(arrivals({0, 0.15, 0.3}), std::nullopt);  // at most 0.15 s
}

TEST(GauntletResultFigures, TheCardShowsThreeKeysAndThePanelTheRest) {
    DrillResult result;
    result.keyErrors = {{"a", 1, 5}, {"b", 0, 5}, {"c", 2, 5}};
    EXPECT_EQ(G::topKeys(result).size(), 3U);
    EXPECT_FALSE(G::hasAdditionalKeys(result));
    result.keyErrors.push_back({"d", 0, 1});
    EXPECT_EQ(G::topKeys(result), (std::vector<KeyErrorEntry>{{"a", 1, 5}, {"b", 0, 5}, {"c", 2, 5}}));
    EXPECT_TRUE(G::hasAdditionalKeys(result));
    result.keyErrors.clear();
    EXPECT_TRUE(G::topKeys(result).empty());
}
