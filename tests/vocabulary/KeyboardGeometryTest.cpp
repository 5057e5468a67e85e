#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vocabulary/KeyboardGeometry.hpp"

namespace tarnwick::test {
namespace {

TEST(KeyboardGeometryTest, LayoutAndFingerRawValues) {
    EXPECT_EQ(enumFromRawValue<LayoutID>("com.apple.keylayout.US"), LayoutID::qwertyUS);
    EXPECT_EQ(enumFromRawValue<LayoutID>("__unsupported__"), LayoutID::unsupported);
    EXPECT_EQ(enumFromRawValue<LayoutID>("com.apple.keylayout.Colemak"), std::nullopt);
    EXPECT_EQ(enumFromRawValue<LayoutID>("com.apple.keylayout.german"), std::nullopt);
    EXPECT_EQ(rawValueOf(LayoutID::qwertyIcelandic), "com.apple.keylayout.Icelandic");
    EXPECT_EQ(allLayoutIDs().back(), LayoutID::unsupported);

    EXPECT_EQ(fingerFromRawValue(0), FingerID::leftPinky);
    EXPECT_EQ(fingerFromRawValue(9), FingerID::rightPinky);
    EXPECT_EQ(fingerFromRawValue(10), std::nullopt);
    EXPECT_EQ(fingerFromRawValue(-1), std::nullopt);
    EXPECT_EQ(displayName(FingerID::rightMiddle), "Right Middle");
    EXPECT_EQ(displayName(FingerID::leftThumb), "Left Thumb");
}

TEST(KeyboardGeometryTest, PositionMapSizesAndCells) {
    struct Case {
        LayoutID layout;
        std::size_t size;
    };
    // 44 base entries and 26 capitals; extra letters add themselves and their capitals (none for ß).
    for (const Case& c : std::vector<Case>{{LayoutID::qwertyUS, 70}, {LayoutID::qwertzDE, 77},
                                           {LayoutID::qwertySwedish, 76}, {LayoutID::qwertyIcelandic, 80},
                                           {LayoutID::qwertyPortuguese, 76}, {LayoutID::unsupported, 0}}) {
        EXPECT_EQ(buildPositionMap(c.layout).size(), c.size) << rawValueOf(c.layout);
    }
    EXPECT_EQ(buildPositionMap(LayoutID::qwertyDutch), buildPositionMap(LayoutID::qwertyUS));

    const auto& us = buildPositionMap(LayoutID::qwertyUS);
    EXPECT_EQ(us.at("1"), (KeyPosition{"1", FingerID::leftPinky, 0, 0, false}));
    EXPECT_EQ(us.at("="), (KeyPosition{"=", FingerID::rightPinky, 0, 11, false}));
    EXPECT_EQ(us.at("'"), (KeyPosition{"'", FingerID::rightPinky, 2, 10, false}));
    EXPECT_EQ(us.at("Q"), (KeyPosition{"Q", FingerID::leftPinky, 1, 0, false}));
    EXPECT_FALSE(us.contains("`"));
    EXPECT_FALSE(us.contains("!"));

    const auto& de = buildPositionMap(LayoutID::qwertzDE);
    EXPECT_EQ(de.at("z"), (KeyPosition{"z", FingerID::rightIndex, 1, 5, false}));
    EXPECT_EQ(de.at("Y"), (KeyPosition{"Y", FingerID::leftPinky, 3, 0, false}));
    EXPECT_EQ(de.at("Ü"), (KeyPosition{"Ü", FingerID::rightPinky, 1, 10, false}));
    EXPECT_TRUE(de.contains("ß"));
    EXPECT_FALSE(de.contains("SS"));

    EXPECT_EQ(buildPositionMap(LayoutID::qwertyPortuguese).at("\u02DC").viaDeadKey, true);
    EXPECT_EQ(buildPositionMap(LayoutID::qwertyBrazilian).at("~").column, 11);
    EXPECT_EQ(buildPositionMap(LayoutID::qwertyItalian).at("Ù").column, 12);
    // Shared cells are allowed.
    EXPECT_EQ(buildPositionMap(LayoutID::qwertySwedish).at("ö").column, 10);
    EXPECT_EQ(buildPositionMap(LayoutID::qwertzHungarian).at("ö").column, 9);
    for (const char* capital : {"È", "É", "À"})
        EXPECT_TRUE(buildPositionMap(LayoutID::qwertzSwissFR).at(capital).viaDeadKey) << capital;
    EXPECT_EQ(buildPositionMap(LayoutID::qwertzSlovak).at("Ľ").finger, FingerID::leftPinky);

    for (LayoutID layout : allLayoutIDs()) {
        if (layout == LayoutID::unsupported) continue;
        EXPECT_EQ(buildPositionMap(layout).at(" "), (KeyPosition{" ", FingerID::rightThumb, 3, 6, false}));
        for (const auto& [character, position] : buildPositionMap(layout)) EXPECT_EQ(character, position.character);
    }
}

TEST(KeyboardGeometryTest, NordicExtraLetterTables) {
    const auto pinky = [](const char* letter, int row, int column) {
        return KeyPosition{letter, FingerID::rightPinky, row, column, false};
    };
    EXPECT_EQ(swedishFinnishExtraPositions(),
              (PositionMap{{"å", pinky("å", 1, 10)}, {"ö", pinky("ö", 2, 10)}, {"ä", pinky("ä", 2, 11)}}));
    EXPECT_EQ(norwegianDanishExtraPositions(),
              (PositionMap{{"å", pinky("å", 1, 10)}, {"ø", pinky("ø", 2, 10)}, {"æ", pinky("æ", 2, 11)}}));
    EXPECT_EQ(icelandicExtraPositions(),
              (PositionMap{{"å", pinky("å", 1, 10)}, {"þ", pinky("þ", 1, 11)}, {"ö", pinky("ö", 2, 10)},
                           {"æ", pinky("æ", 2, 11)}, {"ð", pinky("ð", 2, 12)}}));
    for (const PositionMap* table :
         {&swedishFinnishExtraPositions(), &norwegianDanishExtraPositions(), &icelandicExtraPositions()})
        EXPECT_FALSE(table->contains("Å"));
    // Built once: a second request returns the same table.
    EXPECT_EQ(&swedishFinnishExtraPositions(), &swedishFinnishExtraPositions());

    // The layouts' maps take them in, with capitals added by the map.
    for (LayoutID layout : {LayoutID::qwertySwedish, LayoutID::qwertyFinnish}) {
        for (const auto& [letter, position] : swedishFinnishExtraPositions())
            EXPECT_EQ(buildPositionMap(layout).at(letter), position) << rawValueOf(layout) << " " << letter;
    }
    EXPECT_EQ(buildPositionMap(LayoutID::qwertyDanish).at("ø"), buildPositionMap(LayoutID::qwertyNorwegian).at("ø"));
    EXPECT_EQ(buildPositionMap(LayoutID::qwertyDanish).at("æ"), pinky("æ", 2, 11));
    const auto& icelandic = buildPositionMap(LayoutID::qwertyIcelandic);
    EXPECT_EQ(icelandic.at("ð"), pinky("ð", 2, 12));
    EXPECT_EQ(icelandic.at("Þ"), pinky("Þ", 1, 11));
    EXPECT_FALSE(icelandic.contains("ø"));
    EXPECT_FALSE(icelandic.contains("ä"));
}

TEST(KeyboardGeometryTest, KeyModelHomeKeysAndLetters) {
    const auto& model = KeyboardGeometry::qwerty();
    EXPECT_EQ(model.fingerForKeycode.size(), 26u);
    EXPECT_EQ(model.keyForKeycode.at(16), "y");
    EXPECT_EQ(KeyboardGeometry::listKeys(FingerID::leftIndex),
              (std::vector<std::string>{"b", "f", "g", "r", "t", "v"}));
    EXPECT_EQ(KeyboardGeometry::listKeys(FingerID::rightPinky), (std::vector<std::string>{"p"}));
    EXPECT_TRUE(KeyboardGeometry::listKeys(FingerID::leftThumb).empty());

    struct Home {
        const char* key;
        const char* home;
    };
    for (const Home& c : std::vector<Home>{{"q", "a"}, {"y", "j"}, {"r", "f"}, {"p", ";"}, {"A", "f"}, {" ", "f"}, {"1", "f"}})
        EXPECT_EQ(KeyboardGeometry::findHomeKey(c.key), c.home) << c.key;

    EXPECT_EQ(normalizeLetter("É"), "é");
    EXPECT_EQ(normalizeLetter("ß"), "ß");
    EXPECT_EQ(normalizeLetter("Q"), "q");
    for (const char* none : {"1", " ", ".", ";"}) EXPECT_EQ(normalizeLetter(none), std::nullopt) << none;
}

}  // namespace
}  // namespace tarnwick::test
