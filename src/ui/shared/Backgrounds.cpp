#include "ui/shared/Backgrounds.hpp"

#include <QPainter>
#include <QRadialGradient>

#include <functional>

#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {
namespace {

QColor moodColour(ResultsMood mood) {
    const MoodGlowColour glow = moodGlowColour(mood);
    if (glow.usesGlowToken) return tokens::withOpacity(tokens::backgroundGlow(), glow.opacity);
    return QColor::fromRgbF(float(glow.red), float(glow.green), float(glow.blue), float(glow.opacity));
}

// The glows are smooth, so they are drawn at half a pixel per point and scaled
// up without filtering (8-bit colour already bands them far wider than a
// block): a radial fill of a large window at full resolution takes longer
// than a frame. Widgets keep the result at their size and pixel ratio, so a
// repaint is a plain copy.
constexpr qreal kGlowPixelsPerPoint = 0.5;

using GlowPainter = std::function<void(QPainter&, const QRectF&)>;

QImage lowResolutionGlow(const QSizeF& size, const GlowPainter& paintGlow) {
    const QSize pixels = (size * kGlowPixelsPerPoint).toSize().expandedTo({1, 1});
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.scale(qreal(pixels.width()) / size.width(), qreal(pixels.height()) / size.height());
    paintGlow(painter, QRectF(QPointF(0, 0), size));
    return image;
}

void paintGlowInto(QPainter& painter, const QRectF& rect, const GlowPainter& paintGlow) {
    painter.drawImage(rect, lowResolutionGlow(rect.size(), paintGlow));
}

// The glow at `size` points and `dpr`, reusing `cache` when it still fits.
const QImage& cachedGlow(QImage& cache, const QSize& size, qreal dpr, const GlowPainter& paintGlow) {
    const QSize pixels = (QSizeF(size) * dpr).toSize().expandedTo({1, 1});
    if (cache.size() != pixels || cache.devicePixelRatio() != dpr) {
        cache = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        cache.setDevicePixelRatio(dpr);
        QPainter painter(&cache);
        paintGlowInto(painter, QRectF(QPointF(0, 0), QSizeF(size)), paintGlow);
    }
    return cache;
}

void paintDashboardGlow(QPainter& painter, const QRectF& rect) {
    painter.fillRect(rect, tokens::backgroundBase());
    QRadialGradient glow(QPointF(rect.center().x(), rect.top()), dashboardGlowRadius(rect.width(), rect.height()));
    glow.setColorAt(0, tokens::backgroundMid());
    glow.setColorAt(0.4, tokens::backgroundDeep());
    glow.setColorAt(1.0, tokens::backgroundBase());
    painter.fillRect(rect, glow);
}

void paintTrainingGlow(QPainter& painter, const QRectF& rect, ResultsMood mood) {
    painter.fillRect(rect, tokens::backgroundBase());
    const QPointF centre(rect.left() + rect.width() * kTrainingGlowCentreX,
                         rect.top() + rect.height() * kTrainingGlowCentreY);
    QRadialGradient glow(centre, kTrainingGlowRadius);
    glow.setColorAt(0, moodColour(mood));
    glow.setColorAt(0.45, tokens::backgroundDeep());
    glow.setColorAt(1.0, tokens::backgroundBase());
    painter.fillRect(rect, glow);
}

}  // namespace

DashboardBackground::DashboardBackground(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DashboardBackground::paint(QPainter& painter, const QRectF& rect) {
    paintGlowInto(painter, rect, paintDashboardGlow);
}

void DashboardBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), cachedGlow(cache_, size(), painter.device()->devicePixelRatioF(),
                                                paintDashboardGlow));
}

TrainingBackground::TrainingBackground(ResultsMood mood, QWidget* parent) : QWidget(parent), mood_(mood) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TrainingBackground::setMood(ResultsMood mood) {
    mood_ = mood;
    cache_ = QImage();
    update();
}

void TrainingBackground::paint(QPainter& painter, const QRectF& rect, ResultsMood mood) {
    paintGlowInto(painter, rect, [mood](QPainter& p, const QRectF& r) { paintTrainingGlow(p, r, mood); });
}

void TrainingBackground::paintAsWindow(QPainter& painter, const QWidget& view, ResultsMood mood) {
    const QWidget* window = view.window();
    paint(painter, QRectF(view.mapFrom(window, QPoint(0, 0)), QSizeF(window->size())), mood);
}

void TrainingBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ResultsMood mood = mood_;
    painter.drawImage(QPointF(0, 0), cachedGlow(cache_, size(), painter.device()->devicePixelRatioF(),
                                                [mood](QPainter& p, const QRectF& r) { paintTrainingGlow(p, r, mood); }));
}

}  // namespace tarnwick
