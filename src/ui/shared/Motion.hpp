#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <vector>

#include "view_components/MotionCurves.hpp"

class QWidget;

namespace tarnwick {

// The program's standard easing: the cubic Bézier (0.2, 0.7)(0.25, 1.0).
const QEasingCurve& standardEasing();

// A damped spring as an easing curve over its settling time (springDurationMs):
// it overshoots past 1 when the damping fraction is below 1. GUI thread only; a
// handful of distinct springs is supported.
QEasingCurve springEasing(qreal response, qreal dampingFraction);
int springDurationMs(qreal response, qreal dampingFraction);

// Whether animations are off: the desktop's animation setting where it can be
// read (GNOME's enable-animations, KDE's animation speed), else false. Tests set
// it with setMotionReducedForTesting; nullopt returns to the desktop's setting.
bool motionReduced();
void setMotionReducedForTesting(std::optional<bool> reduced);

// `milliseconds`, or 0 when motion is reduced: every animation takes its duration
// from here, so reduced motion makes them instant.
int motionDuration(int milliseconds);

// One 30 fps clock for every shimmering view: subscribers are repainted on each
// tick while at least one is subscribed, and read the phase from the wall clock,
// so they sweep in step without timers or phases of their own.
class ShimmerClock final : public QObject {
    Q_OBJECT
public:
    static ShimmerClock& instance();

    // Repaints `widget` on each tick until it is unsubscribed or destroyed.
    void subscribe(QWidget* widget);
    void unsubscribe(QWidget* widget);
    bool isRunning() const { return timer_.isActive(); }
    bool isSubscribed(const QWidget* widget) const;
    int subscriberCount() const { return int(subscribers_.size()); }

    // The phase in [0, 1) now, or the phase tests pinned.
    double phase() const;
    void setPhaseForTesting(std::optional<double> phase) { pinnedPhase_ = phase; }

    static constexpr int intervalMs = 1000 / 30;

private:
    ShimmerClock();
    void tick();

    QTimer timer_;
    std::vector<QPointer<QWidget>> subscribers_;
    std::optional<double> pinnedPhase_;  // replaces the clock's phase in tests
};

}  // namespace tarnwick
