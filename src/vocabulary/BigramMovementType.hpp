#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "vocabulary/KeyPosition.hpp"
#include "vocabulary/PathologyClass.hpp"

namespace tarnwick {

// How the hands move between the two keys of a key pair. Derived when a
// movement view is built; never stored.
enum class BigramMovementType { roll, sfb, skip, lsb, scissor, alt };

inline constexpr std::array<BigramMovementType, 6> kAllBigramMovementTypes{
    BigramMovementType::roll, BigramMovementType::sfb,     BigramMovementType::skip,
    BigramMovementType::lsb,  BigramMovementType::scissor, BigramMovementType::alt};

// The colour of each movement (sRGB, 0-255).
struct MovementRgb {
    int red = 0, green = 0, blue = 0;
    bool operator==(const MovementRgb&) const = default;
};

// The glyph of a movement in a 96 x 56 box (origin top left, y down): a start
// point and segments, each a line, a quadratic or a cubic curve.
struct GlyphPoint {
    double x = 0, y = 0;
    bool operator==(const GlyphPoint&) const = default;
};
struct GlyphSegment {
    enum class Kind { line, quad, cubic } kind = Kind::line;
    std::vector<GlyphPoint> points;  // control points, then the end point
};
struct MovementGlyph {
    GlyphPoint start;
    std::vector<GlyphSegment> segments;
    GlyphPoint end() const { return segments.empty() ? start : segments.back().points.back(); }
};
inline constexpr double kMovementGlyphWidth = 96;
inline constexpr double kMovementGlyphHeight = 56;

// The movement of a pair from its pathology (none: not classified) and the
// fingers of its two keys; none when the pair gets no movement visual.
namespace detail {
inline bool isLeftHand(FingerID finger) { return static_cast<int>(finger) <= static_cast<int>(FingerID::leftThumb); }
// Two fingers of one hand side by side (the fingers are numbered across both hands in order).
inline bool areAdjacent(FingerID a, FingerID b) {
    return isLeftHand(a) == isLeftHand(b) && std::abs(static_cast<int>(a) - static_cast<int>(b)) == 1;
}
}  // namespace detail

inline std::optional<BigramMovementType> bigramMovementType(std::optional<PathologyClass> pathology,
                                                            FingerID fromFinger, FingerID toFinger) {
    using T = BigramMovementType;
    const bool sameHand = detail::isLeftHand(fromFinger) == detail::isLeftHand(toFinger);
    const bool sameFinger = fromFinger == toFinger;
    // A roll is of neighbouring fingers; one that leaves a finger out skips it.
    const T rollOrSkip = sameFinger || detail::areAdjacent(fromFinger, toFinger) ? T::roll : T::skip;
    if (!pathology) return !sameHand ? T::alt : sameFinger ? T::sfb : rollOrSkip;
    switch (*pathology) {
    case PathologyClass::sfb: return sameHand ? T::sfb : T::alt;
    case PathologyClass::geminate:
        return sameHand && sameFinger ? std::optional(T::sfb) : std::nullopt;
    case PathologyClass::lsb: return sameHand ? T::lsb : T::alt;
    case PathologyClass::scissor: return sameHand ? T::scissor : T::alt;
    case PathologyClass::rollover: return sameHand ? rollOrSkip : T::alt;
    case PathologyClass::sfs: return sameHand ? T::skip : T::alt;
    case PathologyClass::shiftChord:
    case PathologyClass::redirect:
    case PathologyClass::unclassified: return std::nullopt;
    }
    return std::nullopt;
}

inline MovementRgb movementTint(BigramMovementType type) {
    switch (type) {
    case BigramMovementType::roll: return {111, 255, 233};
    case BigramMovementType::sfb: return {246, 226, 122};
    case BigramMovementType::skip: return {179, 157, 219};
    case BigramMovementType::lsb: return {246, 163, 92};
    case BigramMovementType::scissor: return {244, 114, 182};
    case BigramMovementType::alt: return {246, 226, 122};
    }
    return {};
}

// The glyph of each movement.
inline MovementGlyph movementGlyph(BigramMovementType type) {
    using K = GlyphSegment::Kind;
    switch (type) {
    case BigramMovementType::roll: return {{8, 40}, {{K::quad, {{48, -6}, {88, 40}}}}};
    case BigramMovementType::sfb: return {{8, 40}, {{K::cubic, {{8, -10}, {88, -10}, {88, 40}}}}};
    case BigramMovementType::skip: return {{8, 44}, {{K::quad, {{48, -22}, {88, 44}}}}};
    case BigramMovementType::lsb:
        return {{8, 34}, {{K::line, {{32, 12}}}, {K::line, {{56, 46}}}, {K::line, {{88, 34}}}}};
    case BigramMovementType::scissor:
        return {{8, 48}, {{K::line, {{8, 12}}}, {K::line, {{88, 12}}}, {K::line, {{88, 48}}}}};
    case BigramMovementType::alt: return {{8, 28}, {{K::line, {{88, 28}}}}};
    }
    return {};
}

// The arrowhead triangle at the glyph's end: tip, then the two base corners.
inline std::array<GlyphPoint, 3> movementArrowhead(BigramMovementType type) {
    struct End {
        double tipY, dx, dy;
    };
    End end{};
    switch (type) {
    case BigramMovementType::roll: end = {40, 40, 46}; break;
    case BigramMovementType::sfb: end = {40, 0, 50}; break;
    case BigramMovementType::skip: end = {44, 40, 66}; break;
    case BigramMovementType::lsb: end = {34, 32, -12}; break;
    case BigramMovementType::scissor: end = {48, 0, 36}; break;
    case BigramMovementType::alt: end = {28, 80, 0}; break;
    }
    const double length = std::max(std::hypot(end.dx, end.dy), 0.001);
    const double ux = end.dx / length, uy = end.dy / length;
    const double nx = -uy, ny = ux;
    const GlyphPoint tip{88, end.tipY};
    const GlyphPoint base{tip.x - 9 * ux, tip.y - 9 * uy};
    return {tip, GlyphPoint{base.x + 3 * nx, base.y + 3 * ny}, GlyphPoint{base.x - 3 * nx, base.y - 3 * ny}};
}

}  // namespace tarnwick
