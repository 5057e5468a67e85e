#include <gtest/gtest.h>

#include "app/TargetMastery.hpp"
#include "learner/UserTypingModel.hpp"
#include "tests/support/FeatureQueryFixture.hpp"

namespace tarnwick {
namespace {

TEST(TargetMasteryTest, RecentMasteryInPercentElse50) {
    test::FeatureQueryManager database;
    database.write([](Connection& c) {
        c.run("INSERT INTO key_stats_v2 (key_char, total_presses, correct_presses, confidence_score, keycode, "
              "input_source_id, modifier_flags, mastery_score, recent_mastery, last_mastery_compute) "
              "VALUES ('a', 30, 30, 0, 97, 'us', 0, 90, 82, 1)");
    });
    const UserTypingModel model;
    using Type = MasteryTarget::EntityType;
    struct Case {
        std::string value;
        Type type;
        std::string source;
        double percent;
    };
    const std::vector<Case> cases{
        {"a", Type::key, "us", 82},
        {"a", Type::key, "de", 50},       // another layout: never seen there
        {"z", Type::key, "us", 50},
        {"abc", Type::bigram, "us", 50},  // not a pair
        {"the", Type::word, "us", 50},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(fetchMasteryEntity(model, c.value, c.type, c.source, 1'700'000'000'000, database.manager.get()),
                    c.percent, 1e-9)
            << c.value << " on " << c.source;
    }

    // A database that is not open: the failure reads as an unknown target.
    test::ManagerFixture fixture;
    auto closed = fixture.makeManager();
    EXPECT_DOUBLE_EQ(fetchMasteryEntity(model, "a", Type::key, "us", 1'700'000'000'000, closed.get()), 50);
}

}  // namespace
}  // namespace tarnwick
