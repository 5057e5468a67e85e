#include "ui/overview/AreaChartView.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "ui/overview/HeroPanelPainting.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

AreaChartView::AreaChartView(std::vector<double> values, std::vector<QString> labels, std::optional<double> targetLine,
                             QWidget* parent)
    : QWidget(parent), values_(std::move(values)), labels_(std::move(labels)), targetLine_(targetLine) {
    setObjectName(QStringLiteral("areaChart"));
    setAccessibleName(QStringLiteral("Daily chart: %1 days").arg(values_.size()));
    labels_.resize(values_.size());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

std::pair<double, double> AreaChartView::scale(const std::vector<double>& values) {
    const double minimum = values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
    const double maximum = values.empty() ? 100.0 : *std::max_element(values.begin(), values.end());
    return {std::floor(minimum - 2), std::ceil(maximum + 2)};
}

std::vector<double> AreaChartView::yTicks(double lo, double hi) {
    const double range = hi - lo;
    if (!std::isfinite(range) || range <= 0) return {};
    const double step = range <= 10 ? 2 : range <= 30 ? 5 : range <= 100 ? 20 : 50;
    std::vector<double> ticks;
    for (double tick = std::ceil(lo / step) * step; tick <= hi; tick += step) ticks.push_back(tick == 0 ? 0.0 : tick);
    return ticks;
}

std::vector<int> AreaChartView::labelIndices(int count) {
    std::vector<int> indices;
    if (count < 2) return indices;
    if (count <= 5) {
        for (int i = 0; i < count; ++i) indices.push_back(i);
        return indices;
    }
    const int last = count - 1;
    const int step = last / 4;
    for (int index = 0; index < last; index += step) indices.push_back(index);
    if (last - indices.back() >= last / 8) indices.push_back(last);
    else indices.back() = last;
    return indices;
}

QString AreaChartView::shortLabel(const QString& label, bool isEdge) {
    const QStringList pieces = label.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.size() == 3) {
        bool monthOk = false;
        bool dayOk = false;
        const int month = pieces[1].toInt(&monthOk, 10);
        const int day = pieces[2].toInt(&dayOk, 10);
        if (monthOk && dayOk) {
            if (!isEdge) return QString::number(day);
            static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
            const QString name = month >= 1 && month <= 12 ? QString::fromLatin1(months[month - 1]) : QStringLiteral("?");
            return name + QLatin1Char(' ') + QString::number(day);
        }
    }
    return label.right(2);
}

void AreaChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const double H = height();
    const double plotHeight = H - 14;
    const double plotWidth = W - 28 - 20;
    const auto [lo, hi] = scale(values_);
    const double range = hi - lo;
    if (!std::isfinite(range) || range <= 0) return;  // a non-finite value has no scale
    const auto y = [&](double v) { return plotHeight * (1 - (v - lo) / range); };
    const QFont& font = tokens::mono8Regular();

    for (const double tick : yTicks(lo, hi)) {
        drawHeroCentredText(painter, QPointF(12, y(tick)), heroFormatted("%.0f", tick), font, heroWhite(0.18));
        painter.setPen(heroStrokePen(heroWhite(0.04), 0.5));
        painter.drawLine(QPointF(28, y(tick)), QPointF(W, y(tick)));
    }
    if (targetLine_ && std::isfinite(*targetLine_)) {
        QPen pen = heroStrokePen(tokens::yellow(), 1);
        pen.setDashPattern({4, 3});
        painter.setPen(pen);
        painter.drawLine(QPointF(28, y(*targetLine_)), QPointF(W, y(*targetLine_)));
    }
    const int n = int(values_.size());
    if (n < 2) return;
    const double step = plotWidth / (n - 1);
    const auto point = [&](int i) { return QPointF(28 + step * i, y(values_[i])); };

    QPainterPath area;
    area.moveTo(point(0).x(), plotHeight);
    for (int i = 0; i < n; ++i) area.lineTo(point(i));
    area.lineTo(point(n - 1).x(), plotHeight);
    area.closeSubpath();
    QLinearGradient fill(0, 0, 0, H);
    fill.setColorAt(0, heroWhite(0.08));
    fill.setColorAt(1, heroWhite(0.0));
    painter.fillPath(area, fill);

    QPainterPath line;
    line.moveTo(point(0));
    for (int i = 1; i < n; ++i) line.lineTo(point(i));
    painter.setPen(heroStrokePen(heroWhite(0.45), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);

    painter.setPen(Qt::NoPen);
    painter.setBrush(heroWhite(0.5));
    painter.drawEllipse(point(0), 1.5, 1.5);
    painter.drawEllipse(point(n - 1), 1.5, 1.5);

    const auto indices = labelIndices(n);
    for (const int i : indices) {
        const bool edge = i == indices.front() || i == indices.back();
        drawHeroCentredText(painter, QPointF(28 + step * i, plotHeight + 8), shortLabel(labels_[i], edge), font,
                        heroWhite(0.18));
    }
}

}  // namespace tarnwick
