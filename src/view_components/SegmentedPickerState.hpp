#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tarnwick {

// A segmented picker holds at most nine segments: each one's shortcut is a digit.
inline constexpr std::size_t kMaximumPickerSegments = 9;

// The segment under the pointer. Enter and leave reports of neighbouring
// segments may arrive in either order, so a leave clears only its own segment.
class SegmentHover {
public:
    void enter(std::size_t segment) { hovered_ = segment; }
    void leave(std::size_t segment) {
        if (hovered_ == segment) hovered_.reset();
    }
    const std::optional<std::size_t>& hovered() const { return hovered_; }

private:
    std::optional<std::size_t> hovered_;
};

enum class SegmentBackground { clear, hovered, selected };

// The selected look wins over the hover.
constexpr SegmentBackground segmentBackground(std::size_t segment, std::optional<std::size_t> selected,
                                              std::optional<std::size_t> hovered) {
    if (selected == segment) return SegmentBackground::selected;
    if (hovered == segment) return SegmentBackground::hovered;
    return SegmentBackground::clear;
}

// The segment that the shortcut with `digit` clicks in a picker of
// `segmentCount` segments (digit 1 is the first), or none.
constexpr std::optional<std::size_t> segmentForShortcutDigit(int digit, std::size_t segmentCount) {
    if (digit < 1 || static_cast<std::size_t>(digit) > segmentCount ||
        static_cast<std::size_t>(digit) > kMaximumPickerSegments) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(digit - 1);
}

// The badge over segment `segment` (0-based): the modifier the shortcut adds
// to Ctrl, and the digit ("Alt+2").
inline std::string segmentBadgeKey(std::size_t segment) { return "Alt+" + std::to_string(segment + 1); }

}  // namespace tarnwick
