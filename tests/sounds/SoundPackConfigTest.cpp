#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include <nlohmann/json.hpp>

#include "sounds/SoundPackConfig.hpp"

namespace tarnwick {
namespace {

using nlohmann::json;

json validConfig() {
    return json::parse(R"({
        "metadata": {"name": "Soft", "brand": "Acme", "author": "Us", "supportsKeyUp": true, "category": "tactile"},
        "license": {"type": "ours", "url": "https://example.invalid/licence"},
        "sounds": {
            "default": {"down": ["d1.wav", "d2.wav"], "up": ["u1.wav"]},
            "space": {"down": [], "up": []}
        }
    })");
}

TEST(SoundPackConfig, DecodesEveryField) {
    const SoundPackConfig config = SoundPackConfig::decode(validConfig().dump());
    EXPECT_EQ(config.metadata, (SoundPackConfig::Metadata{"Soft", "Acme", "Us", true, "tactile"}));
    EXPECT_EQ(config.license, (SoundPackConfig::License{"ours", "https://example.invalid/licence"}));
    ASSERT_EQ(config.sounds.size(), 2u);
    EXPECT_EQ(config.sounds.at("default"), (SoundPackConfig::KeySound{{"d1.wav", "d2.wav"}, {"u1.wav"}}));
    EXPECT_EQ(config.sounds.at("space"), SoundPackConfig::KeySound{});
}

struct ConfigCase {
    const char* what;
    void (*change)(json&);
    bool decodes;
};

class SoundPackConfigCases : public testing::TestWithParam<ConfigCase> {};

TEST_P(SoundPackConfigCases, DecodesOrRejects) {
    json config = validConfig();
    GetParam().change(config);
    if (GetParam().decodes) {
        EXPECT_NO_THROW(SoundPackConfig::decode(config.dump())) << GetParam().what;
    } else {
        EXPECT_THROW(SoundPackConfig::decode(config.dump()), SoundPackConfigError) << GetParam().what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SoundPackConfigCases,
    testing::Values(
        ConfigCase{"empty sounds", [](json& c) { c["sounds"] = json::object(); }, true},
        ConfigCase{"extra keys everywhere",
                   [](json& c) {
                       c["extra"] = 1;
                       c["metadata"]["extra"] = "x";
                       c["sounds"]["default"]["volume"] = 3;
                   },
                   true},
        ConfigCase{"a sound name that is never played", [](json& c) { c["sounds"]["f7"] = {{"down", {"a.wav"}}, {"up", json::array()}}; }, true},
        ConfigCase{"no category", [](json& c) { c["metadata"].erase("category"); }, false},
        ConfigCase{"no license", [](json& c) { c.erase("license"); }, false},
        ConfigCase{"no license url", [](json& c) { c["license"].erase("url"); }, false},
        ConfigCase{"no metadata", [](json& c) { c.erase("metadata"); }, false},
        ConfigCase{"no sounds", [](json& c) { c.erase("sounds"); }, false},
        ConfigCase{"a sound without up", [](json& c) { c["sounds"]["space"].erase("up"); }, false},
        ConfigCase{"a sound without down", [](json& c) { c["sounds"]["default"].erase("down"); }, false},
        ConfigCase{"supportsKeyUp as a string", [](json& c) { c["metadata"]["supportsKeyUp"] = "true"; }, false},
        ConfigCase{"supportsKeyUp as a number", [](json& c) { c["metadata"]["supportsKeyUp"] = 1; }, false},
        ConfigCase{"name as a number", [](json& c) { c["metadata"]["name"] = 7; }, false},
        ConfigCase{"name null", [](json& c) { c["metadata"]["name"] = nullptr; }, false},
        ConfigCase{"down as a string", [](json& c) { c["sounds"]["default"]["down"] = "d1.wav"; }, false},
        ConfigCase{"a file name that is a number", [](json& c) { c["sounds"]["default"]["down"].push_back(3); }, false},
        ConfigCase{"a sound that is a list", [](json& c) { c["sounds"]["space"] = json::array(); }, false},
        ConfigCase{"sounds as a list", [](json& c) { c["sounds"] = json::array(); }, false},
        ConfigCase{"key names differ in case", [](json& c) {
                       c["metadata"]["SupportsKeyUp"] = c["metadata"]["supportsKeyUp"];
                       c["metadata"].erase("supportsKeyUp");
                   }, false}),
    [](const testing::TestParamInfo<ConfigCase>& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(SoundPackConfig, RejectsTextThatIsNoObject) {
    for (const char* text : {"", "{", "[]", "\"config\"", "{\"metadata\": }"}) {
        EXPECT_THROW(SoundPackConfig::decode(text), SoundPackConfigError) << text;
    }
}

}  // namespace
}  // namespace tarnwick
