#include <gtest/gtest.h>

#include "drills/CampaignState.hpp"
#include "learner/MasteryTypes.hpp"

namespace tarnwick {
namespace {

TEST(CampaignStateTest, RulesInOrder) {
    using K = CampaignState::Kind;
    constexpr std::int64_t now = 1'700'000'000'000;
    const MasteryScore plain(50, false, false), sparse(50, true, false), graduated(90, false, true),
        sparseGraduated(90, true, true);
    const struct {
        const char* name;
        MasteryScore score;
        int session;
        std::optional<std::int64_t> reference;
        std::optional<int> delta;
        bool flat;
        CampaignState expected;
    } cases[] = {
        {"sparse never graduates", sparseGraduated, 1, std::nullopt, std::nullopt, false, {K::firstEver}},
        {"graduated 3.5 days", graduated, 4, now - 302'400'000, std::nullopt, false, {K::graduated, 0, 0, 4, 3}},
        {"graduated in the future", graduated, 4, now + 1, std::nullopt, false, {K::graduated, 0, 0, 4, 0}},
        {"graduated without time", graduated, 1, std::nullopt, std::nullopt, false, {K::graduated, 0, 0, 1, 0}},
        {"sparse", sparse, 5, std::nullopt, 10, true, {K::suppressed}},
        {"flat", plain, 5, std::nullopt, 10, true, {K::stuck, 0, 3}},
        {"delta 2", plain, 5, std::nullopt, 2, false, {K::suppressed}},
        {"delta 3", plain, 5, std::nullopt, 3, false, {K::rising, 3}},
        {"no delta", plain, 5, std::nullopt, std::nullopt, false, {K::suppressed}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CampaignState::derive(c.score, c.session, c.reference, c.delta, c.flat, now), c.expected) << c.name;
    }
    EXPECT_NE((CampaignState{K::rising, 3}), (CampaignState{K::rising, 4}));
    EXPECT_NE((CampaignState{K::graduated, 0, 0, 5, 2}), (CampaignState{K::graduated, 0, 0, 5, 3}));
    EXPECT_EQ((CampaignState{K::firstEver}).name(), "firstEver");
}

}  // namespace
}  // namespace tarnwick
