#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "shared/UUID.hpp"
#include "vocabulary/AttemptID.hpp"

namespace tarnwick {
namespace {

TEST(AttemptIDTest, IsALowerCaseVersion4UuidCodedUnderRawValue) {
    const AttemptID id = AttemptID::make();
    EXPECT_TRUE(std::regex_match(id.rawValue,
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << id.rawValue;
    EXPECT_NE(AttemptID::make(), id);

    const nlohmann::json coded = id;
    EXPECT_EQ(coded, (nlohmann::json{{"rawValue", id.rawValue}}));
    EXPECT_EQ(coded.get<AttemptID>(), id);
    EXPECT_THROW(nlohmann::json::parse(R"({"raw":"x"})").get<AttemptID>(), nlohmann::json::exception);
}

// Each thread has a generator of its own, seeded apart: no id repeats across threads.
TEST(AttemptIDTest, IdsOfSeveralThreadsAreDistinctVersion4Texts) {
    constexpr int kThreads = 4, kPerThread = 5000;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kPerThread; ++i) made[static_cast<std::size_t>(t)].push_back(AttemptID::make().rawValue);
        });
    }
    for (auto& thread : threads) thread.join();
    std::unordered_set<std::string> seen;
    const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (const auto& ids : made) {
        for (const auto& id : ids) {
            ASSERT_TRUE(std::regex_match(id, shape)) << id;
            seen.insert(id);
        }
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST(UUIDTest, TextRoundTripsAndMalformedTextIsRefused) {
    const UUID id = UUID::random();
    EXPECT_EQ(UUID::parse(id.uuidString()), id);
    EXPECT_EQ(UUID::parse(id.lowercasedString()), id);
    EXPECT_EQ(id.uuidString().size(), 36u);
    for (const char* bad : {"", "not-a-uuid", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "E621E1F8-C36C-495A-93FC+0C247A3E6E5F",
                            "G621E1F8-C36C-495A-93FC-0C247A3E6E5F"}) {
        EXPECT_FALSE(UUID::parse(bad).has_value()) << bad;
    }
    std::unordered_set<UUID> seen;
    for (int i = 0; i < 100; ++i) seen.insert(UUID::random());
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace tarnwick
