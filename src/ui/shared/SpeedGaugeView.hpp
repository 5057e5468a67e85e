#pragma once

#include <QWidget>

namespace tarnwick {

// A typing speed on a short horizontal scale: a tinted track, a white marker at
// the current speed, tick marks, five scale numbers and the speed above. The
// compact form has no speed label and no ticks, a lower bar and takes the whole
// width; the regular form is at most 200 pt wide, centred. A pure view of its
// four values: no state, no animation of its own.
class SpeedGaugeView : public QWidget {
    Q_OBJECT

public:
    explicit SpeedGaugeView(QWidget* parent = nullptr);

    void setValues(double currentWpm, double minWpm, double maxWpm);
    void setCompact(bool compact);

    double currentWpm() const { return currentWpm_; }
    bool compact() const { return compact_; }

    // The bar region and the marker's rectangle in widget coordinates.
    QRectF barRect() const;
    QRectF markerRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Rows {
        QRectF stack, label, bar, ticks, scale;
    };
    Rows rows() const;
    qreal contentHeight() const;
    void paintBar(QPainter& painter, const QRectF& bar) const;
    void paintTicks(QPainter& painter, const QRectF& ticks) const;
    void paintScale(QPainter& painter, const QRectF& scale) const;

    double currentWpm_ = 0;
    double minWpm_ = 0;
    double maxWpm_ = 100;
    bool compact_ = false;
};

}  // namespace tarnwick
