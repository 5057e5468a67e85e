#include "ui/drill/DrillScreenChrome.hpp"

#include <QPainter>
#include <QPainterPath>

#include "sounds/KeypressSoundEngine.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

QString drillTimerText(int elapsedSeconds) {
    const int seconds = std::max(elapsedSeconds, 0);
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QColor drillAccuracyColor(double accuracy, bool speedPhase) {
    if (accuracy >= 97) return speedPhase ? tokens::mint() : tokens::teal();
    if (accuracy >= 90) return tokens::yellow();
    return tokens::orange();
}

QString drillReasoningText(const DrillDiagnosis& diagnosis) {
    return QStringLiteral("Targeting: ") + QString::fromStdString(diagnosis.targetLabel());
}

void paintDrillReasoningHeader(QPainter& painter, const QRectF& rect, const DrillDiagnosis& diagnosis) {
    painter.save();
    painter.setFont(tokens::system12Medium());
    painter.setPen(tokens::white60());
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, drillReasoningText(diagnosis));
    painter.restore();
}

namespace {
bool mutedWithoutEngine = false;
}

bool DrillSound::isMuted() {
    return KeypressSoundEngine::hasShared() ? KeypressSoundEngine::shared().isMuted() : mutedWithoutEngine;
}

void DrillSound::toggleMuted() {
    if (KeypressSoundEngine::hasShared()) {
        auto& engine = KeypressSoundEngine::shared();
        engine.setMuted(!engine.isMuted());
    } else {
        mutedWithoutEngine = !mutedWithoutEngine;
    }
}

void DrillSound::beginSession() {
    if (KeypressSoundEngine::hasShared()) KeypressSoundEngine::shared().beginLowLatencySession();
}

void DrillSound::endSession() {
    if (KeypressSoundEngine::hasShared()) KeypressSoundEngine::shared().endLowLatencySession();
}

void DrillSound::playKeyDown(const std::string& typed) {
    if (KeypressSoundEngine::hasShared()) KeypressSoundEngine::shared().playKeyDown(typed);
}

DrillMuteButton::DrillMuteButton(QWidget* parent) : QAbstractButton(parent), hover_(new HoverBrighten(this)) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        DrillSound::toggleMuted();
        refresh();
    });
    refresh();
}

void DrillMuteButton::refresh() {
    const bool muted = DrillSound::isMuted();
    const QString help = muted ? QStringLiteral("Unmute sound") : QStringLiteral("Mute sound");
    setToolTip(help);
    setAccessibleName(help);
    update();
}

void DrillMuteButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = 14;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    paintSymbol(painter, box, DrillSound::isMuted() ? "speaker.slash.fill" : "speaker.wave.2.fill", tokens::white40());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 4, 4);
    hover_->paint(painter, shape);
}

}  // namespace tarnwick
