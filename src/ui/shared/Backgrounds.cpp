#include "ui/shared/Backgrounds.hpp"

#include <QPainter>
#include <QRadialGradient>

#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {
namespace {

QColor moodColour(ResultsMood mood) {
    const MoodGlowColour glow = moodGlowColour(mood);
    if (glow.usesGlowToken) return tokens::withOpacity(tokens::backgroundGlow(), glow.opacity);
    return QColor::fromRgbF(float(glow.red), float(glow.green), float(glow.blue), float(glow.opacity));
}

}  // namespace

DashboardBackground::DashboardBackground(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DashboardBackground::paint(QPainter& painter, const QRectF& rect) {
    painter.fillRect(rect, tokens::backgroundBase());
    QRadialGradient glow(QPointF(rect.center().x(), rect.top()), dashboardGlowRadius(rect.width(), rect.height()));
    glow.setColorAt(0, tokens::backgroundMid());
    glow.setColorAt(0.4, tokens::backgroundDeep());
    glow.setColorAt(1.0, tokens::backgroundBase());
    painter.fillRect(rect, glow);
}

void DashboardBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect());
}

TrainingBackground::TrainingBackground(ResultsMood mood, QWidget* parent) : QWidget(parent), mood_(mood) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TrainingBackground::setMood(ResultsMood mood) {
    mood_ = mood;
    update();
}

void TrainingBackground::paint(QPainter& painter, const QRectF& rect, ResultsMood mood) {
    painter.fillRect(rect, tokens::backgroundBase());
    const QPointF centre(rect.left() + rect.width() * kTrainingGlowCentreX,
                         rect.top() + rect.height() * kTrainingGlowCentreY);
    QRadialGradient glow(centre, kTrainingGlowRadius);
    glow.setColorAt(0, moodColour(mood));
    glow.setColorAt(0.45, tokens::backgroundDeep());
    glow.setColorAt(1.0, tokens::backgroundBase());
    painter.fillRect(rect, glow);
}

void TrainingBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), mood_);
}

}  // namespace tarnwick
