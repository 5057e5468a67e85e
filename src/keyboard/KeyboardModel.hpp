#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/records/KeyStat.hpp"

namespace tarnwick {

// One drawn key of the Keyboard tab's keyboard.
struct KBKey {
    std::string id;  // "kc" + key code for character keys, "_name" for the others
    std::optional<std::uint16_t> keycode;  // only character keys and the space bar
    double w = 1.0;                        // width in key units
    bool isMuted = false;                  // carries no statistics of its own

    // The glyph or name of a key without a key code, as on a PC keyboard
    // ("Ctrl", "Super", "Alt", "Menu", "⇧"); the id itself for unknown ids.
    // The live layout may name a modifier otherwise ("AltGr"): see specialKeycode.
    static std::string specialLabel(const std::string& id);
    // The key code of a key drawn without one (a modifier, an arrow), by which
    // the layout in use names it; none for unknown ids.
    static std::optional<std::uint16_t> specialKeycode(const std::string& id);
};

using KBRows = std::vector<std::vector<KBKey>>;

// The five rows of the drawn ANSI and ISO keyboards (14.5 units each).
const KBRows& ansiKeyboardRows();
const KBRows& isoKeyboardRows();
// Key code -> drawn key id: the keys of the ANSI rows, then the modifiers,
// arrows and the ISO key.
const std::unordered_map<std::uint16_t, std::string>& keyIDForKeycode();
// The widest row in key units; 1 for no rows.
double keyboardUnitsWidth(const KBRows& rows);
// Seconds of the appear ripple per unmuted key: 0 at the home-row split,
// 0.15 at the farthest key.
std::map<std::string, double> rippleDelays(const KBRows& rows);

// The numbers of one drawn key in one layer.
struct KeyStats {
    int acc = 0;      // accuracy in whole percent, truncated
    int speed = 0;    // mean press duration, ms, truncated
    int errors = 0;
    int presses = 0;
    double masteryScore = 0;
    bool hasMastery = false;  // a mastery run has scored the key (else it has no mastery yet)
    double avgFlightMs = 0;
    std::optional<double> cv;  // flight-time variation, from 5 flights
    bool operator==(const KeyStats&) const = default;
};

// Running sums of one drawn key in one layer.
struct KeyAccum {
    std::int64_t totalPresses = 0;
    std::int64_t correctPresses = 0;
    double totalDuration = 0;
    double masteryScore = 0;  // press-weighted mean
    bool hasMastery = false;  // some row carries a computed mastery
    double sumFlight = 0;
    double sumSquaredFlight = 0;
    std::int64_t flightCount = 0;

    void add(const KeyStat& row);
};

using KeyDataMap = std::map<std::string, KeyStats>;

// What the live layout prints on a key: base (shifted false) or Shift label,
// empty when there is no layout or the key prints nothing.
using KeyLabelFunction = std::function<std::string(std::uint16_t keycode, bool shifted)>;

struct KeyData {
    KeyDataMap base;
    KeyDataMap shift;
};

// Places the key statistics rows of `layoutID` on the drawn keys of the
// layout in use, split into the base and the Shift layer.
KeyData rebuildKeyData(const std::vector<KeyStat>& rows, bool isISO, const std::string& layoutID,
                       const KeyLabelFunction& keyLabel);
KeyDataMap makeKeyStats(const std::map<std::string, KeyAccum>& sums);

}  // namespace tarnwick
