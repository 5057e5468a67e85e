#include "ui/shared/Motion.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QWidget>

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace tarnwick {

namespace {

std::optional<bool>& reducedMotionOverride() {
    static std::optional<bool> value;
    return value;
}

// GNOME and its relatives: org.gnome.desktop.interface enable-animations, when the
// schema is installed (asking GSettings for a missing schema aborts).
std::optional<bool> gnomeAnimationsEnabled() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return std::nullopt;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema) return std::nullopt;
    std::optional<bool> enabled;
    if (g_settings_schema_has_key(schema, "enable-animations")) {
        GSettings* settings = g_settings_new("org.gnome.desktop.interface");
        enabled = g_settings_get_boolean(settings, "enable-animations") != FALSE;
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return enabled;
}

// KDE: an animation speed factor of 0 in kdeglobals turns animations off.
std::optional<bool> kdeAnimationsEnabled() {
    const QString path = QDir::homePath() + QStringLiteral("/.config/kdeglobals");
    if (!QFileInfo(path).isFile()) return std::nullopt;  // a pipe in its place would stall the read
    QSettings settings(path, QSettings::IniFormat);
    const QVariant factor = settings.value(QStringLiteral("KDE/AnimationDurationFactor"));
    if (!factor.isValid()) return std::nullopt;
    return factor.toDouble() > 0.0;
}

bool desktopReducesMotion() {
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP").toLower();
    if (desktop.contains("kde")) {
        if (const auto enabled = kdeAnimationsEnabled()) return !*enabled;
    }
    if (const auto enabled = gnomeAnimationsEnabled()) return !*enabled;
    return false;
}

}  // namespace

const QEasingCurve& standardEasing() {
    static const QEasingCurve curve = [] {
        QEasingCurve bezier(QEasingCurve::BezierSpline);
        bezier.addCubicBezierSegment(QPointF(0.2, 0.7), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
        return bezier;
    }();
    return curve;
}

// QEasingCurve's custom type takes a plain function pointer, without parameters,
// and a spline through samples of an overshooting spring corrupts its memory in
// this Qt; so each distinct spring gets one of a few slots, each with its own
// function that reads the slot's spring.
namespace {

constexpr int springSlotCount = 16;
std::array<motion::Spring, springSlotCount> springSlots;
int springSlotsUsed = 0;

template <int Slot>
qreal springSlotValue(qreal progress) {
    const motion::Spring& spring = springSlots[Slot];
    if (progress >= 1.0) return 1.0;
    return motion::springPosition(spring, progress * motion::springSettlingSeconds(spring));
}

template <int... Slots>
constexpr std::array<QEasingCurve::EasingFunction, sizeof...(Slots)> makeSpringSlotFunctions(
    std::integer_sequence<int, Slots...>) {
    return {&springSlotValue<Slots>...};
}
constexpr auto springSlotFunctions = makeSpringSlotFunctions(std::make_integer_sequence<int, springSlotCount>());

}  // namespace

QEasingCurve springEasing(qreal response, qreal dampingFraction) {
    const motion::Spring spring{response, dampingFraction};
    int slot = 0;
    while (slot < springSlotsUsed && (springSlots[slot].response != response ||
                                      springSlots[slot].dampingFraction != dampingFraction)) {
        ++slot;
    }
    if (slot == springSlotsUsed) {
        Q_ASSERT(springSlotsUsed < springSlotCount);
        if (springSlotsUsed == springSlotCount) return standardEasing();
        springSlots[slot] = spring;
        ++springSlotsUsed;
    }
    QEasingCurve curve;
    curve.setCustomType(springSlotFunctions[slot]);
    return curve;
}

int springDurationMs(qreal response, qreal dampingFraction) {
    return int(std::lround(motion::springSettlingSeconds({response, dampingFraction}) * 1000.0));
}

bool motionReduced() {
    if (reducedMotionOverride()) return *reducedMotionOverride();
    static const bool reduced = desktopReducesMotion();
    return reduced;
}

void setMotionReducedForTesting(std::optional<bool> reduced) { reducedMotionOverride() = reduced; }

int motionDuration(int milliseconds) { return motionReduced() ? 0 : milliseconds; }

ShimmerClock& ShimmerClock::instance() {
    static ShimmerClock* clock = new ShimmerClock;  // lives as long as the GUI thread
    return *clock;
}

ShimmerClock::ShimmerClock() {
    timer_.setInterval(intervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ShimmerClock::tick);
}

void ShimmerClock::subscribe(QWidget* widget) {
    if (!widget) return;
    const bool known = std::any_of(subscribers_.begin(), subscribers_.end(),
                                   [widget](const QPointer<QWidget>& entry) { return entry == widget; });
    if (!known) subscribers_.emplace_back(widget);
    if (!timer_.isActive()) timer_.start();
}

void ShimmerClock::unsubscribe(QWidget* widget) {
    std::erase_if(subscribers_, [widget](const QPointer<QWidget>& entry) { return entry.isNull() || entry == widget; });
    if (subscribers_.empty()) timer_.stop();
}

bool ShimmerClock::isSubscribed(const QWidget* widget) const {
    return std::any_of(subscribers_.begin(), subscribers_.end(),
                       [widget](const QPointer<QWidget>& entry) { return entry == widget; });
}

double ShimmerClock::phase() const {
    if (pinnedPhase_) return *pinnedPhase_;
    return motion::shimmerPhase(motion::secondsSinceReferenceDate(std::chrono::system_clock::now()));
}

void ShimmerClock::tick() {
    std::erase_if(subscribers_, [](const QPointer<QWidget>& entry) { return entry.isNull(); });
    if (subscribers_.empty()) {
        timer_.stop();
        return;
    }
    for (const QPointer<QWidget>& widget : subscribers_) widget->update();
}

}  // namespace tarnwick
