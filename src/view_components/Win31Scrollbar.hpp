#pragma once

#include <optional>
#include <string>

namespace tarnwick {

// The About sheet's hand-drawn scroll bar and the notice text it scrolls share
// one `fraction`: the scroll position as a share of the text's scrollable
// range, 0 at the top, 1 at the bottom, never outside. These are the rules
// both sides follow; lengths are in logical pixels.
namespace win31 {

inline constexpr double kArrowStep = 0.08;
inline constexpr double kPageStep = 0.2;
inline constexpr double kDragMinimumDistance = 10;
// Differences up to this many pixels do not move the text.
inline constexpr double kScrollTolerance = 1;

double clampFraction(double fraction);
double arrowUp(double fraction);
double arrowDown(double fraction);

// How far the thumb travels in a track of `trackHeight`; at least 1.
double trackTravel(double trackHeight, double thumbHeight);
// The thumb's top, from the top of the track.
double thumbTop(double fraction, double trackHeight, double thumbHeight);
// A click on the track at `y` (track coordinates): a page up above the
// thumb's centre, else a page down.
double trackClick(double fraction, double y, double trackHeight, double thumbHeight);

// Dragging the thumb: nothing happens until the pointer is 10 pixels from
// where it was pressed; then the fraction follows the vertical translation.
class ThumbDrag {
public:
    // The pointer is (dx, dy) from the press; the new fraction once dragging.
    std::optional<double> changed(double fraction, double dx, double dy, double travel);
    void ended() { dragging_ = false; }
    bool isDragging() const { return dragging_; }

private:
    bool dragging_ = false;
    double dragStart_ = 0;
};

// Where the text should be scrolled to for `fraction`.
double textTargetOffset(double fraction, double documentHeight, double viewportHeight);
bool textNeedsScroll(double target, double current);
// The fraction the text's own scrolling reports.
double fractionForTextOffset(double offset, double documentHeight, double viewportHeight);

}  // namespace win31

// The version the About sheet shows: the build's, or "1.0.0" without one.
std::string aboutSheetVersion(const char* buildVersion);

}  // namespace tarnwick
