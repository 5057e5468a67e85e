#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "diagnosis/MotorClassifier.hpp"

namespace tarnwick {
namespace {

using MotorClassification = MotorClassifier::Classification;
using MotorClassifier::KeyPairClassification;
using P = PathologyClass;

const PositionMap& qwertyMap() { return MotorClassifier::positionMap(LayoutFamily::staggeredQwertyUS); }

struct PairCase {
    const char* from;
    const char* to;
    LayoutFamily family;
    std::optional<P> pathology;
    std::int64_t severity;
};

TEST(MotorClassifierKeyPair, ClassifiesPairsByLayoutGeometry) {
    const auto us = LayoutFamily::staggeredQwertyUS;
    const auto colemak = LayoutFamily::staggeredColemak;
    const auto dvorak = LayoutFamily::staggeredDvorak;
    const PairCase cases[] = {
        {"l", "l", us, P::geminate, 0},
        {"L", "l", dvorak, P::geminate, 0},
        {"1", "1", us, std::nullopt, 0},      // digits twice are no geminate
        {"a", "q", us, P::sfb, 1},            // left pinky twice
        {"e", "d", us, P::sfb, 0},            // left middle twice
        {"c", "r", us, P::scissor, 4},        // lower middle, then upper index
        {"r", "c", us, std::nullopt, 0},      // the reverse is no scissor
        {"x", "q", us, P::scissor, 4},        // lower ring, then upper pinky
        {"q", "x", us, std::nullopt, 0},
        {"d", "r", us, std::nullopt, 0},      // the longer finger starts on the home row
        {"c", "w", us, P::scissor, 4},
        {"c", "w", colemak, std::nullopt, 0},  // c sits on the lowest row of that map
        {"o", "=", us, P::lsb, 6},            // stretch 2 beats scissor 1.5
        {"t", "h", us, std::nullopt, 0},      // two hands: never a rollover here
        // Dvorak: u and i are both typed by the left index finger there.
        {"u", "i", dvorak, P::sfb, 0},
        {"u", "i", us, std::nullopt, 0},
        // Colemak: r and w share the left ring finger.
        {"r", "w", colemak, P::sfb, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MotorClassifier::classifyKeyPair(c.from, c.to, c.family),
                  (KeyPairClassification{c.pathology, c.severity}))
            << c.from << c.to << " on " << rawValue(c.family);
    }
}

TEST(MotorClassifierKeyPair, StretchAndScissorScores) {
    const auto cr = MotorClassifier::scissor("c", "r", qwertyMap());
    ASSERT_TRUE(cr);
    EXPECT_DOUBLE_EQ(cr->score, 3.0);
    const auto cw = MotorClassifier::scissor("c", "w", qwertyMap());
    ASSERT_TRUE(cw);
    EXPECT_DOUBLE_EQ(cw->score, 3.0);
    const auto stretch = MotorClassifier::lateralStretch("o", "=", qwertyMap());
    const auto cross = MotorClassifier::scissor("o", "=", qwertyMap());
    ASSERT_TRUE(stretch && cross);
    EXPECT_DOUBLE_EQ(stretch->score, 2.0);
    EXPECT_DOUBLE_EQ(cross->score, 1.5);
    // A lower-row key followed by a home-row key is one row: 1.5.
    const auto home = MotorClassifier::scissor("x", "a", qwertyMap());
    ASSERT_TRUE(home);
    EXPECT_DOUBLE_EQ(home->score, 1.5);

    EXPECT_TRUE(MotorClassifier::areAdjacentFingers(FingerID::rightRing, FingerID::rightPinky));
    EXPECT_FALSE(MotorClassifier::areAdjacentFingers(FingerID::leftIndex, FingerID::rightIndex));
    EXPECT_FALSE(MotorClassifier::areAdjacentFingers(FingerID::leftIndex, FingerID::leftThumb));
    EXPECT_FALSE(MotorClassifier::areAdjacentFingers(FingerID::leftPinky, FingerID::leftMiddle));
}

TEST(MotorClassifierGeometry, QwertyBaseMapNumbersTheDigitRowFromOne) {
    const PositionMap& map = qwertyMap();
    EXPECT_EQ(map.size(), 70u);  // 44 keys and the 26 capitals
    const auto at = [&map](const char* key) {
        const KeyPosition& p = map.at(key);
        return std::tuple(p.finger, p.row, p.column);
    };
    EXPECT_EQ(at("1"), std::tuple(FingerID::leftPinky, 0, 0));
    EXPECT_EQ(at("="), std::tuple(FingerID::rightPinky, 0, 11));
    EXPECT_EQ(at("'"), std::tuple(FingerID::rightPinky, 2, 10));
    EXPECT_EQ(at(" "), std::tuple(FingerID::rightThumb, 3, 6));
    // The home-row key of every non-thumb finger sits at the finger's raw value.
    for (const char* key : {"a", "s", "d", "f", "j", "k", "l", ";"})
        EXPECT_EQ(map.at(key).column, static_cast<int>(map.at(key).finger)) << key;
}

TEST(MotorClassifierTransition, RuleChainAndRolloverThresholds) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* from;
        const char* to;
        std::int64_t total, errors;
        double meanFlight;
        std::int64_t rollovers;
        MotorClassification expected;
    };
    const Case cases[] = {
        {"t", "h", 200, 5, 80, 3, {P::rollover, 32}},
        {"t", "h", 200, 5, 100, 3, {}},  // the mean must be below 100 ms
        {"t", "h", 200, 5, 80, 2, {}},   // 2 of 5 errors are transpositions
        {"t", "h", 199, 5, 80, 3, {}},
        {"t", "h", 200, 5, inf, 3, {}},  // no flight samples
        {"t", "h", 200, 4, 80, 3, {}},
        {"t", "e", 200, 5, 80, 5, {}},   // one hand: no rollover
        {"th", "e", 500, 50, 50, 50, {}},  // stored key of two characters
        {"L", "l", 0, 0, inf, 0, {P::geminate, 0}},
        {"a", "q", 0, 0, inf, 0, {P::sfb, 1}},
        {"c", "r", 0, 0, inf, 0, {P::scissor, 4}},
        {"o", "=", 0, 0, inf, 0, {P::lsb, 6}},
        {"r", "c", 0, 0, inf, 0, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MotorClassifier::classifyTransition(c.from, c.to, qwertyMap(), c.total, c.errors, c.meanFlight,
                                                      c.rollovers),
                  c.expected)
            << c.from << "→" << c.to << " total " << c.total << " flight " << c.meanFlight;
    }
    // Geminate is tested before the map; other rules need one.
    EXPECT_EQ(MotorClassifier::classifyTransition("l", "l", PositionMap{}, 0, 0, inf, 0),
              (MotorClassification{P::geminate, 0}));
    EXPECT_EQ(MotorClassifier::classifyTransition("a", "q", PositionMap{}, 0, 0, inf, 0), MotorClassification{});
}

TEST(MotorClassifierTrigram, SkipsAndRedirects) {
    struct Case {
        const char* trigram;
        LayoutFamily family;
        MotorClassification expected;
    };
    const auto us = LayoutFamily::staggeredQwertyUS;
    const Case cases[] = {
        {"efe", us, {P::sfs, 0}},       // also reverses direction: the skip wins
        {"sad", us, {P::redirect, 16}},
        {"fsd", us, {P::redirect, 0}},  // an index finger takes part
        {"asd", us, {}},                // one direction
        {"the", us, {}},                // two hands
        {"th", us, {}},
        {"t h", us, {}},                // the space is a thumb key or unknown
        {"aba", us, {P::sfs, 0}},       // the same key first and third
        {"fgf", us, {P::redirect, 0}},  // one finger throughout, but the direction reverses
        {"sss", us, {}},                // steps of 0 columns
        // Dvorak: o (left ring), e (left middle), a (left pinky): o→e right, e→a left.
        {"oea", LayoutFamily::staggeredDvorak, {P::redirect, 16}},
        {"oea", us, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MotorClassifier::classifyTrigram(c.trigram, MotorClassifier::positionMap(c.family)), c.expected)
            << c.trigram << " on " << rawValue(c.family);
    }
}

TEST(MotorClassifierShiftedKey, AgainstBaselineOrAbsoluteRate) {
    using MotorClassifier::Baseline;
    struct Case {
        const char* key;
        std::int64_t total, correct;
        std::optional<Baseline> baseline;
        P expected;
    };
    const Case cases[] = {
        {"A", 100, 90, Baseline{1000, 30}, P::shiftChord},  // 0.10 ≥ 2 × 0.03
        {"A", 100, 95, Baseline{1000, 30}, P::unclassified},
        {"A", 100, 90, Baseline{1000, 0}, P::unclassified},
        {"A", 100, 90, Baseline{0, 0}, P::unclassified},
        {"A", 49, 0, Baseline{1000, 30}, P::unclassified},
        {"!", 50, 46, std::nullopt, P::shiftChord},  // 0.08 ≥ 0.08
        {"!", 49, 45, std::nullopt, P::unclassified},
        {"!", 50, 47, std::nullopt, P::unclassified},
        {"!", 50, 60, std::nullopt, P::unclassified},  // more correct than presses counts no errors
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MotorClassifier::classifyShiftedKey(c.key, c.total, c.correct, c.baseline),
                  (MotorClassification{c.expected, 0}))
            << c.key << " " << c.total << "/" << c.correct;
    }
    EXPECT_EQ(MotorClassifier::baselineCharacter("A"), "a");
    EXPECT_EQ(MotorClassifier::baselineCharacter("é"), "é");
    EXPECT_EQ(MotorClassifier::baselineCharacter("É"), "é");
    EXPECT_EQ(MotorClassifier::baselineCharacter("!"), std::nullopt);
    EXPECT_EQ(MotorClassifier::baselineCharacter("1"), std::nullopt);
}

TEST(PathologyClassText, ExactRawValuesOnly) {
    EXPECT_EQ(pathologyClassFromRawValue("shift_chord"), P::shiftChord);
    EXPECT_EQ(pathologyClassFromRawValue("Scissor"), std::nullopt);
    EXPECT_EQ(nlohmann::json(P::shiftChord).dump(), "\"shift_chord\"");
    EXPECT_THROW(nlohmann::json("sfb2").get<P>(), PathologyClassDecodingError);
}

}  // namespace
}  // namespace tarnwick
