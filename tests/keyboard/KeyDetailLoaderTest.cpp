#include <gtest/gtest.h>

#include <stdexcept>

#include "keyboard/KeyDetailLoader.hpp"
#include "shared/ManualMainThreadExecutor.hpp"

namespace tarnwick {
namespace {

TEST(KeyDetailLoaderTest, LearningSummaryFromFirstAndLastDay) {
    struct Case {
        std::vector<LearningPoint> points;
        std::optional<LearningSummary> expected;
    };
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{{"2025-01-01", 80}}, std::nullopt},
        {{{"2025-01-01", 88.4}, {"2025-01-05", 10}, {"2025-01-09", 90.4}}, LearningSummary{2, LearningTrend::improving}},
        {{{"2025-01-01", 80.4}, {"2025-01-02", 81.6}}, LearningSummary{1, LearningTrend::holding}},
        {{{"2025-01-01", 90}, {"2025-01-02", 88.6}}, LearningSummary{-1, LearningTrend::holding}},
        // -2.5 rounds away from zero; newest first gives the same as oldest first.
        {{{"2025-01-02", 87.5}, {"2025-01-01", 90}}, LearningSummary{-3, LearningTrend::declining}},
        {{{"2025-01-02", 68.5}, {"2025-01-01", 70}}, LearningSummary{-2, LearningTrend::declining}},
    };
    for (const auto& c : cases) EXPECT_EQ(makeLearningSummary(c.points), c.expected) << c.points.size();
}

// Loads run when the test runs the jobs, so results can arrive in any order.
struct LoaderHarness {
    ManualMainThreadExecutor main;
    std::vector<std::function<void()>> jobs;
    std::vector<std::string> reads;
    bool failing = false;
    std::shared_ptr<KeyDetailLoader> loader;

    LoaderHarness() {
        KeyDetailLoader::Dependencies deps;
        deps.mainThread = &main;
        deps.now = [] { return 1.0; };
        deps.runInBackground = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        deps.loadHistory = [this](const std::string& text, const std::string& layout) {
            reads.push_back(text + "@" + layout);
            if (failing) throw std::runtime_error("no such table");
            return std::vector<LearningPoint>{{"2025-01-01", 80}, {"2025-01-02", text == "a" ? 90.0 : 70.0}};
        };
        loader = KeyDetailLoader::create(std::move(deps));
    }
};

TEST(KeyDetailLoaderTest, ALaterSelectionWinsWhateverOrderResultsArrive) {
    for (bool oldFirst : {true, false}) {
        LoaderHarness h;
        std::vector<std::optional<LearningSummary>> applied;
        h.loader->load("a", "us", [&](auto summary) { applied.push_back(summary); });
        h.loader->load("b", "us", [&](auto summary) { applied.push_back(summary); });
        ASSERT_EQ(h.jobs.size(), 4u);  // the trend and the chips of each key
        const auto run = [&](std::size_t first) {
            h.jobs[first]();
            h.jobs[first + 1]();
            h.main.drain();
        };
        run(oldFirst ? 0 : 2);
        run(oldFirst ? 2 : 0);
        h.main.drain();
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(applied[0], (LearningSummary{-10, LearningTrend::declining}));
    }

    // A cancelled load applies nothing; an empty text loads nothing; a failed read gives no summary.
    LoaderHarness h;
    int calls = 0;
    h.loader->load("a", "us", [&](auto) { ++calls; });
    h.loader->cancel();
    for (auto& job : h.jobs) job();
    h.main.drain();
    EXPECT_EQ(calls, 0);
    h.jobs.clear();
    h.loader->load("", "us", [&](auto) { ++calls; });
    EXPECT_TRUE(h.jobs.empty());
    h.failing = true;
    std::optional<std::optional<LearningSummary>> result;
    h.loader->load("a", "de", [&](auto summary) { result = summary; });
    for (auto& job : h.jobs) job();
    h.main.drain();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(h.reads.back(), "a@de");
}

MotorRoleBigramRow pair(const char* from, const char* to, bool otherIsFrom, PathologyClass pathology, double rate,
                        std::int64_t count) {
    return {otherIsFrom ? from : to, std::string(from), std::string(to), std::nullopt, pathology, rate, count};
}

TEST(KeyDetailLoaderTest, ChipsFilterWeighGroupAndOrder) {
    using P = PathologyClass;
    // The gates: 0.05 and 19 occurrences fail, 0.0501 and 20 pass; unclassified never shows.
    auto payload = MotorRoleChipPayload::fromRows({pair("e", "r", false, P::scissor, 0.05, 100),
                                                   pair("t", "e", true, P::sfb, 0.5, 19),
                                                   pair("d", "e", true, P::lsb, 0.0501, 20),
                                                   pair("x", "e", true, P::unclassified, 0.9, 500)});
    ASSERT_EQ(payload.entries.size(), 1u);
    EXPECT_EQ(payload.entries[0].id(), "lsb:d");
    EXPECT_EQ(MotorRoleChipPayload::fromRows({}), MotorRoleChipPayload{});

    // Within a class the heaviest row represents it, then the more frequent, then the smaller key.
    payload = MotorRoleChipPayload::fromRows({pair("e", "a", false, P::rollover, 0.10, 400),
                                              pair("e", "h", false, P::rollover, 0.30, 40),
                                              pair("e", "b", false, P::sfb, 0.10, 20),
                                              pair("e", "c", false, P::sfb, 0.10, 20)});
    ASSERT_EQ(payload.entries.size(), 2u);
    EXPECT_EQ(payload.entries[0].id(), "rollover:h");
    EXPECT_EQ(payload.entries[1].id(), "sfb:b");

    // Equal scores order by class name; a trigram chip is named by its trigram.
    MotorRoleBigramRow trigram{"t", std::nullopt, std::nullopt, std::string("the"), P::sfs, 0.1, 20};
    payload = MotorRoleChipPayload::fromRows({pair("e", "r", false, P::scissor, 0.1, 20),
                                              pair("e", "r", false, P::redirect, 0.1, 20), trigram});
    ASSERT_EQ(payload.entries.size(), 3u);
    EXPECT_EQ(payload.entries[0].id(), "redirect:r");
    EXPECT_EQ(payload.entries[1].id(), "scissor:r");
    EXPECT_EQ(payload.entries[2].id(), "sfs:the");
    EXPECT_EQ(motorRoleChipDetail(payload.entries[2]), "t\u2192h\u2192e");
    EXPECT_EQ(motorRoleChipDetail(payload.entries[0]), "e\u2192r");

    MotorRoleChipEntry doubled{P::geminate, "x", std::string("E"), std::nullopt, std::nullopt, 0.1, 20};
    EXPECT_EQ(motorRoleChipDetail(doubled), "e+e");
    doubled.fromKey.reset();
    doubled.trigram = "ab";  // not three characters: ignored
    EXPECT_EQ(motorRoleChipDetail(doubled), "x+x");

    EXPECT_EQ(motorRoleChipCharacter(" E\n"), "e");
    EXPECT_EQ(motorRoleChipCharacter("shift"), std::nullopt);
    EXPECT_EQ(motorRoleChipCharacter(""), std::nullopt);
    std::vector<MotorRoleChipEntry> seven(7, doubled);
    EXPECT_EQ(visibleMotorRoleEntries(seven, false).size(), 5u);
    EXPECT_EQ(visibleMotorRoleEntries(seven, true).size(), 7u);
    EXPECT_EQ(visibleMotorRoleEntries({seven.begin(), seven.begin() + 6}, false).size(), 6u);
}

TEST(KeyDetailLoaderTest, ChipsFollowTheTrendAndAStaleLoadGivesNone) {
    ManualMainThreadExecutor main;
    std::vector<std::function<void()>> jobs;
    std::vector<std::string> chipReads;
    KeyDetailLoader::Dependencies deps;
    deps.mainThread = &main;
    deps.now = [] { return 1.0; };
    deps.runInBackground = [&](std::function<void()> job) { jobs.push_back(std::move(job)); };
    deps.loadHistory = [](const std::string&, const std::string&) { return std::vector<LearningPoint>{}; };
    deps.loadMotorRoles = [&](const std::string& character, const std::string&) {
        chipReads.push_back(character);
        return std::vector<MotorRoleBigramRow>{pair("e", "r", false, PathologyClass::scissor, 0.2, 40)};
    };
    auto loader = KeyDetailLoader::create(std::move(deps));
    std::vector<std::string> order;
    loader->load("E", "us", [&](auto) { order.push_back("learning"); },
                 [&](MotorRoleChipPayload chips) { order.push_back("chips " + chips.entries.at(0).id()); });
    ASSERT_EQ(jobs.size(), 2u);
    jobs[1]();  // the chips arrive first
    main.drain();
    EXPECT_TRUE(order.empty());
    jobs[0]();
    main.drain();
    EXPECT_EQ(order, (std::vector<std::string>{"learning", "chips scissor:r"}));
    EXPECT_EQ(chipReads, (std::vector<std::string>{"e"}));

    // A word as key text reads no chips; a superseded load applies neither half.
    jobs.clear();
    order.clear();
    loader->load("shift", "us", [&](auto) { order.push_back("learning"); },
                 [&](MotorRoleChipPayload chips) { order.push_back("chips " + std::to_string(chips.entries.size())); });
    loader->load("a", "us", [](auto) {}, [](auto) {});
    for (auto& job : jobs) job();
    main.drain();
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(chipReads, (std::vector<std::string>{"e", "a"}));
}

}  // namespace
}  // namespace tarnwick
