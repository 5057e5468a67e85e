#include "vocabulary/KeyboardGeometry.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <vector>

#include "shared/UnicodeText.hpp"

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

// The single-character capital of a lower-case entry, when it has one.
std::optional<KeyPosition> upperVariant(const KeyPosition& position) {
    if (text::lowercased(position.character) != position.character) return std::nullopt;
    const std::string upper = text::uppercased(position.character);
    if (upper == position.character || text::characterCount(upper) != 1) return std::nullopt;
    KeyPosition variant = position;
    variant.character = upper;
    return variant;
}

// Adds the capitals of `entries` that the map does not hold yet.
void addUpperVariants(PositionMap& map, const std::vector<KeyPosition>& entries) {
    for (const KeyPosition& entry : entries) {
        if (auto variant = upperVariant(entry); variant && !map.contains(variant->character))
            map.emplace(variant->character, *variant);
    }
}

// The 44 keys of the position maps (digit row 1 to = at columns 0 to 11, the
// three letter rows from q, a and z at column 0, and the space bar) and the
// 26 capitals at their letters' places.
PositionMap makeQwertyBase() {
    PositionMap map;
    const auto& rows = qwertyRows();
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        int column = 0;
        for (const Key& key : rows[static_cast<std::size_t>(row)])
            map[key.character] = {key.character, key.finger, row, column++, false};
    }
    map[" "] = {" ", F::rightThumb, 3, 6, false};
    std::vector<KeyPosition> entries;
    for (const auto& [character, position] : map) entries.push_back(position);
    addUpperVariants(map, entries);
    return map;
}

PositionMap makeQwertzBase(const PositionMap& qwerty) {
    PositionMap map = qwerty;
    if (!qwerty.contains("y") || !qwerty.contains("z") || !qwerty.contains("Y") || !qwerty.contains("Z")) return map;
    auto take = [&](const char* key, const char* from) {
        KeyPosition p = qwerty.at(from);
        p.character = key;
        map[key] = p;
    };
    take("y", "z");
    take("z", "y");
    take("Y", "Z");
    take("Z", "Y");
    return map;
}

struct Extra {
    const char* character;
    F finger;
    int row, column;
    bool viaDeadKey;
};

std::vector<Extra> portugueseLetters(const char* tilde) {
    return {{"ç", F::rightPinky, 2, 10, false}, {"\u00B4", F::rightPinky, 0, 10, true}, {"`", F::rightPinky, 0, 11, true},
            {tilde, F::rightPinky, 2, 11, true}, {"^", F::rightPinky, 2, 12, true}};
}

std::vector<Extra> extraLetters(LayoutID id) {
    switch (id) {
    case LayoutID::qwertyItalian:
        return {{"à", F::rightPinky, 2, 10, false}, {"è", F::rightPinky, 1, 10, false}, {"é", F::rightPinky, 1, 11, false},
                {"ì", F::rightPinky, 0, 10, false}, {"ò", F::rightPinky, 2, 11, false}, {"ù", F::rightPinky, 2, 12, false}};
    case LayoutID::qwertyPortuguese: return portugueseLetters("\u02DC");
    case LayoutID::qwertyBrazilian: return portugueseLetters("~");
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

const PositionMap* nordicExtraPositions(LayoutID id) {
    switch (id) {
    case LayoutID::qwertySwedish:
    case LayoutID::qwertyFinnish: return &swedishFinnishExtraPositions();
    case LayoutID::qwertyNorwegian:
    case LayoutID::qwertyDanish: return &norwegianDanishExtraPositions();
    case LayoutID::qwertyIcelandic: return &icelandicExtraPositions();
    default: return nullptr;
    }
}

KeyPosition rightPinkyLetter(std::string_view letter, int row, int column) {
    return {std::string(letter), F::rightPinky, row, column, false};
}

}  // namespace

PositionMap makeNordicExtraPositions(std::string_view second, std::string_view third) {
    PositionMap table;
    for (const KeyPosition& p : {rightPinkyLetter("å", 1, 10), rightPinkyLetter(second, 2, 10),
                                 rightPinkyLetter(third, 2, 11)})
        table.emplace(p.character, p);
    return table;
}

const PositionMap& swedishFinnishExtraPositions() {
    static const PositionMap table = makeNordicExtraPositions("ö", "ä");
    return table;
}

const PositionMap& norwegianDanishExtraPositions() {
    static const PositionMap table = makeNordicExtraPositions("ø", "æ");
    return table;
}

const PositionMap& icelandicExtraPositions() {
    static const PositionMap table = [] {
        PositionMap letters;
        for (const KeyPosition& p : {rightPinkyLetter("å", 1, 10), rightPinkyLetter("þ", 1, 11),
                                     rightPinkyLetter("ö", 2, 10), rightPinkyLetter("æ", 2, 11),
                                     rightPinkyLetter("ð", 2, 12)})
            letters.emplace(p.character, p);
        return letters;
    }();
    return table;
}

const PositionMap& buildPositionMap(LayoutID layout) {
    static std::mutex mutex;
    static std::map<LayoutID, PositionMap> built;
    std::lock_guard lock(mutex);
    auto it = built.find(layout);
    if (it != built.end()) return it->second;  // entries are never removed, so references stay valid
    static const PositionMap qwerty = makeQwertyBase();
    static const PositionMap qwertz = makeQwertzBase(qwerty);
    PositionMap map;
    if (layout != LayoutID::unsupported) {
        map = isQwertz(layout) ? qwertz : qwerty;
        std::vector<KeyPosition> extras;
        for (const Extra& e : extraLetters(layout)) extras.push_back({e.character, e.finger, e.row, e.column, e.viaDeadKey});
        if (const PositionMap* nordic = nordicExtraPositions(layout)) {
            for (const auto& [character, position] : *nordic) extras.push_back(position);
        }
        for (const KeyPosition& position : extras) map[position.character] = position;
        addUpperVariants(map, extras);
    }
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

const std::unordered_map<FingerID, std::string>& KeyboardGeometry::homeKeys() {
    using F = FingerID;
    static const std::unordered_map<FingerID, std::string> keys = {
        {F::leftPinky, "a"},  {F::leftRing, "s"},    {F::leftMiddle, "d"}, {F::leftIndex, "f"},  {F::rightIndex, "j"},
        {F::rightMiddle, "k"}, {F::rightRing, "l"}, {F::rightPinky, ";"}, {F::leftThumb, " "}, {F::rightThumb, " "},
    };
    return keys;
}

std::vector<std::string> KeyboardGeometry::listKeys(FingerID finger) {
    std::vector<std::string> keys;
    for (const auto& [key, keyFinger] : qwerty().fingerForKey)
        if (keyFinger == finger) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::string KeyboardGeometry::findHomeKey(std::string_view key) {
    const auto& fingers = qwerty().fingerForKey;
    const auto it = fingers.find(std::string(key));
    const FingerID finger = it == fingers.end() ? FingerID::leftIndex : it->second;
    const auto home = homeKeys().find(finger);
    return home == homeKeys().end() ? "f" : home->second;
}

std::array<LayoutID, 24> allLayoutIDs() {
    std::array<LayoutID, 24> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<LayoutID>(i);
    return all;
}

std::optional<FingerID> fingerFromRawValue(int raw) {
    if (raw < 0 || raw > 9) return std::nullopt;
    return static_cast<FingerID>(raw);
}

std::string_view displayName(FingerID finger) {
    static constexpr std::array<std::string_view, 10> names = {
        "Left Pinky", "Left Ring",  "Left Middle",  "Left Index", "Left Thumb",
        "Right Thumb", "Right Index", "Right Middle", "Right Ring", "Right Pinky"};
    return names[static_cast<std::size_t>(finger)];
}

std::optional<std::string> normalizeLetter(std::string_view character) {
    if (!text::isLetter(character)) return std::nullopt;
    std::string lower = text::lowercased(character);
    if (text::characterCount(lower) != 1 || !text::isLetter(lower)) return std::nullopt;
    return lower;
}

}  // namespace tarnwick
