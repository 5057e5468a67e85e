#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <functional>

#include "drills/DrillDiagnosis.hpp"
#include "shared/Signal.hpp"
#include "ui/shared/AccessibleElements.hpp"

class QPainter;

namespace tarnwick {

class HoverBrighten;

// The fixed size of every drill screen.
inline constexpr int kDrillScreenWidth = 800;
inline constexpr int kDrillScreenHeight = 500;

// "%02d:%02d" of whole elapsed seconds; minutes are not capped.
QString drillTimerText(int elapsedSeconds);
// Live accuracy colour: teal (mint in a speed phase) from 97, yellow from 90, orange below.
QColor drillAccuracyColor(double accuracy, bool speedPhase = false);

// Why this drill, at the top left of every drill screen: a teal accent bar,
// "Targeting: " with the target and its standing before the drill (its
// everyday accuracy or its mastery, named) coloured by how good it is, and the drill's title under it; when the drill's text does not
// hold the target (`showsTarget` false), the title says so before the first
// key. It keeps its natural height.
class DrillReasoningHeader final : public QWidget, public AccessibleElementSource {
    Q_OBJECT
public:
    explicit DrillReasoningHeader(const DrillDiagnosis& diagnosis, QWidget* parent = nullptr, bool showsTarget = true);

    // Stands at the left of a screen's header row, centred on it vertically,
    // at most as wide as the row (a longer title wraps).
    void placeIn(const QRectF& row);

    // "Targeting: ", the target label and " (84% accuracy)" or " (40% mastery)".
    QString targetingText() const;
    const QString& title() const { return title_; }
    // The standing as the header shows it: " (", its whole number (cut), "% " and
    // the measure's name, ")"; nothing without a measure.
    static QString baselineText(double accuracy, BaselineMeasure measure = BaselineMeasure::accuracy);
    // Teal from 95, yellow from 85, orange below.
    static QColor baselineColor(double accuracy);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    std::vector<Element> accessibleElements() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal firstLineWidth() const;
    qreal firstLineHeight() const;
    QRectF titleRect(qreal width) const;

    QString target_;
    QString title_;
    double baselineAccuracy_;
    BaselineMeasure baselineMeasure_;
};

// The mute flag of the keypress sounds; sound calls go nowhere without a sound engine.
class DrillSound {
public:
    static bool isMuted();
    static void toggleMuted();
    static void beginSession();
    static void endSession();
    static void playKeyDown(const std::string& typed);
};

// The speaker toggle of the drill screens: "speaker.wave.2.fill" or
// "speaker.slash.fill", help text "Mute sound" or "Unmute sound".
class DrillMuteButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit DrillMuteButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(20, 20); }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HoverBrighten* hover_;
};

}  // namespace tarnwick
