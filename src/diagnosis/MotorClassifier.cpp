#include "diagnosis/MotorClassifier.hpp"

#include <cmath>
#include <cstdlib>

#include "shared/UnicodeText.hpp"
#include "vocabulary/KeyboardGeometry.hpp"

namespace tarnwick::MotorClassifier {
namespace {

int fingerRaw(FingerID finger) { return static_cast<int>(finger); }

bool isThumb(FingerID finger) { return finger == FingerID::leftThumb || finger == FingerID::rightThumb; }

bool isLeftHand(FingerID finger) { return fingerRaw(finger) <= 4; }

bool isIndex(FingerID finger) { return finger == FingerID::leftIndex || finger == FingerID::rightIndex; }

// 0 pinky, 1 ring, 2 middle, 3 index on either hand; none for a thumb.
std::optional<int> pinkyDistance(FingerID finger) {
    if (isThumb(finger)) return std::nullopt;
    const int raw = fingerRaw(finger);
    return raw <= 3 ? raw : 9 - raw;
}

// The lower-cased character, when the text is one character and stays one.
std::optional<std::string> normalisedCharacter(const std::string& text) {
    if (text::characterCount(text) != 1) return std::nullopt;
    std::string lower = text::lowercased(text);
    if (text::characterCount(lower) != 1) return std::nullopt;
    return lower;
}

std::optional<KeyPosition> lookUp(const std::string& text, const PositionMap& map) {
    const auto normalised = normalisedCharacter(text);
    if (!normalised) return std::nullopt;
    const auto found = map.find(*normalised);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

}  // namespace

const PositionMap& positionMap(LayoutFamily family) {
    switch (family) {
    case LayoutFamily::staggeredQwertyUS: return buildPositionMap(LayoutID::qwertyUS);
    case LayoutFamily::staggeredQwertzDE: return buildPositionMap(LayoutID::qwertzDE);
    case LayoutFamily::staggeredQwertzSwissFR: return buildPositionMap(LayoutID::qwertzSwissFR);
    case LayoutFamily::staggeredQwertzCzech: return buildPositionMap(LayoutID::qwertzCzech);
    case LayoutFamily::staggeredColemak: return colemakPositions();
    case LayoutFamily::staggeredDvorak: return dvorakPositions();
    }
    return buildPositionMap(LayoutID::qwertyUS);
}

std::optional<std::int64_t> geminate(const std::string& a, const std::string& b) {
    const auto first = normalisedCharacter(a);
    const auto second = normalisedCharacter(b);
    if (!first || !second || *first != *second) return std::nullopt;
    if (!text::isLetter(*first)) return std::nullopt;
    return 0;
}

std::optional<Pair> keyPositions(const std::string& a, const std::string& b, const PositionMap& map) {
    const auto first = normalisedCharacter(a);
    const auto second = normalisedCharacter(b);
    if (!first || !second || *first == *second) return std::nullopt;
    const auto firstFound = map.find(*first);
    const auto secondFound = map.find(*second);
    if (firstFound == map.end() || secondFound == map.end()) return std::nullopt;
    return Pair{firstFound->second, secondFound->second};
}

bool areAdjacentFingers(FingerID a, FingerID b) {
    if (isLeftHand(a) != isLeftHand(b)) return false;
    const auto da = pinkyDistance(a);
    const auto db = pinkyDistance(b);
    return da && db && std::abs(*da - *db) == 1;
}

std::optional<std::int64_t> sameFingerBigram(const std::string& a, const std::string& b, const PositionMap& map) {
    const auto pair = keyPositions(a, b, map);
    if (!pair || pair->first.finger != pair->second.finger) return std::nullopt;
    const int raw = fingerRaw(pair->first.finger);
    return raw == 0 || raw == 1 || raw == 8 || raw == 9 ? 1 : 0;
}

std::optional<Scored> lateralStretch(const std::string& a, const std::string& b, const PositionMap& map) {
    const auto pair = keyPositions(a, b, map);
    if (!pair || !areAdjacentFingers(pair->first.finger, pair->second.finger)) return std::nullopt;
    const auto offset = [](const KeyPosition& key) { return std::abs(key.column - fingerRaw(key.finger)); };
    const int largest = std::max(offset(pair->first), offset(pair->second));
    if (largest < 2) return std::nullopt;
    return Scored{static_cast<double>(largest), 2};
}

std::optional<Scored> scissor(const std::string& a, const std::string& b, const PositionMap& map) {
    const auto pair = keyPositions(a, b, map);
    if (!pair || !areAdjacentFingers(pair->first.finger, pair->second.finger)) return std::nullopt;
    const KeyPosition& first = pair->first;
    const KeyPosition& second = pair->second;
    if (first.row == second.row) return std::nullopt;
    // Longer finger first: ring then pinky, middle then ring, middle then index.
    const int from = *pinkyDistance(first.finger);
    const int to = *pinkyDistance(second.finger);
    const bool longerFirst = (from == 1 && to == 0) || (from == 2 && to == 1) || (from == 2 && to == 3);
    if (!longerFirst) return std::nullopt;
    if (first.row == 2 || second.row >= first.row) return std::nullopt;
    return Scored{1.5 * (first.row - second.row), 4};
}

std::optional<Classification> stretchClass(const std::string& a, const std::string& b, const PositionMap& map) {
    const auto stretch = lateralStretch(a, b, map);
    const auto cross = scissor(a, b, map);
    if (!stretch && !cross) return std::nullopt;
    if (!stretch) return Classification{PathologyClass::scissor, 4};
    if (!cross) return Classification{PathologyClass::lsb, 2};
    return Classification{cross->score < stretch->score ? PathologyClass::lsb : PathologyClass::scissor, 6};
}

std::optional<std::int64_t> rollover(const std::string& a, const std::string& b, const PositionMap& map,
                                     std::int64_t totalCount, std::int64_t errorCount, std::int64_t rolloverCount,
                                     double meanFlightMs) {
    if (totalCount < 200 || errorCount < 5) return std::nullopt;
    const auto pair = keyPositions(a, b, map);
    if (!pair || isLeftHand(pair->first.finger) == isLeftHand(pair->second.finger)) return std::nullopt;
    if (static_cast<double>(rolloverCount) / static_cast<double>(errorCount) < 0.5) return std::nullopt;
    if (!(meanFlightMs < 100.0)) return std::nullopt;
    return 32;
}

bool isSameHand(FingerID a, FingerID b, FingerID c) {
    return isLeftHand(a) == isLeftHand(b) && isLeftHand(b) == isLeftHand(c);
}

std::optional<Triple> keyPositions(const std::string& a, const std::string& b, const std::string& c,
                                   const PositionMap& map) {
    auto first = lookUp(a, map);
    auto second = lookUp(b, map);
    auto third = lookUp(c, map);
    if (!first || !second || !third) return std::nullopt;
    return Triple{std::move(*first), std::move(*second), std::move(*third)};
}

std::optional<std::int64_t> redirect(const std::string& a, const std::string& b, const std::string& c,
                                     const PositionMap& map) {
    const auto keys = keyPositions(a, b, c, map);
    if (!keys) return std::nullopt;
    const FingerID f1 = keys->first.finger, f2 = keys->second.finger, f3 = keys->third.finger;
    if (isThumb(f1) || isThumb(f2) || isThumb(f3) || !isSameHand(f1, f2, f3)) return std::nullopt;
    const int step1 = keys->second.column - keys->first.column;
    const int step2 = keys->third.column - keys->second.column;
    if (step1 == 0 || step2 == 0 || (step1 > 0) == (step2 > 0)) return std::nullopt;
    return isIndex(f1) || isIndex(f2) || isIndex(f3) ? 0 : 16;
}

KeyPairClassification classifyKeyPair(const std::string& from, const std::string& to, LayoutFamily family) {
    if (geminate(from, to)) return {PathologyClass::geminate, 0};
    const PositionMap& map = positionMap(family);
    if (map.empty()) return {};
    if (const auto severity = sameFingerBigram(from, to, map)) return {PathologyClass::sfb, *severity};
    if (const auto stretch = stretchClass(from, to, map)) return {stretch->pathology, stretch->severity};
    return {};
}

Classification classifyTransition(const std::string& fromChar, const std::string& toChar, const PositionMap& map,
                                  std::int64_t totalCount, std::int64_t errorCount, double meanFlightMs,
                                  std::int64_t rolloverCount) {
    if (text::characterCount(fromChar) != 1 || text::characterCount(toChar) != 1) return {};
    if (geminate(fromChar, toChar)) return {PathologyClass::geminate, 0};
    if (map.empty()) return {};
    if (const auto severity = sameFingerBigram(fromChar, toChar, map)) return {PathologyClass::sfb, *severity};
    if (const auto stretch = stretchClass(fromChar, toChar, map)) return *stretch;
    if (const auto severity = rollover(fromChar, toChar, map, totalCount, errorCount, rolloverCount, meanFlightMs))
        return {PathologyClass::rollover, *severity};
    return {};
}

Classification classifyTrigram(const std::string& trigram, const PositionMap& map) {
    const auto characters = text::characters(trigram);
    if (characters.size() != 3) return {};
    const auto keys = keyPositions(characters[0], characters[1], characters[2], map);
    if (keys) {
        const FingerID f1 = keys->first.finger, f2 = keys->second.finger, f3 = keys->third.finger;
        const bool noThumb = !isThumb(f1) && !isThumb(f2) && !isThumb(f3);
        if (noThumb && f1 == f3 && f2 != f1 && isLeftHand(f2) == isLeftHand(f1)) return {PathologyClass::sfs, 0};
    }
    if (const auto severity = redirect(characters[0], characters[1], characters[2], map))
        return {PathologyClass::redirect, *severity};
    return {};
}

std::optional<std::string> baselineCharacter(const std::string& keyChar) {
    std::string lower = text::lowercased(keyChar);
    if (lower != keyChar) return lower;
    if (text::isLetter(keyChar)) return keyChar;
    return std::nullopt;
}

Classification classifyShiftedKey(const std::string& /*keyChar*/, std::int64_t totalPresses,
                                  std::int64_t correctPresses, const std::optional<Baseline>& baseline) {
    if (totalPresses < 50) return {};
    const double errors = static_cast<double>(std::max<std::int64_t>(totalPresses - correctPresses, 0));
    const double rate = errors / static_cast<double>(totalPresses);
    if (!baseline) return rate >= 0.08 ? Classification{PathologyClass::shiftChord, 0} : Classification{};
    if (baseline->presses < 1) return {};
    const double baselineRate = static_cast<double>(baseline->errors) / static_cast<double>(baseline->presses);
    if (baselineRate <= 0) return {};
    return rate >= 2 * baselineRate ? Classification{PathologyClass::shiftChord, 0} : Classification{};
}

}  // namespace tarnwick::MotorClassifier
