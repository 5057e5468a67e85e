#include <gtest/gtest.h>

#include "vocabulary/KeyboardGeometry.hpp"
#include <map>
#include <string>

#include "capture/LayoutResolver.hpp"

namespace tarnwick::test {
namespace {

TEST(LayoutResolverTest, ResolvesFamiliesAndReportsWhatItSaw) {
    std::map<std::string, std::string> seen;
    LayoutResolver::setReporter({[&](const std::string& id) { seen[id] += "unmapped;"; },
                                 [&](const std::string& id) { seen[id] += "resolved;"; }});
    EXPECT_EQ(LayoutResolver::resolveFamily(std::string(" com.apple.keylayout.German\n")), LayoutFamily::staggeredQwertzDE);
    EXPECT_EQ(LayoutResolver::resolveFamily(std::string("com.apple.keylayout.german")), std::nullopt);
    EXPECT_EQ(LayoutResolver::resolveFamily(std::string("   ")), std::nullopt);
    EXPECT_EQ(LayoutResolver::resolveFamily(std::nullopt), std::nullopt);
    LayoutResolver::setReporter({});
    EXPECT_EQ(seen, (std::map<std::string, std::string>{{"com.apple.keylayout.German", "resolved;"},
                                                        {"com.apple.keylayout.german", "unmapped;"}}));
}

TEST(LayoutResolverTest, PositionMapsByFamilyWithExtraLetters) {
    const auto hungarian = LayoutResolver::resolve(std::string("com.apple.keylayout.Hungarian"));
    ASSERT_TRUE(hungarian);
    EXPECT_EQ(hungarian->family, LayoutFamily::staggeredQwertzCzech);
    EXPECT_EQ(hungarian->positionMap, buildPositionMap(LayoutID::qwertzCzech));  // no Hungarian letters laid over

    const auto spanish = LayoutResolver::resolve(std::string("com.apple.keylayout.Spanish-ISO"));
    ASSERT_TRUE(spanish);
    EXPECT_EQ(spanish->family, LayoutFamily::staggeredQwertyUS);
    EXPECT_EQ(spanish->positionMap.at("ñ").column, 10);
    EXPECT_TRUE(spanish->positionMap.at("\u00B4").viaDeadKey);

    const auto german = buildPositionMap(LayoutID::qwertzDE);
    EXPECT_EQ(german.at("z").column, buildPositionMap(LayoutID::qwertyUS).at("y").column);
    EXPECT_EQ(german.at("y").column, buildPositionMap(LayoutID::qwertyUS).at("z").column);

    const auto colemak = LayoutResolver::resolve(std::string("com.apple.keylayout.Colemak"));
    ASSERT_TRUE(colemak);
    EXPECT_EQ(colemak->positionMap.size(), 52u);
    const KeyPosition& t = colemak->positionMap.at("T");
    EXPECT_EQ(t.finger, FingerID::leftIndex);
    EXPECT_EQ(t.row, 1);
    EXPECT_EQ(t.column, 3);
    EXPECT_EQ(t.character, "T");
    EXPECT_EQ(layoutFamilyFromRawValue("staggeredDvorak"), LayoutFamily::staggeredDvorak);
    EXPECT_EQ(layoutFamilyFromRawValue("dvorak"), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::test
