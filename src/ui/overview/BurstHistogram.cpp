#include "ui/overview/BurstHistogram.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/overview/HeroPanelPainting.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

const std::vector<BurstHistogram::Tier>& BurstHistogram::tiers() {
    static const std::vector<Tier> list{
        {0, 25, tokens::speedTierRed(), "Hunt & Peck"}, {25, 40, tokens::orange(), "Beginner"},
        {40, 60, tokens::yellow(), "Average"},          {60, 80, tokens::speedTierGreen(), "Solid"},
        {80, 100, tokens::teal(), "Fast"},              {100, 150, tokens::tealLight(), "Pro"},
    };
    return list;
}

QString BurstHistogram::tierName(double speed) {
    for (const auto& tier : tiers()) {
        if (tier.low <= speed && speed < tier.high) return QString::fromUtf8(tier.name);
    }
    return QString::fromUtf8(tiers().back().name);
}

double BurstHistogram::angle(double speed, double scaleMax) {
    const double ratio = speed / scaleMax;
    if (!std::isfinite(ratio) || ratio < 0) return ratio > 0 ? 0.0 : M_PI;
    return M_PI * (1 - std::min(ratio, 1.0));
}

BurstHistogram::Geometry BurstHistogram::geometry(QSizeF size) {
    return {QPointF(size.width() / 2, size.height() - 14),
            std::min(size.height() - 14 - 10, size.width() / 2 - 28)};
}

std::pair<double, double> BurstHistogram::bandFractions(const Tier& tier, double scaleMax) {
    const double from = 0.5 + 0.5 * tier.low / scaleMax + 1.0 / 360;
    const double to = std::max(from, 0.5 + 0.5 * tier.high / scaleMax - 1.0 / 360);
    return {from, to};
}

std::optional<QString> BurstHistogram::leadText(const OverviewData& data) {
    const double lead = std::trunc(data.peakWpm - data.wpm);
    if (!std::isfinite(lead) || lead < 1) return std::nullopt;
    return QStringLiteral("+") + QString::number(static_cast<long long>(lead)) + QStringLiteral(" WPM");
}

std::vector<ShareStatItem> BurstHistogram::statItems(const OverviewData& data) {
    return {{QStringLiteral("Total Bursts"), QString::number(data.burstCount)},
            {QStringLiteral("7D Peak"), heroText(data.peakWpmAvg)},
            // The whole words per minute the lead above the gauge reads too.
            {QStringLiteral("vs Avg"), heroFormatted("%+.0f", std::trunc(data.peakWpm - data.wpm) + 0.0)}};  // + 0.0: no "-0"
}

BurstHistogram::BurstHistogram(const OverviewData& data, const HeroBonusData& bonusData, double scaleMax,
                               QWidget* parent)
    : QWidget(parent), data_(data), bonusData_(bonusData), scaleMax_(scaleMax) {
    setObjectName(QStringLiteral("burstHistogram"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QString name = tierName(data.peakWpm);
    if (const auto lead = leadText(data)) name += QStringLiteral(", ") + *lead + QStringLiteral(" vs avg");
    setAccessibleName(name + QStringLiteral(", ") + ShareStatRow::accessibleText(statItems(data)));
}

void BurstHistogram::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const double H = height();
    const QFontMetricsF tierMetrics(tokens::system12Semibold());
    const QFontMetricsF leadMetrics(tokens::system11Medium());
    const auto lead = leadText(data_);
    const double statHeight = ShareStatRow::rowHeight();
    const double tierHeight = tierMetrics.height() + (lead ? 2 + leadMetrics.height() : 0);
    const double gaugeHeight = H - statHeight - tierHeight - 16;

    // Tier lines and figures, below the gauge.
    double y = gaugeHeight + 8;
    drawHeroCentredText(painter, QPointF(W / 2, y + tierMetrics.height() / 2), tierName(data_.peakWpm),
                    tokens::system12Semibold(), heroWhite(0.60));
    y += tierMetrics.height();
    if (lead) {
        y += 2;
        const QString suffix = QStringLiteral(" vs avg");
        const QFontMetricsF suffixMetrics(tokens::system11Regular());
        const double leadWidth = leadMetrics.horizontalAdvance(*lead);
        const double total = leadWidth + suffixMetrics.horizontalAdvance(suffix);
        const double left = W / 2 - total / 2;
        painter.setFont(tokens::system11Medium());
        painter.setPen(heroWhite(0.70));
        painter.drawText(QRectF(left, y, leadWidth + 1, leadMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, *lead);
        painter.setFont(tokens::system11Regular());
        painter.setPen(heroWhite(0.35));
        painter.drawText(QRectF(left + leadWidth, y, total - leadWidth + 1, leadMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, suffix);
        y += leadMetrics.height();
    }
    ShareStatRow::paint(painter, QRectF(0, y + 8, W, statHeight), statItems(data_));

    const Geometry g = geometry(QSizeF(W, gaugeHeight));
    const double R = g.radius;
    if (!(R > 15) || !(scaleMax_ > 0)) return;
    const QPointF C = g.centre;
    const auto at = [&](double r, double theta) { return QPointF(C.x() + r * std::cos(theta), C.y() - r * std::sin(theta)); };
    const QRectF circle(C.x() - R, C.y() - R, 2 * R, 2 * R);

    // Bands: a fraction f of the outline, clockwise from the rightmost point,
    // lies at -360 f degrees.
    for (const auto& tier : tiers()) {
        const auto [from, to] = bandFractions(tier, scaleMax_);
        QPainterPath band;
        band.arcMoveTo(circle, -360.0 * from);
        band.arcTo(circle, -360.0 * from, -360.0 * (to - from));
        painter.setPen(heroStrokePen(tokens::withOpacity(tier.color, 0.9), 30));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(band);
    }

    // Needle.
    const double peakAngle = angle(data_.peakWpm, scaleMax_);
    const double length = R + 15 + 4;
    const QPointF tip = at(length, peakAngle);
    const QPointF base1 = at(7, peakAngle + M_PI / 2);
    const QPointF base2 = at(7, peakAngle - M_PI / 2);
    const QPointF middle = at(0.4 * length, peakAngle);
    const QPointF side(3 * std::cos(peakAngle + M_PI / 2), -3 * std::sin(peakAngle + M_PI / 2));
    QPainterPath needle;
    needle.moveTo(base1);
    needle.quadTo(middle + side, tip);
    needle.quadTo(middle - side, base2);
    needle.arcTo(QRectF(C.x() - 7, C.y() - 7, 14, 14), (peakAngle - M_PI / 2) * 180 / M_PI, -180);
    needle.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(needle, heroWhite(0.75));
    painter.setBrush(heroWhite(0.40));
    painter.drawEllipse(C, 8, 8);
    painter.setBrush(heroWhite(0.60));
    painter.drawEllipse(C, 4, 4);

    // Tick labels at fixed speeds.
    for (const double speed : {25.0, 40.0, 60.0, 80.0, 100.0}) {
        drawHeroCentredText(painter, at(R + 27, angle(speed, scaleMax_)), QString::number(int(speed)),
                        tokens::mono8Medium(), heroWhite(0.20));
    }
    // Average marker.
    const double averageAngle = angle(data_.wpm, scaleMax_);
    painter.setPen(heroStrokePen(heroWhite(0.50), 2));
    painter.drawLine(at(R - 17, averageAngle), at(R + 17, averageAngle));
    drawHeroCentredText(painter, at(R + 27, averageAngle), QStringLiteral("avg ") + heroTruncatedText(data_.wpm),
                    tokens::mono8Medium(), heroWhite(0.35));
    // Peak label.
    drawHeroCentredText(painter, at(R + 37, peakAngle), heroTruncatedText(data_.peakWpm), tokens::mono11Bold(), heroWhite(0.90));
}

}  // namespace tarnwick
