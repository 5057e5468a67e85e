#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <functional>

#include "drills/DrillDiagnosis.hpp"
#include "shared/Signal.hpp"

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
// The reasoning header's text: "Targeting: " and the target.
QString drillReasoningText(const DrillDiagnosis& diagnosis);
// Paints the reasoning header at the top left of a drill screen's header row.
void paintDrillReasoningHeader(QPainter& painter, const QRectF& rect, const DrillDiagnosis& diagnosis);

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
