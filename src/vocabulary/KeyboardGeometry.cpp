#include "vocabulary/KeyboardGeometry.hpp"

#include <array>
#include <map>
#include <mutex>
#include <vector>

namespace tarnwick {
namespace {

using F = FingerID;

struct Key {
    const char* character;
    F finger;
};

// The built-in QWERTY model, row by row from the left.
const std::vector<std::vector<Key>>& qwertyRows() {
    static const std::vector<std::vector<Key>> rows = {
        {{"1", F::leftPinky}, {"2", F::leftRing}, {"3", F::leftMiddle},
         {"4", F::leftIndex}, {"5", F::leftIndex}, {"6", F::rightIndex}, {"7", F::rightIndex},
         {"8", F::rightMiddle}, {"9", F::rightRing}, {"0", F::rightPinky}, {"-", F::rightPinky},
         {"=", F::rightPinky}},
        {{"q", F::leftPinky}, {"w", F::leftRing}, {"e", F::leftMiddle}, {"r", F::leftIndex},
         {"t", F::leftIndex}, {"y", F::rightIndex}, {"u", F::rightIndex}, {"i", F::rightMiddle},
         {"o", F::rightRing}, {"p", F::rightPinky}},
        {{"a", F::leftPinky}, {"s", F::leftRing}, {"d", F::leftMiddle}, {"f", F::leftIndex},
         {"g", F::leftIndex}, {"h", F::rightIndex}, {"j", F::rightIndex}, {"k", F::rightMiddle},
         {"l", F::rightRing}, {";", F::rightPinky}, {"'", F::rightPinky}},
        {{"z", F::leftPinky}, {"x", F::leftRing}, {"c", F::leftMiddle}, {"v", F::leftIndex},
         {"b", F::leftIndex}, {"n", F::rightIndex}, {"m", F::rightIndex}, {",", F::rightMiddle},
         {".", F::rightRing}, {"/", F::rightPinky}},
    };
    return rows;
}

// The 44 keys of the position maps: digit row 1 to = at columns 0 to 11, the
// three letter rows from q, a and z at column 0, and the space bar. Only the
// plain characters: callers look keys up lower-cased.
PositionMap makeQwertyBase() {
    PositionMap map;
    const auto& rows = qwertyRows();
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        int column = 0;
        for (const Key& key : rows[static_cast<std::size_t>(row)])
            map[key.character] = {key.character, key.finger, row, column++, false};
    }
    map[" "] = {" ", F::rightThumb, 3, 6, false};
    return map;
}

PositionMap makeQwertzBase(const PositionMap& qwerty) {
    PositionMap map = qwerty;
    if (!qwerty.contains("y") || !qwerty.contains("z")) return map;
    auto take = [&](const char* key, const char* from) {
        KeyPosition p = qwerty.at(from);
        p.character = key;
        map[key] = p;
    };
    take("y", "z");
    take("z", "y");
    return map;
}

struct Extra {
    const char* character;
    F finger;
    int row, column;
    bool viaDeadKey;
};

std::vector<Extra> extraLetters(LayoutID id) {
    switch (id) {
    case LayoutID::qwertyESISO:
        return {{"ñ", F::rightPinky, 2, 10, false}, {"\u00B4", F::rightPinky, 0, 10, true}, {"`", F::rightPinky, 0, 11, true},
                {"¿", F::rightPinky, 0, 12, false}, {"¡", F::rightPinky, 0, 10, false}};
    case LayoutID::qwertyESLatAm:
        return {{"ñ", F::rightPinky, 2, 10, false}, {"\u00B4", F::rightPinky, 0, 11, true}, {"`", F::rightPinky, 0, 10, true},
                {"¿", F::rightPinky, 0, 12, false}, {"¡", F::rightPinky, 0, 10, false}};
    case LayoutID::qwertzDE:
    case LayoutID::qwertzAT:
        return {{"ü", F::rightPinky, 1, 10, false}, {"ö", F::rightPinky, 2, 10, false}, {"ä", F::rightPinky, 2, 11, false},
                {"ß", F::rightPinky, 0, 10, false}};
    case LayoutID::qwertzSwissDE:
        return {{"ü", F::rightPinky, 1, 10, false}, {"ö", F::rightPinky, 2, 10, false}, {"ä", F::rightPinky, 2, 11, false}};
    case LayoutID::qwertzSwissFR:
        return {{"è", F::rightPinky, 1, 10, true}, {"é", F::rightPinky, 1, 11, true}, {"à", F::rightPinky, 2, 10, true}};
    case LayoutID::qwertzCzech:
        return {{"ě", F::leftPinky, 0, 1, false}, {"š", F::leftRing, 0, 2, false}, {"č", F::leftMiddle, 0, 3, false},
                {"ř", F::leftIndex, 0, 4, false}, {"ž", F::leftIndex, 0, 5, false}, {"ý", F::rightIndex, 0, 6, false},
                {"á", F::rightIndex, 0, 7, false}, {"í", F::rightMiddle, 0, 8, false}, {"é", F::rightRing, 0, 9, false}};
    case LayoutID::qwertzHungarian:
        return {{"ő", F::rightPinky, 1, 10, false}, {"ű", F::rightPinky, 2, 11, false}, {"á", F::rightPinky, 2, 10, false},
                {"é", F::rightPinky, 0, 10, false}, {"í", F::leftPinky, 0, 0, false}, {"ó", F::rightPinky, 2, 12, false},
                {"ú", F::rightPinky, 1, 11, false}, {"ü", F::rightPinky, 1, 12, false}, {"ö", F::rightPinky, 2, 9, false}};
    case LayoutID::qwertzSlovak:
        return {{"ľ", F::leftPinky, 0, 1, false}, {"š", F::leftRing, 0, 2, false}, {"č", F::leftMiddle, 0, 3, false},
                {"ť", F::leftIndex, 0, 4, false}, {"ž", F::leftIndex, 0, 5, false}, {"ý", F::rightIndex, 0, 6, false},
                {"á", F::rightIndex, 0, 7, false}, {"í", F::rightMiddle, 0, 8, false}, {"é", F::rightRing, 0, 9, false}};
    default: return {};
    }
}

bool isQwertz(LayoutID id) {
    switch (id) {
    case LayoutID::qwertzDE: case LayoutID::qwertzAT: case LayoutID::qwertzSwissDE: case LayoutID::qwertzSwissFR:
    case LayoutID::qwertzCzech: case LayoutID::qwertzHungarian: case LayoutID::qwertzSlovak: return true;
    default: return false;
    }
}

}  // namespace

const PositionMap& buildPositionMap(LayoutID layout) {
    static std::mutex mutex;
    static std::map<LayoutID, PositionMap> built;
    std::lock_guard lock(mutex);
    auto it = built.find(layout);
    if (it != built.end()) return it->second;  // entries are never removed, so references stay valid
    static const PositionMap qwerty = makeQwertyBase();
    static const PositionMap qwertz = makeQwertzBase(qwerty);
    PositionMap map = isQwertz(layout) ? qwertz : qwerty;
    for (const Extra& e : extraLetters(layout)) map[e.character] = {e.character, e.finger, e.row, e.column, e.viaDeadKey};
    return built.emplace(layout, std::move(map)).first->second;
}

}  // namespace tarnwick

namespace tarnwick {

KeyboardGeometry KeyboardGeometry::makeQwerty() {
    using F = FingerID;
    KeyboardGeometry model;
    model.rows = {
        {{"q", 12, 1.0, F::leftPinky}, {"w", 13, 1.0, F::leftRing}, {"e", 14, 1.0, F::leftMiddle},
         {"r", 15, 1.0, F::leftIndex}, {"t", 17, 1.0, F::leftIndex}, {"y", 16, 1.0, F::rightIndex},
         {"u", 32, 1.0, F::rightIndex}, {"i", 34, 1.0, F::rightMiddle}, {"o", 31, 1.0, F::rightRing},
         {"p", 35, 1.0, F::rightPinky}},
        {{"a", 0, 1.0, F::leftPinky}, {"s", 1, 1.0, F::leftRing}, {"d", 2, 1.0, F::leftMiddle},
         {"f", 3, 1.0, F::leftIndex}, {"g", 5, 1.0, F::leftIndex}, {"h", 4, 1.0, F::rightIndex},
         {"j", 38, 1.0, F::rightIndex}, {"k", 40, 1.0, F::rightMiddle}, {"l", 37, 1.0, F::rightRing}},
        {{"z", 6, 1.0, F::leftPinky}, {"x", 7, 1.0, F::leftRing}, {"c", 8, 1.0, F::leftMiddle},
         {"v", 9, 1.0, F::leftIndex}, {"b", 11, 1.0, F::leftIndex}, {"n", 45, 1.0, F::rightIndex},
         {"m", 46, 1.0, F::rightIndex}},
    };
    for (const auto& row : model.rows) {
        for (const auto& key : row) {
            model.fingerForKeycode.emplace(key.keycode, key.finger);
            model.fingerForKey.emplace(key.character, key.finger);
            model.keycodeForKey.emplace(key.character, key.keycode);
            model.keyForKeycode.emplace(key.keycode, key.character);
        }
    }
    return model;
}

const KeyboardGeometry& KeyboardGeometry::qwerty() {
    static const KeyboardGeometry model = makeQwerty();
    return model;
}

}  // namespace tarnwick
