#include "ui/shared/SparkLine.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"
#include "view_components/SparkLineGeometry.hpp"

namespace tarnwick {
namespace {

constexpr qreal kSparkLineWidth = 1.5;
constexpr qreal kSparkMeanLineWidth = 0.5;
constexpr qreal kSparkMiterLimit = 10;
// The mean label's box: wide enough for "avg 100.0%" in the 7 pt font.
constexpr qreal kMeanLabelBoxWidth = 56;

QPointF pointOf(const SparkLinePoint& point) { return {point.x, point.y}; }

}  // namespace

SparkLine::SparkLine(std::vector<double> data, QColor color, QWidget* parent)
    : QWidget(parent), data_(std::move(data)), color_(std::move(color)) {}

void SparkLine::setData(std::vector<double> data) {
    if (data == data_) return;
    data_ = std::move(data);
    picture_ = QPixmap();
    update();
}

void SparkLine::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    picture_ = QPixmap();
    update();
}

void SparkLine::setMean(std::optional<double> mean) {
    if (mean == mean_) return;
    mean_ = mean;
    picture_ = QPixmap();
    update();
}

void SparkLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal ratio = paintedPixelRatio(painter, devicePixelRatioF());
    if (picture_.isNull() || picture_.deviceIndependentSize() != QSizeF(size()) || picture_.devicePixelRatio() != ratio) {
        picture_ = QPixmap(size() * ratio);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter chart(&picture_);
        paintChart(chart);
    }
    drawPixmapInBands(painter, picture_);
}

void SparkLine::paintChart(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = this->width(), height = this->height();
    const auto geometry = SparkLineGeometry::make(data_, width, height, mean_);
    if (geometry.isEmpty) {
        painter.setFont(tokens::system10Medium());
        painter.setPen(tokens::white40());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(kSparkLineEmptyText));
        return;
    }

    QPainterPath line;
    line.moveTo(pointOf(geometry.points.front()));
    for (std::size_t i = 1; i < geometry.points.size(); ++i) line.lineTo(pointOf(geometry.points[i]));

    QPainterPath area;
    area.moveTo(0, height);
    for (const auto& point : geometry.points) area.lineTo(pointOf(point));
    area.lineTo(width, height);
    area.closeSubpath();
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, tokens::withOpacity(color_, 0.2));
    fill.setColorAt(1, tokens::withOpacity(color_, 0.02));
    painter.fillPath(area, fill);

    QPen linePen(tokens::withOpacity(color_, 0.8), kSparkLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    linePen.setMiterLimit(kSparkMiterLimit);
    painter.strokePath(line, linePen);

    QPen meanPen(tokens::white20(), kSparkMeanLineWidth);
    // Dash lengths are in units of the pen width: 4 pt drawn, 3 pt blank.
    meanPen.setDashPattern({4 / kSparkMeanLineWidth, 3 / kSparkMeanLineWidth});
    meanPen.setCapStyle(Qt::FlatCap);
    painter.setPen(meanPen);
    painter.drawLine(QPointF(0, geometry.meanY), QPointF(width, geometry.meanY));

    painter.setFont(tokens::mono8Medium());
    painter.setPen(tokens::white40());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(geometry.topLabel));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignBottom, QString::fromStdString(geometry.bottomLabel));

    painter.setFont(tokens::mono7Medium());
    painter.setPen(tokens::white35());
    const qreal labelHeight = QFontMetricsF(tokens::mono7Medium()).height();
    const QRectF labelBox(geometry.meanLabelCentre.x - kMeanLabelBoxWidth / 2,
                          geometry.meanLabelCentre.y - labelHeight / 2, kMeanLabelBoxWidth, labelHeight);
    painter.drawText(labelBox, Qt::AlignCenter, QString::fromStdString(geometry.meanLabel));
}

}  // namespace tarnwick
