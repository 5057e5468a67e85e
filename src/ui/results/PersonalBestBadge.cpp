#include "ui/results/PersonalBestBadge.hpp"

#include <QPainter>

#include <cmath>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {

namespace {

constexpr qreal kPbGlowRadius = 8;
constexpr qreal kPbPaddingX = 5;
constexpr qreal kPbPaddingY = 3;
constexpr qreal kPbHiddenScale = 0.8;
constexpr qreal kPbSpringResponse = 0.3;
constexpr qreal kPbSpringDamping = 0.6;

const QString& pbText() {
    static const QString text = QStringLiteral("NEW PB");
    return text;
}

}  // namespace

PersonalBestBadge::PersonalBestBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("personalBestBadge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
    spring_.setStartValue(0.0);
    spring_.setEndValue(1.0);
    spring_.setEasingCurve(springEasing(kPbSpringResponse, kPbSpringDamping));
    spring_.setDuration(springDurationMs(kPbSpringResponse, kPbSpringDamping));
    connect(&spring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        presentation_ = value.toReal();
        update();
    });
}

QSizeF PersonalBestBadge::pillSize() const {
    const QFontMetricsF metrics(tokens::system10Semibold());
    return {std::ceil(metrics.horizontalAdvance(pbText()) + 2 * kPbPaddingX), std::ceil(metrics.height() + 2 * kPbPaddingY)};
}

QSize PersonalBestBadge::sizeHint() const {
    const QSizeF pill = pillSize();
    return {static_cast<int>(pill.width() + 2 * kPbGlowRadius), static_cast<int>(pill.height() + 2 * kPbGlowRadius)};
}

QRectF PersonalBestBadge::pillRect() const { return {QPointF(kPbGlowRadius, kPbGlowRadius), pillSize()}; }

void PersonalBestBadge::placeTopRight(QPointF corner) {
    resize(sizeHint());
    move(static_cast<int>(std::lround(corner.x() - kPbGlowRadius - pillSize().width())),
         static_cast<int>(std::lround(corner.y() - kPbGlowRadius)));
}

void PersonalBestBadge::reveal(bool animated) {
    if (std::exchange(revealed_, true)) return;
    // Named only once it is there: a screen reader finds no badge before.
    setAccessibleName(QStringLiteral("New personal best"));
    show();
    if (!animated || motionReduced()) {
        presentation_ = 1;
        update();
        return;
    }
    spring_.start();
}

void PersonalBestBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp<qreal>(presentation_, 0, 1));
    // Scaled about its centre, from 80 % while hidden to its size in place.
    const qreal scale = kPbHiddenScale + (1 - kPbHiddenScale) * presentation_;
    const QRectF pill = pillRect();
    painter.translate(pill.center());
    painter.scale(scale, scale);
    painter.translate(-pill.center());
    const QPainterPath shape = capsulePath(pill);
    const qreal ratio = devicePixelRatioF();
    if (glow_.isNull() || glow_.devicePixelRatio() != ratio) {
        // The glow colour at 60 %, its opacity multiplied by 0.3.
        glow_ = renderShadow(shape, tokens::withOpacity(tokens::tealLight(), 0.6 * 0.3), kPbGlowRadius, ratio);
    }
    painter.drawImage(shadowOrigin(shape, kPbGlowRadius), glow_);
    painter.fillPath(shape, tokens::withOpacity(tokens::mint(), 0.12));
    painter.setPen(QPen(tokens::withOpacity(tokens::mint(), 0.25), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(capsulePath(pill.adjusted(0.5, 0.5, -0.5, -0.5)));
    painter.setFont(tokens::system10Semibold());
    painter.setPen(tokens::mint());
    painter.drawText(pill, Qt::AlignCenter, pbText());
}

}  // namespace tarnwick
