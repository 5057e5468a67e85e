#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vocabulary/EnumRawValues.hpp"
#include "vocabulary/KeyPosition.hpp"

namespace tarnwick {

// The supported layouts of the keyboard geometry.
enum class LayoutID {
    qwertyUS, qwertyUK, qwertyCanadian, qwertyAustralian, qwertyIrish, qwertzDE, qwertzAT, qwertzSwissDE,
    qwertzSwissFR, qwertzCzech, qwertzHungarian, qwertzSlovak, qwertyESISO, qwertyESLatAm, qwertyItalian,
    qwertyPortuguese, qwertyBrazilian, qwertyDutch, qwertySwedish, qwertyNorwegian, qwertyDanish, qwertyFinnish,
    qwertyIcelandic, unsupported,
};

// Raw values: the input-source ids the layouts are stored under.
inline constexpr std::array<std::string_view, 24> kLayoutIDRawValues = {
    "com.apple.keylayout.US",          "com.apple.keylayout.British",     "com.apple.keylayout.Canadian",
    "com.apple.keylayout.Australian",  "com.apple.keylayout.Irish",       "com.apple.keylayout.German",
    "com.apple.keylayout.Austrian",    "com.apple.keylayout.SwissGerman", "com.apple.keylayout.SwissFrench",
    "com.apple.keylayout.Czech",       "com.apple.keylayout.Hungarian",   "com.apple.keylayout.Slovak",
    "com.apple.keylayout.Spanish-ISO", "com.apple.keylayout.LatinAmerican", "com.apple.keylayout.Italian",
    "com.apple.keylayout.Portuguese",  "com.apple.keylayout.Brazilian",   "com.apple.keylayout.Dutch",
    "com.apple.keylayout.Swedish",     "com.apple.keylayout.Norwegian",   "com.apple.keylayout.Danish",
    "com.apple.keylayout.Finnish",     "com.apple.keylayout.Icelandic",   "__unsupported__",
};

template <>
struct EnumRawValues<LayoutID> {
    static constexpr const auto& texts = kLayoutIDRawValues;
};

// Every layout in declared order.
std::array<LayoutID, 24> allLayoutIDs();

// Finger from its stored integer (0 to 9); none for any other value.
std::optional<FingerID> fingerFromRawValue(int raw);
// "Left Pinky" ... "Right Pinky".
std::string_view displayName(FingerID finger);

// The lower-case form of a letter when that is one letter; none otherwise.
std::optional<std::string> normalizeLetter(std::string_view character);

// The layout's base map (QWERTY, or for the QWERTZ layouts the QWERTY map with
// y and z exchanged) with the layout's extra letters and their capitals laid
// over it; empty for `unsupported`. Built once per layout; never fails.
const PositionMap& buildPositionMap(LayoutID layout);

// The extra letters of the Nordic layouts, lower case only, each typed by the
// right pinky: å on the top row at column 10, then two home-row letters at
// columns 10 and 11 (Icelandic adds þ and ð). Built once, immutable after.
const PositionMap& swedishFinnishExtraPositions();
const PositionMap& norwegianDanishExtraPositions();
const PositionMap& icelandicExtraPositions();
// å at row 1 column 10, `second` at row 2 column 10, `third` at row 2 column 11.
PositionMap makeNordicExtraPositions(std::string_view second, std::string_view third);

// One key of the built-in key model.
struct KeyDefinition {
    std::string character;  // the lower-case letter printed on the key
    std::uint16_t keycode = 0;
    double width = 1.0;
    FingerID finger = FingerID::leftIndex;
};

// The built-in QWERTY key model: the 26 letter keys with their virtual key
// codes and fingers. One immutable instance, built on first use.
struct KeyboardGeometry {
    std::vector<std::vector<KeyDefinition>> rows;  // upper, home, lower
    std::unordered_map<std::uint16_t, FingerID> fingerForKeycode;
    std::unordered_map<std::string, FingerID> fingerForKey;
    std::unordered_map<std::string, std::uint16_t> keycodeForKey;
    std::unordered_map<std::uint16_t, std::string> keyForKeycode;

    static const KeyboardGeometry& qwerty();
    static KeyboardGeometry makeQwerty();

    // The home-row character of each finger (the thumbs rest on the space bar).
    static const std::unordered_map<FingerID, std::string>& homeKeys();
    // The model's letters typed by `finger`, ascending.
    static std::vector<std::string> listKeys(FingerID finger);
    // The home key of the finger that types `key`; keys outside the model count as left index.
    static std::string findHomeKey(std::string_view key);
};

}  // namespace tarnwick
