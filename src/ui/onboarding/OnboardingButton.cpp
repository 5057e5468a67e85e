#include "ui/onboarding/OnboardingButton.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/onboarding/OnboardingModel.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

constexpr qreal kShadowRoom = 24;  // around the pill for its glow


}  // namespace

OnboardingButton::OnboardingButton(QString title, std::string icon, Look look, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), icon_(std::move(icon)), look_(look) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title_);
    resize(sizeHint());
}

void OnboardingButton::setTitle(QString title, std::string icon) {
    title_ = std::move(title);
    icon_ = std::move(icon);
    setAccessibleName(title_);
    resize(sizeHint());
    placeCentredAt(centre_);
    update();
}

QSize OnboardingButton::sizeHint() const {
    const QFontMetricsF title(tokens::system12Semibold());
    const qreal iconWidth = icon_.empty() ? 0 : 11 + 8;
    const qreal badge = 10 + 12;
    const qreal width = 20 + iconWidth + title.horizontalAdvance(title_) + 8 + badge + 8;
    const qreal height = 8 + std::max<qreal>(title.height(), 16) + 8;
    return QSize(qCeil(width + 2 * kShadowRoom), qCeil(height + 2 * kShadowRoom));
}

void OnboardingButton::placeCentredAt(QPointF centre) {
    centre_ = centre;
    const QSize size = sizeHint();
    move(qRound(centre.x() - size.width() / 2.0), qRound(centre.y() - size.height() / 2.0 + (1 - reveal_) * 10));
}

void OnboardingButton::setReveal(double reveal) {
    reveal_ = std::clamp(reveal, 0.0, 1.0);
    setAttribute(Qt::WA_TransparentForMouseEvents, reveal_ <= 0);
    placeCentredAt(centre_);
    update();
}

void OnboardingButton::paintEvent(QPaintEvent*) {
    if (reveal_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(reveal_);
    const QRectF pill = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
    if (pressed_) {
        painter.translate(pill.center());
        painter.scale(0.97, 0.97);
        painter.translate(-pill.center());
    }
    QPainterPath shape;
    shape.addRoundedRect(pill, 6, 6);
    if (look_.shadow) {
        // A soft accent glow below the pill.
        for (int ring = 6; ring >= 1; --ring) {
            QPainterPath halo;
            const qreal grow = ring * 3;
            halo.addRoundedRect(pill.adjusted(-grow, -grow + 2, grow, grow + 2), 6 + grow, 6 + grow);
            painter.fillPath(halo, onboarding::accentAt(0.25 / 10));
        }
    }
    QLinearGradient fill(pill.topLeft(), pill.bottomRight());
    fill.setColorAt(0, onboarding::accentAt(look_.fillTop));
    fill.setColorAt(1, onboarding::accentAt(look_.fillBottom));
    painter.fillPath(shape, fill);
    painter.setPen(QPen(onboarding::accentAt(0.30), 1));
    painter.drawPath(shape);

    qreal x = pill.left() + 20;
    const QFont font = tokens::system12Semibold();
    const QFontMetricsF metrics(font);
    if (!icon_.empty()) {
        paintSymbol(painter, QRectF(x, pill.center().y() - 5.5, 11, 11), icon_, onboarding::kAccent);
        x += 11 + 8;
    }
    painter.setFont(font);
    painter.setPen(pressed_ ? onboarding::kAccent.darker(115) : onboarding::kAccent);
    const qreal titleWidth = metrics.horizontalAdvance(title_);
    painter.drawText(QRectF(x, pill.top(), titleWidth + 1, pill.height()), Qt::AlignVCenter | Qt::AlignLeft, title_);
    x += titleWidth + 8;
    const QRectF badge(x, pill.center().y() - 8, 22, 16);
    QPainterPath badgeShape;
    badgeShape.addRoundedRect(badge, 4, 4);
    painter.fillPath(badgeShape, onboarding::accentAt(0.10));
    painter.setPen(QPen(onboarding::accentAt(0.20), 0.5));
    painter.drawPath(badgeShape);
    paintSymbol(painter, badge.adjusted(6, 3, -6, -3), "return", onboarding::accentAt(look_.badgeSymbol));
}

void OnboardingButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    update();
}

void OnboardingButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!std::exchange(pressed_, false)) return;
    update();
    if (rect().contains(event->position().toPoint()) && onClick_) onClick_();
}

}  // namespace tarnwick
