#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vocabulary/KeyPosition.hpp"

namespace tarnwick {

// The supported layouts of the keyboard geometry.
enum class LayoutID {
    qwertyUS, qwertyUK, qwertyCanadian, qwertyAustralian, qwertyIrish, qwertzDE, qwertzAT, qwertzSwissDE,
    qwertzSwissFR, qwertzCzech, qwertzHungarian, qwertzSlovak, qwertyESISO, qwertyESLatAm, qwertyItalian,
    qwertyPortuguese, qwertyBrazilian, qwertyDutch, qwertySwedish, qwertyNorwegian, qwertyDanish, qwertyFinnish,
    qwertyIcelandic, unsupported,
};

// The layout's base map (QWERTY, or for the QWERTZ layouts the QWERTY map with
// y and z exchanged) with the layout's extra letters laid over it. Built once
// per layout; never fails.
const PositionMap& buildPositionMap(LayoutID layout);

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
};

}  // namespace tarnwick
