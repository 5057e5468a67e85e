#pragma once

#include <QEasingCurve>

namespace tarnwick {

// A curve with its duration, as the celebration screens attach to a change.
struct MotionTiming {
    QEasingCurve curve;
    int durationMs = 0;
};

// The shared curves of the counting and revealing views, made once.
namespace Motion {
const MotionTiming& countUp();  // ease-out, 0.8 s
const MotionTiming& reveal();   // ease-out, 0.3 s, with `FadeSlideIn`
const MotionTiming& fade();     // ease-out, 0.3 s, plain opacity changes
const MotionTiming& quick();    // ease-out, 0.2 s
const MotionTiming& barRise();  // the standard cubic (0.2, 0.7)(0.25, 1.0), 0.26 s
}  // namespace Motion

}  // namespace tarnwick
