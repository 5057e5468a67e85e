#pragma once

#include <QString>
#include <QWidget>

#include <utility>

namespace tarnwick {

// The share of clean and lost typing time: a thin bar in teal and orange with
// "3m 20s clean" and the lost percentage under it.
class TimeLostSplitBar final : public QWidget {
    Q_OBJECT
public:
    TimeLostSplitBar(double cleanMs, double lostMs, double lostPct, QWidget* parent = nullptr);
    // Shows other figures; repaints only when they differ.
    void setFigures(double cleanMs, double lostMs, double lostPct);

    // The clean and lost segments' widths in a bar `width` wide; any loss
    // keeps at least 2.
    static std::pair<double, double> segmentWidths(double cleanMs, double lostMs, double width);
    QString cleanText() const;
    QString lostText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double cleanMs_;
    double lostMs_;
    double lostPct_;
};

}  // namespace tarnwick
