#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "keyboard/KeyboardModel.hpp"

namespace tarnwick {
namespace {

double rowWidth(const std::vector<KBKey>& row) {
    double sum = 0;
    for (const auto& key : row) sum += key.w;
    return sum;
}

TEST(KeyboardModelTest, DrawnRowsGlyphsAndKeycodeMap) {
    for (const KBRows* rows : {&ansiKeyboardRows(), &isoKeyboardRows()}) {
        ASSERT_EQ(rows->size(), 5u);
        for (const auto& row : *rows) EXPECT_DOUBLE_EQ(rowWidth(row), 14.5);
        EXPECT_DOUBLE_EQ(keyboardUnitsWidth(*rows), 14.5);
    }
    EXPECT_EQ(isoKeyboardRows()[3][1].id, "kc10");
    EXPECT_EQ(isoKeyboardRows()[3][2].id, "kc6");
    EXPECT_DOUBLE_EQ(keyboardUnitsWidth({}), 1.0);

    EXPECT_EQ(keyIDForKeycode().at(49), "_space");
    EXPECT_EQ(keyIDForKeycode().at(125), "_updown");
    EXPECT_EQ(keyIDForKeycode().at(126), "_updown");
    EXPECT_EQ(keyIDForKeycode().at(10), "kc10");
    EXPECT_EQ(keyIDForKeycode().at(50), "kc50");

    EXPECT_EQ(KBKey::specialLabel("_lshift"), KBKey::specialLabel("_rshift"));
    // A PC keyboard's bottom row, named as the desktop names its keys; the
    // live layout may call the right Alt AltGr (through specialKeycode).
    std::vector<std::string> bottom;
    for (const auto& key : ansiKeyboardRows()[4]) bottom.push_back(key.id == "_space" ? "space" : KBKey::specialLabel(key.id));
    EXPECT_EQ(bottom, (std::vector<std::string>{"Ctrl", "Super", "Alt", "space", "Alt", "Menu", "Ctrl", "◀", "▲▼", "▶"}));
    EXPECT_EQ(KBKey::specialKeycode("_ralt"), std::optional<std::uint16_t>(61));
    EXPECT_EQ(KBKey::specialKeycode("_super"), std::optional<std::uint16_t>(55));
    EXPECT_EQ(KBKey::specialKeycode("_menu"), std::optional<std::uint16_t>(110));
    EXPECT_EQ(keyIDForKeycode().at(54), "_super");
    EXPECT_EQ(keyIDForKeycode().at(62), "_rctrl");
    for (const auto* rows : {&ansiKeyboardRows(), &isoKeyboardRows()})
        for (const auto& row : *rows)
            for (const auto& key : row)
                for (const char* other : {"⌘", "⌥", "⌃", "fn"}) EXPECT_NE(KBKey::specialLabel(key.id), other) << key.id;
    EXPECT_EQ(KBKey::specialLabel("_space"), "");
    EXPECT_EQ(KBKey::specialLabel("_other"), "_other");
    int unmutedSpecials = 0;
    for (const auto& row : ansiKeyboardRows())
        for (const auto& key : row) {
            if (!key.keycode) {
                EXPECT_TRUE(key.isMuted) << key.id;
            } else if (key.id[0] == '_') {
                ++unmutedSpecials;
            }
        }
    EXPECT_EQ(unmutedSpecials, 1);  // the space bar
}

TEST(KeyboardModelTest, RippleDelaysGrowFromTheHomeRowSplit) {
    const auto delays = rippleDelays(ansiKeyboardRows());
    const double farthest = std::sqrt(4.0 + std::pow((0.5 - 6.75) / 3.0, 2));
    EXPECT_NEAR(delays.at("kc5"), 0.5 / 3.0 / farthest * 0.15, 1e-9);
    EXPECT_NEAR(delays.at("kc4"), delays.at("kc5"), 1e-12);
    // The space bar's centre lies 3.75 + 2.25 units in, 0.75 left of the split.
    EXPECT_NEAR(delays.at("_space"), std::sqrt(4.0 + std::pow(0.75 / 3.0, 2)) / farthest * 0.15, 1e-9);
    EXPECT_DOUBLE_EQ(delays.at("kc50"), 0.15);
    EXPECT_FALSE(delays.contains("_tab"));
    EXPECT_FALSE(delays.contains("_lshift"));
}

// A US layout: letters, digits and their Shift symbols on a few keys.
std::string usLabel(std::uint16_t code, bool shifted) {
    switch (code) {
        case 0: return shifted ? "A" : "a";
        case 18: return shifted ? "!" : "1";
        case 14: return shifted ? "E" : "e";
        default: return "";
    }
}

KeyStat row(std::string character, std::optional<std::int64_t> keycode, std::int64_t presses, std::int64_t correct,
            std::string source = "us") {
    KeyStat stat;
    stat.keyChar = std::move(character);
    stat.keycode = keycode;
    stat.totalPresses = presses;
    stat.correctPresses = correct;
    stat.inputSourceId = std::move(source);
    return stat;
}

TEST(KeyboardModelTest, RowsSplitIntoLayersAndSkipOtherSources) {
    std::vector<KeyStat> rows{row("a", 0, 3, 2), row("A", 0, 4, 4), row("1", 18, 5, 5), row("!", 18, 2, 1),
                              row("e", std::nullopt, 6, 6), row("x", 200, 9, 9),      row("a", 0, 9, 9, "de"),
                              row("a", 0, 9, 9, "unknown"), row("a", -1, 9, 9)};
    rows[0].avgPressDurationMs = 87.9;
    const KeyData data = rebuildKeyData(rows, false, "us", usLabel);
    EXPECT_EQ(data.base.at("kc0").acc, 66);
    EXPECT_EQ(data.base.at("kc0").speed, 87);
    EXPECT_EQ(data.base.at("kc0").errors, 1);
    EXPECT_EQ(data.shift.at("kc0").presses, 4);
    EXPECT_EQ(data.base.at("kc18").presses, 5);
    EXPECT_EQ(data.shift.at("kc18").presses, 2);
    EXPECT_EQ(data.base.at("kc14").presses, 6);  // placed by its label
    EXPECT_EQ(data.base.size(), 3u);               // key code 200 is on no drawn key
    EXPECT_EQ(data.shift.size(), 2u);

    EXPECT_TRUE(rebuildKeyData(rows, false, "fr", usLabel).base.empty());

    // Without a keymap rows with key codes still land on their keys, in the base layer.
    const KeyData unlabelled = rebuildKeyData(rows, false, "us", {});
    EXPECT_EQ(unlabelled.base.at("kc0").presses, 7);
    EXPECT_TRUE(unlabelled.shift.empty());
    EXPECT_FALSE(unlabelled.base.contains("kc14"));
}

TEST(KeyboardModelTest, WeightedMasteryAndFlightVariation) {
    auto mastered = [](std::int64_t presses, double mastery) {
        KeyStat stat = row("a", 0, presses, presses);
        stat.masteryScore = mastery;
        return stat;
    };
    const KeyData data = rebuildKeyData({mastered(10, 0.5), mastered(30, 0.9)}, false, "us", usLabel);
    EXPECT_NEAR(data.base.at("kc0").masteryScore, 0.8, 1e-12);
    EXPECT_EQ(data.base.at("kc0").presses, 40);
    EXPECT_TRUE(data.base.at("kc0").hasMastery);
    // Rows no mastery run has scored give a key without mastery, not one at 0.
    const KeyData unscored = rebuildKeyData({row("a", 0, 30, 30)}, false, "us", usLabel);
    EXPECT_FALSE(unscored.base.at("kc0").hasMastery);
    EXPECT_TRUE(rebuildKeyData({row("a", 0, 30, 30), mastered(10, 0.5)}, false, "us", usLabel).base.at("kc0").hasMastery);

    struct Case {
        std::int64_t flights;
        double sum, sumSquares;
        double avg;
        std::optional<double> cv;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 0, 0, std::nullopt},
                                           {4, 400, 40000, 100, std::nullopt},
                                           {5, 500, 50000, 100, 0.0},
                                           {5, 500, 45000, 100, 0.0},  // negative variance counts as 0
                                           {5, 500, 52000, 100, 0.2}}) {
        KeyAccum sums;
        sums.totalPresses = 1;
        sums.flightCount = c.flights;
        sums.sumFlight = c.sum;
        sums.sumSquaredFlight = c.sumSquares;
        const KeyStats stats = makeKeyStats({{"kc0", sums}}).at("kc0");
        EXPECT_DOUBLE_EQ(stats.avgFlightMs, c.avg) << c.flights;
        ASSERT_EQ(stats.cv.has_value(), c.cv.has_value()) << c.flights;
        if (c.cv) {
            EXPECT_NEAR(*stats.cv, *c.cv, 1e-12);
        }
    }
    EXPECT_TRUE(makeKeyStats({{"kc0", KeyAccum{}}}).empty());
}

}  // namespace
}  // namespace tarnwick
