#include "ui/shared/MotionPresets.hpp"

#include "ui/shared/Motion.hpp"

namespace tarnwick::Motion {

const MotionTiming& countUp() {
    static const MotionTiming timing{QEasingCurve(QEasingCurve::OutQuad), 800};
    return timing;
}

const MotionTiming& reveal() {
    static const MotionTiming timing{QEasingCurve(QEasingCurve::OutQuad), 300};
    return timing;
}

const MotionTiming& fade() {
    static const MotionTiming timing{QEasingCurve(QEasingCurve::OutQuad), 300};
    return timing;
}

const MotionTiming& quick() {
    static const MotionTiming timing{QEasingCurve(QEasingCurve::OutQuad), 200};
    return timing;
}

const MotionTiming& barRise() {
    static const MotionTiming timing{standardEasing(), 260};
    return timing;
}

}  // namespace tarnwick::Motion
