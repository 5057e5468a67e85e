#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "drills/DrillResult.hpp"

namespace tarnwick {

// A slot's frame, in the surface's own coordinates.
struct TrainingTextSurfaceRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const TrainingTextSurfaceRect&) const = default;
};

// Glyph metrics of the single-line drill text surface.
struct TrainingTextSurfaceMetrics {
    double fontSize = 42;
    double fontWeight = 500;  // the numeric weight, 500 = medium
    double charWidth = 26;
    double charHeight = 50;
    double interCharacterSpacing = 0;
    double caretWidth = 2;
    double caretHeight = 44;
    double underlineHeight = 3;
    double underlineOffset = 3;
    double targetDotRadius = 1.05;
    double targetDotOffset = 2;
    bool operator==(const TrainingTextSurfaceMetrics&) const = default;

    static const TrainingTextSurfaceMetrics& standard();
};

// What the single-line drill surface draws: one row of equal-width slots,
// each slot's state, the caret and the target marks. Pure geometry and
// state queries, so the view can tell from two models whether anything
// drawn (==) or the layout (hasSameLayout) changed.
struct TrainingTextSurfaceModel {
    enum class GlyphState : int { caret = 0, correct = 1, error = 2, pending = 3, pendingTarget = 4 };

    std::vector<std::string> characters;
    std::vector<CharState> charStates;  // may be shorter than characters
    int currentIndex = 0;
    TrainingTextSurfaceMetrics metrics;
    std::set<int> targetIndices;
    // Lower-case ASCII letter bytes whose every occurrence, in either case, is a target.
    std::optional<std::set<std::uint8_t>> targetLetters;
    bool includesTrailingCursorSlot = false;
    bool operator==(const TrainingTextSurfaceModel&) const = default;

    static const TrainingTextSurfaceModel& empty();

    int slots() const;
    double contentWidth() const;
    std::optional<TrainingTextSurfaceRect> slotFrame(int index, const TrainingTextSurfaceRect& bounds) const;
    std::optional<int> caretIndex() const;
    GlyphState glyphState(int index) const;
    bool caretOnPendingTarget(bool reduceMotion) const;
    bool isTarget(int index) const;
    bool hasSameLayout(const TrainingTextSurfaceModel& other) const;
};

// The lower-case byte of a text that is exactly one ASCII letter, either case.
std::optional<std::uint8_t> lowercaseASCIILetter(std::string_view text);

}  // namespace tarnwick
