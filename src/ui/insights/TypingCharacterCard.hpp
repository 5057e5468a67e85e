#pragma once

#include <QPointF>
#include <QWidget>

#include <optional>

#include "diagnosis/RadarAxisReadings.hpp"
#include "stages/Classification.hpp"
#include "stages/RadarMetrics.hpp"
#include "ui/shared/Cards.hpp"

class QHBoxLayout;
class QPainterPath;
class QLabel;
class QVariantAnimation;

namespace tarnwick {

class TypingCharacterCard;

// The stage badge: "Measuring", "Provisional" with a pulsing dot, or the
// confirmed "Stage N" with a checkmark.
class StageBadge final : public QWidget {
    Q_OBJECT
public:
    explicit StageBadge(QWidget* parent = nullptr);
    void setClassification(const std::optional<Classification>& classification);
    QString text() const { return text_; }
    void setDotOpacity(qreal opacity);
    void setScale(qreal scale);
    qreal scale() const { return scale_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    std::optional<QColor> dot_;
    bool checkmark_ = false;
    QColor textColor_, fill_, stroke_;
    qreal dotOpacity_ = 1;
    qreal scale_ = 1;
};

// The six-axis radar: rings, spokes, the data polygon with its value dots,
// dashed spokes for calibrating axes and the axis labels; the pointer near a
// corner opens that axis's tooltip in the hover panel.
class TypingCharacterRadar final : public QWidget {
    Q_OBJECT
public:
    explicit TypingCharacterRadar(TypingCharacterCard& card, QWidget* parent = nullptr);
    QPointF centre() const;
    double radius() const;
    // The axis within 20 points of `point`, the earlier axis on a tie.
    std::optional<RadarAxisID> nearestAxis(QPointF point) const;
    std::optional<RadarAxisID> hoveredAxis() const { return hoveredAxis_; }
    void setGlow(qreal glow);
    // The card's classification or metrics changed: the cached layers are stale.
    void inputsChanged();
    // How many times its cached layers have been painted (tests).
    int layerPaintCount() const { return layerPaintCount_; }
    // The pointer at `point` (its own coordinates), as a move would report it.
    void pointerAt(QPointF point);
    void pointerLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPainterPath dataPath() const;
    // The whole radar with the celebration's glow at `glow` (0 to 1).
    void paintRadar(QPainter& painter, qreal glow) const;
    void paintUnderGlow(QPainter& painter) const;
    void paintOverGlow(QPainter& painter) const;

    TypingCharacterCard& card_;
    std::optional<RadarAxisID> hoveredAxis_;
    qreal glow_ = 0;
    quint64 inputsGeneration_ = 0;  // the cache key of the card's inputs
    PaintCache restLayer_;          // the whole radar, no glow
    PaintCache glowLayer_;          // the whole radar at full glow
    int layerPaintCount_ = 0;
};

// One axis's tooltip: score pill, metric and value, hint and a score bar.
class AxisTooltipContent final : public QWidget {
    Q_OBJECT
public:
    AxisTooltipContent(RadarAxisID axis, RadarReading reading, QWidget* parent = nullptr);
    static constexpr int kWidth = 200;
};

// "YOUR TYPING CHARACTER": the stage badge, the radar and a footer with the
// next stage and the stage window's figures. Its accessible name is the
// spoken summary of the six axes.
class TypingCharacterCard final : public GlassCard {
    Q_OBJECT
public:
    TypingCharacterCard(std::optional<Classification> classification, std::optional<RadarMetrics> radarMetrics,
                        QWidget* parent = nullptr);

    // New inputs: redrawn at once; a change to a confirmed state celebrates.
    void setInputs(std::optional<Classification> classification, std::optional<RadarMetrics> radarMetrics);
    const std::optional<Classification>& classification() const { return classification_; }
    const std::optional<RadarMetrics>& radarMetrics() const { return radarMetrics_; }
    RadarReading reading(RadarAxisID axis) const { return radarReading(axis, classification_, radarMetrics_); }

    StageBadge* badge() const { return badge_; }
    TypingCharacterRadar* radar() const { return radar_; }
    QWidget* footer() const { return footer_; }
    // The footer's texts in order (tests).
    QStringList footerTexts() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildFooter();
    void celebrate();

    std::optional<Classification> classification_;
    std::optional<RadarMetrics> radarMetrics_;
    StageBadge* badge_;
    TypingCharacterRadar* radar_;
    QWidget* footer_;
    QHBoxLayout* footerRow_;
    QVariantAnimation* pulse_;
    bool seenState_ = false;  // the first inputs never celebrate
};

}  // namespace tarnwick
