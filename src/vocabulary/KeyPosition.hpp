#pragma once

#include <functional>
#include <string>
#include <unordered_map>

namespace tarnwick {

enum class FingerID {
    leftPinky, leftRing, leftMiddle, leftIndex, leftThumb,
    rightThumb, rightIndex, rightMiddle, rightRing, rightPinky,
};

// Where a character sits on the keyboard and which finger types it. Rows of
// the keyboard geometry: 0 digit row, 1 top letter row, 2 home row, 3 bottom
// row; column 0 is the leftmost key of a row.
struct KeyPosition {
    std::string character;  // one character, UTF-8
    FingerID finger = FingerID::leftIndex;
    int row = 0;
    int column = 0;
    bool viaDeadKey = false;
    bool operator==(const KeyPosition&) const = default;
};

using PositionMap = std::unordered_map<std::string, KeyPosition>;

}  // namespace tarnwick
