#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <thread>

#include "drills/ShiftKeyPracticeWordBank.hpp"
#include "platform/fake/FakeInstalledApplications.hpp"
#include "view_components/AppDisplayNames.hpp"
#include "view_components/SpeedGauge.hpp"
#include "view_components/TarnwickLogoShape.hpp"

namespace tarnwick {
namespace {

// Counts the lookups that reach the installed applications.
class CountingApplications final : public InstalledApplications {
public:
    std::optional<InstalledApplication> find(const std::vector<std::string>& ids) override {
        ++lookups;
        asked.push_back(ids);
        return installed.find(ids);
    }
    FakeInstalledApplications installed;
    std::atomic<int> lookups{0};
    std::vector<std::vector<std::string>> asked;
};

TEST(AppDisplayNames, InstalledNamesAndTheFallbackAreLookedUpOncePerId) {
    auto applications = std::make_shared<CountingApplications>();
    applications->installed.install("notes", std::string("Notes.app"));
    applications->installed.install("org.example.Editor", std::string("Editor"));
    applications->installed.install("nameless", std::nullopt);
    // Desktop ids first, then the id itself, like the id table's reversal.
    AppDisplayNames names(applications, [](const std::string& id) {
        if (id == "com.example.Notes") return std::vector<std::string>{"notes", id};
        return std::vector<std::string>{id};
    });
    struct Case {
        const char* bundleId;
        const char* name;
    };
    const Case cases[] = {
        {"com.example.Notes", "Notes"},    // installed; ".app" is dropped
        {"org.example.Editor", "Editor"},  // installed, kept as it is
        {"nameless", "nameless"},          // installed without a name: its entry's file name
        {"a.b.tool", "tool"},              // not installed: the last piece
        {"tool..", "tool"},
        {"Notes", "Notes"},
        {"...", "..."},                    // no piece left: unchanged
        {"", ""},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) EXPECT_EQ(names.appDisplayName(c.bundleId), c.name) << c.bundleId;
    }
    // One lookup per non-empty id, none on the second round.
    EXPECT_EQ(applications->lookups.load(), 7);
    EXPECT_EQ(applications->asked.front(), (std::vector<std::string>{"notes", "com.example.Notes"}));
    EXPECT_TRUE(names.installedApplication("com.example.Notes"));
    EXPECT_FALSE(names.installedApplication("a.b.tool"));
    EXPECT_EQ(applications->lookups.load(), 7);
}

TEST(AppDisplayNames, AnApplicationInstalledAfterItsFirstLookupKeepsTheFallback) {
    auto applications = std::make_shared<FakeInstalledApplications>();
    AppDisplayNames names(applications, nullptr);
    EXPECT_EQ(names.appDisplayName("org.example.Late"), "Late");
    applications->install("org.example.Late", std::string("Late Bloomer"), std::string("late-icon"));
    EXPECT_EQ(names.appDisplayName("org.example.Late"), "Late");
    AppDisplayNames fresh(applications, nullptr);
    EXPECT_EQ(fresh.appDisplayName("org.example.Late"), "Late Bloomer");
    EXPECT_EQ(fresh.installedApplication("org.example.Late")->iconName, "late-icon");
}

TEST(AppDisplayNames, ManyThreadsAskingAtOnceAllGetTheName) {
    auto applications = std::make_shared<FakeInstalledApplications>();
    applications->install("org.example.Editor", std::string("Editor"));
    AppDisplayNames names(applications, nullptr);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (names.appDisplayName(i % 2 ? "org.example.Editor" : "x.y.z" + std::to_string(i % 5)) !=
                    (i % 2 ? "Editor" : "z" + std::to_string(i % 5))) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

std::map<std::string, int> occurrences(const std::vector<std::string>& items) {
    std::map<std::string, int> counts;
    for (const auto& item : items) ++counts[item];
    return counts;
}

TEST(ShiftKeyPracticeWordBank, SamplesComeFromWholeCopiesOfTheRow) {
    const auto tWords = capitalLetterPracticeWords("T", 16);
    ASSERT_EQ(tWords.size(), 16u);
    const auto tCounts = occurrences(tWords);
    for (const auto& [word, count] : tCounts) {
        EXPECT_TRUE(word == "Tokyo" || word == "Texas" || word == "Toronto" || word == "Tesla" || word == "Taiwan")
            << word;
        EXPECT_LE(count, 4) << word;
    }

    const auto dollar = shiftedSymbolPracticePhrases("$", 8);
    ASSERT_EQ(dollar.size(), 8u);
    std::vector<int> counts;
    for (const auto& [phrase, count] : occurrences(dollar)) counts.push_back(count);
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<int>{2, 3, 3}));

    const auto five = capitalLetterPracticeWords("b", 5);  // lower case finds the capital's row
    EXPECT_EQ(occurrences(five),
              (std::map<std::string, int>{{"Barcelona", 1}, {"Berlin", 1}, {"Bitcoin", 1}, {"Boston", 1}, {"Brazil", 1}}));
}

TEST(ShiftKeyPracticeWordBank, UnknownKeysAndZeroCountsGiveNothing) {
    for (const char* key : {"7", " ", ";", "!", "", "TT", "\xC3\x9F" /* sharp s: upper case is two letters */}) {
        EXPECT_TRUE(capitalLetterPracticeWords(key, 16).empty()) << key;
    }
    for (const char* key : {";", "a", "A", "", "!!"}) {
        EXPECT_TRUE(shiftedSymbolPracticePhrases(key, 8).empty()) << key;
    }
    EXPECT_TRUE(capitalLetterPracticeWords("Z", 0).empty());
    EXPECT_TRUE(shiftedSymbolPracticePhrases("?", 0).empty());
}

TEST(ShiftKeyPracticeWordBank, EveryLetterHasFiveCapitalisedWordsAndEverySymbolItsPhrases) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string key(1, letter);
        const auto words = occurrences(capitalLetterPracticeWords(key, 5));
        EXPECT_EQ(words.size(), 5u) << key;
        for (const auto& [word, count] : words) EXPECT_EQ(word.front(), letter) << word;
    }
    for (const char* symbol : {"!", "@", "#", "$", "%", "^", "&", "*", "?"}) {
        const auto phrases = occurrences(shiftedSymbolPracticePhrases(symbol, 3));
        EXPECT_EQ(phrases.size(), 3u) << symbol;
        for (const auto& [phrase, count] : phrases) EXPECT_NE(phrase.find(symbol), std::string::npos) << phrase;
    }
}

TEST(SpeedGauge, ScaleNumbersAndLabelsTruncateTowardZero) {
    using Values = std::array<std::int64_t, 5>;
    EXPECT_EQ(SpeedGauge::scaleValues(20, 120), (Values{20, 45, 70, 95, 120}));
    EXPECT_EQ(SpeedGauge::scaleValues(0, 90), (Values{0, 22, 45, 67, 90}));
    EXPECT_EQ(SpeedGauge::scaleValues(50, 50), (Values{50, 50, 50, 50, 50}));
    EXPECT_EQ(SpeedGauge::speedLabel(72.9), "72 wpm");
    EXPECT_EQ(SpeedGauge::speedLabel(-0.5), "0 wpm");
    EXPECT_EQ(SpeedGauge::speedLabel(std::nan("")), "0 wpm");
}

TEST(SpeedGauge, MarkerStaysOnTheBar) {
    const double w = 200;
    struct Case {
        double current, min, max, position;
    };
    const Case cases[] = {
        {70, 20, 120, (w - 2) * 0.5},
        {20, 20, 120, 0},
        {-5, 20, 120, 0},                       // below: leading edge
        {500, 20, 120, w - 2},                  // above: trailing edge
        {120, 20, 120, w - 2},
        {60, 50, 50, (w - 2) * 0.5},            // empty scale: centred
        {60, 90, 10, (w - 2) * 0.5},            // reversed scale: centred
        {std::nan(""), 20, 120, w - 2},         // not a number: trailing edge
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(SpeedGauge::markerPosition(c.current, c.min, c.max, w), c.position) << c.current;
    }
}

TEST(SpeedGauge, ThirteenTicksWithEveryThirdMajor) {
    const auto ticks = SpeedGauge::ticks();
    ASSERT_EQ(ticks.size(), 13u);
    EXPECT_DOUBLE_EQ(ticks[0].centerX, 0);
    EXPECT_DOUBLE_EQ(ticks[6].centerX, 100);
    EXPECT_DOUBLE_EQ(ticks[12].centerX, 200);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(ticks[i].major, i % 3 == 0) << i;
        EXPECT_DOUBLE_EQ(ticks[i].height, i % 3 == 0 ? 6 : 4) << i;
    }
}

TEST(TarnwickLogoShape, PolygonsFanOutFromOneBottomPoint) {
    const auto polygons = TarnwickLogoShape::polygons();
    ASSERT_EQ(polygons.size(), 6u);
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        EXPECT_EQ(polygons[i].size(), i == 2 ? 4u : 3u) << i;
        EXPECT_NE(std::find(polygons[i].begin(), polygons[i].end(), TarnwickLogoShape::Point{683, 802}),
                  polygons[i].end());
    }
    // The design rectangle maps points onto themselves; 18 x 18 squeezes x.
    EXPECT_EQ(TarnwickLogoShape::map({426.5, 0}, 0, 0, 831, 802), (TarnwickLogoShape::Point{426.5, 0}));
    const auto apex = TarnwickLogoShape::map({683, 802}, 0, 0, 18, 18);
    EXPECT_NEAR(apex.x, 14.8, 0.01);
    EXPECT_DOUBLE_EQ(apex.y, 18);
    const auto shifted = TarnwickLogoShape::map({0, 0}, 5, 7, 18, 18);
    EXPECT_EQ(shifted, (TarnwickLogoShape::Point{5, 7}));
}

}  // namespace
}  // namespace tarnwick
