#include "ui/shared/MotionPresets.hpp"

#include <QPointF>

#include "ui/shared/Motion.hpp"

namespace tarnwick {
namespace {

QEasingCurve cubicBezier(QPointF first, QPointF second) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}

}  // namespace

const QEasingCurve& easeInOutCurve() {
    static const QEasingCurve curve = cubicBezier({0.42, 0}, {0.58, 1});
    return curve;
}

const QEasingCurve& easeOutCurve() {
    static const QEasingCurve curve = cubicBezier({0, 0}, {0.58, 1});
    return curve;
}

namespace Motion {

const MotionTiming& countUp() {
    static const MotionTiming timing{easeOutCurve(), 800};
    return timing;
}

const MotionTiming& reveal() {
    static const MotionTiming timing{easeOutCurve(), 300};
    return timing;
}

const MotionTiming& fade() {
    static const MotionTiming timing{easeOutCurve(), 300};
    return timing;
}

const MotionTiming& quick() {
    static const MotionTiming timing{easeOutCurve(), 200};
    return timing;
}

const MotionTiming& barRise() {
    static const MotionTiming timing{standardEasing(), 260};
    return timing;
}

}  // namespace Motion
}  // namespace tarnwick
