#pragma once

#include <QString>
#include <QWidget>

#include "trends/TrendComparison.hpp"
#include "view_components/StatCardLayout.hpp"

namespace tarnwick {

// A metric's change against the previous period: an up-right arrow and the text
// in teal when positive, a down-right arrow in orange otherwise.
class TrendComparisonLabel : public QWidget {
    Q_OBJECT
public:
    explicit TrendComparisonLabel(TrendComparison comparison, QWidget* parent = nullptr);

    const TrendComparison& comparison() const { return comparison_; }
    // Shows `comparison` instead; repaints only when it differs.
    void setComparison(TrendComparison comparison);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TrendComparison comparison_;
    QString text_;
};

// Two label-value pairs of secondary figures: side by side with a divider when the
// card is wide enough, else stacked on two lines; a pair is never cut short.
class StatDetailRow : public QWidget {
    Q_OBJECT
public:
    struct Pair {
        QString label;
        QString value;
        bool accent = false;  // the value in teal instead of white60
        bool operator==(const Pair&) const = default;
    };

    StatDetailRow(Pair left, Pair right, QWidget* parent = nullptr);

    // Shows other pairs; lays out and repaints only when they differ.
    void setPairs(Pair left, Pair right);
    StatDetailLayout layoutForWidth(int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal pairWidth(const Pair& pair) const;
    void paintPair(QPainter& painter, const Pair& pair, QPointF origin, qreal height) const;

    Pair left_;
    Pair right_;
};

// The placeholder of a metric without data: "--" large, then the subtitle at the bottom.
class EmptyMetricView : public QWidget {
    Q_OBJECT
public:
    explicit EmptyMetricView(const QString& subtitle, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString subtitle_;
};

}  // namespace tarnwick
