#include "ui/training/TrainingFocusViews.hpp"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

QFont fontShrunkToFit(QFont font, const QString& text, qreal width, qreal minimumScale) {
    const qreal size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    for (qreal scale = 1.0; scale >= minimumScale - 1e-9; scale -= 0.02) {
        font.setPixelSize(std::max(1, int(size * scale)));
        if (QFontMetricsF(font).horizontalAdvance(text) <= width) break;
    }
    return font;
}

namespace {

constexpr qreal kRowRadius = 8;
const QColor kTargetAccent(56, 178, 172);
const QColor kWatchlistAccent(236, 201, 75);
const QColor kClearedForeground(79, 209, 197);

// The 5-point dot of a kind chip.
class ChipDot final : public QWidget {
public:
    explicit ChipDot(QWidget* parent) : QWidget(parent) {
        setFixedSize(5, 5);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor color_;
};

}  // namespace

TrainingFocusKindChip::TrainingFocusKindChip(const QString& title, const QColor& color, QWidget* parent)
    : TWTintedPill(color, TWPillShape::capsule, TWPillStrength::subtle, true, parent), label_(new QLabel(this)),
      dot_(new ChipDot(this)) {
    contentLayout()->setContentsMargins(9, 3, 9, 3);
    contentLayout()->setSpacing(6);
    contentLayout()->addWidget(dot_, 0, Qt::AlignVCenter);
    contentLayout()->addWidget(label_, 0, Qt::AlignVCenter);
    label_->setFont(tokens::system9Medium());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setChip(title, color);
}

void TrainingFocusKindChip::setChip(const QString& title, const QColor& color) {
    title_ = title;
    setTint(color);
    static_cast<ChipDot*>(dot_)->setColor(color);
    label_->setText(title.toUpper());
    label_->setAccessibleName(title);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, color);
    label_->setPalette(palette);
    adjustSize();
}

TrainingFocusRailSection::TrainingFocusRailSection(const QString& title, bool isFirst, QWidget* parent)
    : QLabel(title, parent), isFirst_(isFirst) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TrainingFocusRailSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(tokens::system9Medium());
    painter.setPen(tokens::white25());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignBottom, text().toUpper());
    if (!isFirst_) {
        QPen dashed(tokens::white06(), 1);
        dashed.setDashPattern({4, 4});
        painter.setPen(dashed);
        painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    }
}

TrainingFocusRailRow::TrainingFocusRailRow(Content content, const TrainingFocusLayoutMetrics& metrics,
                                           std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), hover_(new HoverBrighten(this)) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    setContent(std::move(content), metrics);
}

QString TrainingFocusRailRow::accessibleNameOf(const Content& content) {
    switch (content.kind) {
        case Kind::target:
            return QStringLiteral("Focus target %1, %2, %3").arg(content.leading, content.glyph, content.trailing);
        case Kind::watchlist: return QStringLiteral("Watchlist %1, %2").arg(content.glyph, content.trailing);
        case Kind::cleared: return QStringLiteral("Back to cleared focus overview");
    }
    return {};
}

void TrainingFocusRailRow::setContent(Content content, const TrainingFocusLayoutMetrics& metrics) {
    if (content == content_ && metrics == metrics_ && !accessibleName().isEmpty()) return;
    content_ = std::move(content);
    metrics_ = metrics;
    setText(content_.glyph);
    setAccessibleName(accessibleNameOf(content_));
    setAccessibleDescription(content_.isActive ? QStringLiteral("Shown in the card") : QString());
    update();
}

void TrainingFocusRailRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const QRectF inner = r.adjusted(metrics_.railHorizontalPadding, 0, -metrics_.railHorizontalPadding, 0);
    const QPainterPath shape = continuousRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kRowRadius);
    if (content_.kind == Kind::cleared) {
        painter.fillPath(shape, tokens::withOpacity(kTargetAccent, 0.06));
        painter.setPen(QPen(tokens::withOpacity(kTargetAccent, 0.2), 1));
        painter.drawPath(shape);
        const QFont check = tokens::system11Semibold();
        const qreal side = symbolSide(check);
        paintSymbol(painter, QRectF(inner.left(), r.center().y() - side / 2, side, side), "checkmark",
                    kClearedForeground);
        painter.setFont(tokens::mono10Medium());
        painter.setPen(kClearedForeground);
        painter.drawText(QRectF(inner.left() + side + 8, r.top(), inner.width() - side - 8, r.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, content_.glyph);
        hover_->paint(painter, shape);
        return;
    }
    const QColor accent = content_.kind == Kind::target ? kTargetAccent : kWatchlistAccent;
    painter.fillPath(shape, content_.isActive ? tokens::withOpacity(accent, 0.12) : tokens::white02());
    painter.setPen(QPen(content_.isActive ? tokens::withOpacity(accent, 0.35) : tokens::white08(), 1));
    painter.drawPath(shape);
    const QColor side = content_.isActive ? accent : tokens::white40();
    const QRectF leadingRect(inner.left(), r.top(), metrics_.railLeadingWidth, r.height());
    painter.setFont(tokens::mono10Medium());
    painter.setPen(side);
    painter.drawText(leadingRect, Qt::AlignCenter, content_.leading);
    const QFont trailingFont =
        fontShrunkToFit(tokens::mono10Medium(), content_.trailing, std::max<qreal>(40, inner.width() * 0.4), 0.8);
    const qreal trailingWidth = QFontMetricsF(trailingFont).horizontalAdvance(content_.trailing);
    painter.setFont(trailingFont);
    painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, content_.trailing);
    const qreal glyphLeft = leadingRect.right() + 10;
    const qreal glyphWidth = std::max<qreal>(0, inner.right() - trailingWidth - 6 - glyphLeft);
    painter.setFont(tokens::mono12Medium());
    painter.setPen(tokens::white95());
    painter.drawText(QRectF(glyphLeft, r.top(), glyphWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(content_.glyph, Qt::ElideMiddle, int(glyphWidth)));
    hover_->paint(painter, shape);
}

TrainingFocusRailOverflowRow::TrainingFocusRailOverflowRow(int hiddenCount, const TrainingFocusLayoutMetrics& metrics,
                                                           QWidget* parent)
    : QLabel(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setRow(hiddenCount, metrics);
}

void TrainingFocusRailOverflowRow::setRow(int hiddenCount, const TrainingFocusLayoutMetrics& metrics) {
    metrics_ = metrics;
    setText(QStringLiteral("%1 more to watch").arg(hiddenCount));
    update();
}

void TrainingFocusRailOverflowRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const QPainterPath shape = continuousRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kRowRadius);
    painter.save();
    painter.setOpacity(0.72);
    painter.fillPath(shape, tokens::white02());
    painter.restore();
    QPen dashed(tokens::white08(), 1);
    dashed.setDashPattern({4, 4});
    painter.setPen(dashed);
    painter.drawPath(shape);
    const qreal left = metrics_.railHorizontalPadding;
    const QRectF leadingRect(left, 0, metrics_.railLeadingWidth, r.height());
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white25());
    painter.drawText(leadingRect, Qt::AlignCenter, QStringLiteral("+"));
    painter.setFont(tokens::mono12Medium());
    painter.setPen(tokens::white40());
    const QRectF textRect(leadingRect.right() + 10, 0, std::max<qreal>(0, r.width() - leadingRect.right() - 10 - left),
                          r.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width())));
}

TrainingMistypeOverflowButton::TrainingMistypeOverflowButton(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), hover_(new HoverBrighten(this)) {
    setObjectName(QStringLiteral("trainingMistypeOverflow"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleDescription(QString::fromUtf8(kTooltip));
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void TrainingMistypeOverflowButton::setHiddenCount(int count) {
    if (count == hiddenCount_ && !accessibleName().isEmpty()) return;
    hiddenCount_ = count;
    setText(QStringLiteral("+%1 more").arg(count));
    setAccessibleName(QStringLiteral("Show %1 more recent mistypes").arg(count));
    update();
}

void TrainingMistypeOverflowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7);
    painter.fillPath(path, tokens::white06());
    painter.setPen(QPen(tokens::white08(), 1));
    painter.drawPath(path);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(rect().adjusted(7, 0, -7, 0), Qt::AlignCenter, text());
    hover_->paint(painter, path);
}

TrainingPlainButton::TrainingPlainButton(const QString& title, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), hover_(new HoverBrighten(this)) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setText(title);
    setAccessibleName(title);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

QSize TrainingPlainButton::sizeHint() const {
    const QFontMetricsF metrics(tokens::system12Semibold());
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 24)), int(std::ceil(metrics.height() + 16)));
}

void TrainingPlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.45);
    const QPainterPath path = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
    painter.fillPath(path, tokens::white02());
    painter.setPen(QPen(tokens::white08(), 1));
    painter.drawPath(path);
    painter.setFont(tokens::system12Semibold());
    painter.setPen(tokens::white60());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (isEnabled()) hover_->paint(painter, path);
}

}  // namespace tarnwick
