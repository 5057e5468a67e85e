#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

class QWidget;

namespace tarnwick {

// What a process pays once, the first time a view needs it, done ahead in the
// GUI thread's idle time so the first switch to each tab is an ordinary frame:
// the design fonts (their files, metrics and glyphs at the window's pixel
// ratio), the style-sheet style, the glass cards' corner tiles, the symbol
// renderer and the number formatter. Without it the first switch to a tab
// spent several frames on them.

// The steps, in order; each warms one thing for a pixel ratio and takes a few
// milliseconds at most.
std::vector<std::function<void(qreal ratio)>> idleWarmUpSteps();

// Runs the steps for `window`'s pixel ratio after `delayMs`, one per turn of
// the event loop, so input and paints queued meanwhile go first. Stops when
// `window` is destroyed. From now on the threads Qt paints large fills on stay
// when idle.
void startIdleWarmUp(QWidget* window, int delayMs);

// Paints `window`, not shown yet, once into a scratch picture at its pixel
// ratio, so that its first frame on screen (where the Overview counts up)
// finds its layout done and the fonts, glyphs and pictures it draws with
// ready: what the warm-up has not warmed yet costs that paint, not the frame.
void paintAhead(QWidget* window);

}  // namespace tarnwick
