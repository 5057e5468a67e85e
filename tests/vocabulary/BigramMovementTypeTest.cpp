#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "vocabulary/BigramMovementType.hpp"

namespace tarnwick::test {
namespace {

using T = BigramMovementType;
using F = FingerID;

TEST(BigramMovementTypeTest, DerivedFromPathologyAndFingers) {
    struct Case {
        std::optional<PathologyClass> pathology;
        F from, to;
        std::optional<T> expected;
    };
    const std::vector<Case> cases = {
        {PathologyClass::rollover, F::leftIndex, F::rightIndex, T::alt},
        {PathologyClass::rollover, F::leftIndex, F::leftMiddle, T::roll},
        {PathologyClass::geminate, F::leftIndex, F::leftIndex, T::sfb},
        {PathologyClass::geminate, F::leftIndex, F::leftMiddle, std::nullopt},
        {PathologyClass::geminate, F::leftIndex, F::rightIndex, std::nullopt},
        {PathologyClass::sfb, F::rightRing, F::rightRing, T::sfb},
        {PathologyClass::sfb, F::rightRing, F::leftRing, T::alt},
        {PathologyClass::lsb, F::rightIndex, F::rightMiddle, T::lsb},
        {PathologyClass::scissor, F::leftRing, F::leftMiddle, T::scissor},
        {PathologyClass::sfs, F::leftPinky, F::leftMiddle, T::skip},
        {PathologyClass::sfs, F::leftPinky, F::rightMiddle, T::alt},
        {std::nullopt, F::rightRing, F::rightRing, T::sfb},
        {std::nullopt, F::rightRing, F::rightPinky, T::roll},
        // s to t on QWERTY: ring to index leaves the middle finger out.
        {std::nullopt, F::leftRing, F::leftIndex, T::skip},
        {std::nullopt, F::rightPinky, F::rightIndex, T::skip},
        {PathologyClass::rollover, F::leftRing, F::leftIndex, T::skip},
        {std::nullopt, F::leftIndex, F::leftThumb, T::roll},
        // The two thumbs are on different hands.
        {std::nullopt, F::leftThumb, F::rightThumb, T::alt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bigramMovementType(c.pathology, c.from, c.to), c.expected)
            << (c.pathology ? rawValue(*c.pathology) : "none") << " " << int(c.from) << " " << int(c.to);
    }
    for (PathologyClass none : {PathologyClass::shiftChord, PathologyClass::redirect, PathologyClass::unclassified}) {
        for (auto [from, to] : {std::pair{F::leftIndex, F::leftIndex}, {F::leftIndex, F::rightIndex}})
            EXPECT_EQ(bigramMovementType(none, from, to), std::nullopt) << rawValue(none);
    }
}

TEST(BigramMovementTypeTest, CasesTintsAndGlyphEnds) {
    EXPECT_EQ(kAllBigramMovementTypes, (std::array{T::roll, T::sfb, T::skip, T::lsb, T::scissor, T::alt}));
    EXPECT_EQ(movementTint(T::roll), (MovementRgb{111, 255, 233}));
    EXPECT_EQ(movementTint(T::sfb), movementTint(T::alt));
    EXPECT_EQ(movementTint(T::skip), (MovementRgb{179, 157, 219}));

    for (T type : kAllBigramMovementTypes) {
        const MovementGlyph glyph = movementGlyph(type);
        const auto head = movementArrowhead(type);
        EXPECT_EQ(glyph.start.x, 8);
        EXPECT_EQ(glyph.end(), head[0]) << int(type);
        // Nine points from base to tip, six across the base.
        const GlyphPoint base{(head[1].x + head[2].x) / 2, (head[1].y + head[2].y) / 2};
        EXPECT_NEAR(std::hypot(head[0].x - base.x, head[0].y - base.y), 9, 1e-9);
        EXPECT_NEAR(std::hypot(head[1].x - head[2].x, head[1].y - head[2].y), 6, 1e-9);
    }
    const auto alt = movementArrowhead(T::alt);
    EXPECT_EQ(alt[0], (GlyphPoint{88, 28}));
    EXPECT_NEAR(alt[1].x, 79, 1e-9);
    EXPECT_NEAR(alt[1].y, 31, 1e-9);
    EXPECT_NEAR(alt[2].y, 25, 1e-9);
}

}  // namespace
}  // namespace tarnwick::test
