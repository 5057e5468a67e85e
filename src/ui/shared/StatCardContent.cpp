#include "ui/shared/StatCardContent.hpp"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

constexpr qreal trendSpacing = 4;
constexpr qreal detailPairSpacing = 6;

qreal advance(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }
qreal lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

}  // namespace

TrendComparisonLabel::TrendComparisonLabel(TrendComparison comparison, QWidget* parent)
    : QWidget(parent), comparison_(std::move(comparison)), text_(QString::fromStdString(comparison_.displayText())) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

void TrendComparisonLabel::setComparison(TrendComparison comparison) {
    if (comparison == comparison_) return;
    comparison_ = std::move(comparison);
    const QString text = QString::fromStdString(comparison_.displayText());
    if (text != text_) {
        text_ = text;
        setAccessibleName(text_);
        updateGeometry();
    }
    update();
}

QSize TrendComparisonLabel::sizeHint() const {
    const QFont& font = tokens::system10Medium();
    const qreal side = symbolSide(font);
    return QSize(int(std::ceil(side + trendSpacing + advance(font, text_))),
                 int(std::ceil(std::max(side, lineHeight(font)))));
}

void TrendComparisonLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont& font = tokens::system10Medium();
    const QColor& color = comparison_.isPositive ? tokens::teal() : tokens::orange();
    const qreal side = symbolSide(font);
    const QRectF bounds = rect();
    paintSymbol(painter, QRectF(0, bounds.center().y() - side / 2, side, side),
                comparison_.isPositive ? "arrow.up.right" : "arrow.down.right", color);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(bounds.adjusted(side + trendSpacing, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

StatDetailRow::StatDetailRow(Pair left, Pair right, QWidget* parent)
    : QWidget(parent), left_(std::move(left)), right_(std::move(right)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StatDetailRow::setPairs(Pair left, Pair right) {
    if (left == left_ && right == right_) return;
    left_ = std::move(left);
    right_ = std::move(right);
    updateGeometry();
    update();
}

qreal StatDetailRow::pairWidth(const Pair& pair) const {
    const QFont& font = tokens::system10Medium();
    return advance(font, pair.label) + detailPairSpacing + advance(font, pair.value);
}

StatDetailLayout StatDetailRow::layoutForWidth(int width) const {
    return statDetailLayout(std::ceil(pairWidth(left_)), std::ceil(pairWidth(right_)), width);
}

int StatDetailRow::heightForWidth(int width) const {
    const qreal line = lineHeight(tokens::system10Medium());
    if (layoutForWidth(width) == StatDetailLayout::sideBySide) {
        return int(std::ceil(std::max(line, statDetailDividerHeight)));
    }
    return int(std::ceil(2 * line + statDetailStackSpacing));
}

QSize StatDetailRow::sizeHint() const {
    const int wide = int(std::ceil(pairWidth(left_) + pairWidth(right_) + 2 * statDetailPairSpacing +
                                   statDetailDividerWidth));
    return QSize(wide, heightForWidth(wide));
}

QSize StatDetailRow::minimumSizeHint() const {
    const int narrow = int(std::ceil(std::max(pairWidth(left_), pairWidth(right_))));
    return QSize(narrow, heightForWidth(narrow));
}

void StatDetailRow::paintPair(QPainter& painter, const Pair& pair, QPointF origin, qreal height) const {
    const QFont& font = tokens::system10Medium();
    const qreal labelWidth = advance(font, pair.label);
    painter.setFont(font);
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(origin.x(), origin.y(), labelWidth + 1, height), Qt::AlignLeft | Qt::AlignVCenter,
                     pair.label);
    painter.setPen(pair.accent ? tokens::teal() : tokens::white60());
    const qreal valueX = origin.x() + labelWidth + detailPairSpacing;
    painter.drawText(QRectF(valueX, origin.y(), advance(font, pair.value) + 1, height),
                     Qt::AlignLeft | Qt::AlignVCenter, pair.value);
}

void StatDetailRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal line = lineHeight(tokens::system10Medium());
    if (layoutForWidth(width()) == StatDetailLayout::sideBySide) {
        const qreal rowHeight = height();
        paintPair(painter, left_, QPointF(0, 0), rowHeight);
        const qreal dividerX = std::ceil(pairWidth(left_)) + statDetailPairSpacing;
        painter.fillRect(QRectF(dividerX, (rowHeight - statDetailDividerHeight) / 2, statDetailDividerWidth,
                                statDetailDividerHeight),
                         tokens::white08());
        paintPair(painter, right_, QPointF(dividerX + statDetailDividerWidth + statDetailPairSpacing, 0), rowHeight);
    } else {
        paintPair(painter, left_, QPointF(0, 0), line);
        paintPair(painter, right_, QPointF(0, line + statDetailStackSpacing), line);
    }
}

namespace {

constexpr qreal emptyMetricSpacing = 4;

QString emptyMetricText() { return QCoreApplication::translate("SharedComponents", "--"); }

}  // namespace

EmptyMetricView::EmptyMetricView(const QString& subtitle, QWidget* parent) : QWidget(parent), subtitle_(subtitle) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setAccessibleName(emptyMetricText() + QLatin1Char(' ') + subtitle);
}

QSize EmptyMetricView::sizeHint() const {
    const qreal width = std::max(advance(tokens::system28Bold(), emptyMetricText()),
                                 advance(tokens::system10Medium(), subtitle_));
    const qreal height =
        lineHeight(tokens::system28Bold()) + 2 * emptyMetricSpacing + lineHeight(tokens::system10Medium());
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void EmptyMetricView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(tokens::white40());
    painter.setFont(tokens::system28Bold());
    const qreal big = lineHeight(tokens::system28Bold());
    painter.drawText(QRectF(0, 0, width(), big), Qt::AlignLeft | Qt::AlignVCenter, emptyMetricText());
    painter.setFont(tokens::system10Medium());
    const qreal small = lineHeight(tokens::system10Medium());
    painter.drawText(QRectF(0, height() - small, width(), small), Qt::AlignLeft | Qt::AlignVCenter, subtitle_);
}

}  // namespace tarnwick
