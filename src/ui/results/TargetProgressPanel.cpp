#include "ui/results/TargetProgressPanel.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/results/ResultsPaint.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {

namespace {

constexpr qreal kTpHeaderHeight = 20;
constexpr qreal kTpLineHeight = 12;
constexpr qreal kTpSpacing = 4;
constexpr qreal kTpBarGap = 2;
constexpr qreal kTpBarHeight = 6;
constexpr qreal kTpBarRadius = 3;



QColor tpDeltaColor(TargetAccuracyMeasures::ProgressDeltaTone tone) {
    switch (tone) {
        case TargetAccuracyMeasures::ProgressDeltaTone::firstDrill:
        case TargetAccuracyMeasures::ProgressDeltaTone::gained: return tokens::teal();
        case TargetAccuracyMeasures::ProgressDeltaTone::unchanged: return tokens::yellow();
        case TargetAccuracyMeasures::ProgressDeltaTone::lost: return tokens::orange();
    }
    return tokens::teal();
}

QColor tpWhite(qreal opacity) {
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor tpFaded(QColor color, qreal opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

void tpBar(QPainter& painter, const QRectF& track, qreal share, const QColor& color) {
    const qreal width = std::max<qreal>(0, track.width() * share);
    if (width <= 0) return;
    painter.fillPath(continuousRoundedRect(QRectF(track.left(), track.top(), width, track.height()), kTpBarRadius), color);
}

}  // namespace

TargetProgressPanel::TargetProgressPanel(TargetAccuracyMeasures::ProgressPanel content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
    setObjectName(QStringLiteral("targetProgressPanel"));
    const qreal height = kTpHeaderHeight + (content_.progressLine ? kTpSpacing + kTpLineHeight : 0) + kTpSpacing + kTpBarGap +
                         kTpBarHeight + kTpSpacing + kTpLineHeight;
    setFixedSize(kWidth, static_cast<int>(std::ceil(height)));
    QStringList spoken{QString::fromStdString(content_.target), QString::fromStdString(content_.deltaText)};
    if (content_.progressLine) spoken << QString::fromStdString(*content_.progressLine);
    spoken << QString::fromStdString(content_.drillLegend);
    if (content_.realLegend) spoken << QString::fromStdString(*content_.realLegend);
    setAccessibleName(spoken.join(QStringLiteral(", ")));
}

void TargetProgressPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = this->width();

    // Header: the target and its change, on one baseline.
    const QFont targetFont = results_paint::mono(16, QFont::Bold);
    const QString target = QString::fromStdString(content_.target);
    const QFontMetricsF targetMetrics(targetFont);
    const qreal baseline = targetMetrics.ascent() + (kTpHeaderHeight - targetMetrics.height()) / 2;
    const bool first = content_.deltaTone == TargetAccuracyMeasures::ProgressDeltaTone::firstDrill;
    const QFont deltaFont = results_paint::mono(first ? 10 : 12, QFont::DemiBold);
    const QString delta = QString::fromStdString(content_.deltaText);
    // The change stays whole; the target is elided to the room it leaves.
    const qreal targetRoom = std::max<qreal>(0, width - 6 - QFontMetricsF(deltaFont).horizontalAdvance(delta));
    painter.setFont(targetFont);
    painter.setPen(tpWhite(0.95));
    const QString shownTarget = targetMetrics.elidedText(target, Qt::ElideRight, targetRoom);
    painter.drawText(QPointF(0, baseline), shownTarget);
    painter.setFont(deltaFont);
    painter.setPen(tpDeltaColor(content_.deltaTone));
    painter.drawText(QPointF(targetMetrics.horizontalAdvance(shownTarget) + 6, baseline), delta);
    qreal y = kTpHeaderHeight;

    if (content_.progressLine) {
        y += kTpSpacing;
        painter.setFont(results_paint::mono(9, QFont::Normal));
        painter.setPen(tpWhite(0.30));
        painter.drawText(QRectF(0, y, width, kTpLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(*content_.progressLine));
        y += kTpLineHeight;
    }

    // The bar: track, real typing behind, the drill in front.
    y += kTpSpacing + kTpBarGap;
    const QRectF track(0, y, width, kTpBarHeight);
    const QColor drillColor = results_paint::toneColor(content_.drillTone);
    tpBar(painter, track, 1, tpWhite(0.06));
    if (content_.realShare) tpBar(painter, track, *content_.realShare, tpWhite(0.15));
    tpBar(painter, track, content_.drillShare, tpFaded(drillColor, 0.75));
    y += kTpBarHeight + kTpSpacing;

    const QFont legendFont = results_paint::mono(9, QFont::Normal);
    painter.setFont(legendFont);
    painter.setPen(tpFaded(drillColor, 0.70));
    painter.drawText(QRectF(0, y, width, kTpLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(content_.drillLegend));
    if (content_.realLegend) {
        painter.setPen(tpWhite(0.35));
        painter.drawText(QRectF(0, y, width, kTpLineHeight), Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromStdString(*content_.realLegend));
    }
}

}  // namespace tarnwick
