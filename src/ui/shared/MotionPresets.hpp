#pragma once

#include <QEasingCurve>

namespace tarnwick {

// A curve with its duration, as the celebration screens attach to a change.
struct MotionTiming {
    QEasingCurve curve;
    int durationMs = 0;
};

// The platform's named timing curves as cubic Béziers: ease-in-out
// (0.42, 0)(0.58, 1) and ease-out (0, 0)(0.58, 1).
const QEasingCurve& easeInOutCurve();
const QEasingCurve& easeOutCurve();

// The shared curves of the counting and revealing views, made once.
namespace Motion {
const MotionTiming& countUp();  // ease-out, 0.8 s
const MotionTiming& reveal();   // ease-out, 0.3 s, with `FadeSlideIn`
const MotionTiming& fade();     // ease-out, 0.3 s, plain opacity changes
const MotionTiming& quick();    // ease-out, 0.2 s
const MotionTiming& barRise();  // the standard cubic (0.2, 0.7)(0.25, 1.0), 0.26 s
}  // namespace Motion

}  // namespace tarnwick
