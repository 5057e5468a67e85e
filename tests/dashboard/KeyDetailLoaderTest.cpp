#include <gtest/gtest.h>

#include <stdexcept>

#include "dashboard/KeyDetailLoader.hpp"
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
        ASSERT_EQ(h.jobs.size(), 2u);
        if (oldFirst) {
            h.jobs[0]();
            h.main.drain();
            h.jobs[1]();
        } else {
            h.jobs[1]();
            h.main.drain();
            h.jobs[0]();
        }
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

}  // namespace
}  // namespace tarnwick
