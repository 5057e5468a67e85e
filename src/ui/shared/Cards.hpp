#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "ui/shared/Painting.hpp"

#include <optional>
#include <string>

class QBoxLayout;
class QLabel;

namespace tarnwick {

// The glass card that frames most panels: the caller's content padded by 14 on a
// glassFill surface with 12-point continuous corners and a 1-point outline.
// With a tint the surface is glassFill at 0.8 over the tint, outlined in the tint
// at 0.15; without, glassFill outlined in white08.
class GlassCard : public QWidget {
    Q_OBJECT
public:
    explicit GlassCard(std::optional<QColor> tint = std::nullopt, QWidget* parent = nullptr);

    std::optional<QColor> tint() const { return tint_; }
    void setTint(std::optional<QColor> tint);
    // Where the caller puts the card's content (a vertical layout, already padded).
    QBoxLayout* contentLayout() const { return layout_; }

    static constexpr qreal cornerRadius = 12;
    static constexpr int padding = 14;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintTiled(QPainter& painter, int ratio);
    void paintWhole(QPainter& painter, qreal ratio);

    std::optional<QColor> tint_;
    QBoxLayout* layout_;
    // The picture last drawn from (the shared corner tiles, or a whole surface),
    // kept while the pixmap cache may drop it, so a repaint never draws it again.
    QPixmap surface_;
    QString surfaceKey_;  // what it shows: tiles or size, pixel ratio and tint
};

// A card's title row: the title upper-cased in system11Medium (letter spacing
// 0.66) in `color`, and, when a trailing view is given, a spacer and that view at
// the right edge. Without one the row is as wide as its title.
class CardHeader : public QWidget {
    Q_OBJECT
public:
    CardHeader(const QString& title, const QColor& color, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    QString title() const { return title_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QWidget* trailing() const { return trailing_; }

private:
    QString title_;  // as given; shown upper-cased
    QLabel* titleLabel_;
    QWidget* trailing_;
};

// A small coloured status badge: an optional symbol and the text, upper-cased,
// in `color` on `color` at 0.15 inside a 6-point continuous rounded rectangle.
class StatusBadge : public QWidget {
    Q_OBJECT
public:
    StatusBadge(const QString& text, std::optional<QString> icon, const QColor& color, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;  // as given; shown upper-cased
    QString shownText_;
    std::optional<QString> icon_;
    std::string iconName_;
    QColor color_;
    QFont textFont_;  // system10Semibold with 0.22 letter spacing
    PaintCache picture_;
};

// A placeholder row shown while a list loads: the leading and trailing texts
// around a bar that shimmers in step with every other row on screen (one sweep
// every 2.4 s from the shared clock). Muted rows shimmer at half opacity.
class SkeletonRow : public QWidget {
    Q_OBJECT
public:
    SkeletonRow(const QString& leading, const QString& trailing, bool isMuted, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Pins the phase this row paints instead of the clock's (for screenshots).
    void setPhaseForTesting(std::optional<double> phase) { pinnedPhase_ = phase; update(); }
    // Whether the row is on the shared clock: every row on screen is.
    bool shimmers() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QRectF barRect() const;
    void paintStill(QPainter& painter) const;

    QString leading_;
    QString trailing_;
    bool isMuted_;
    std::optional<double> pinnedPhase_;
    QPixmap still_;  // everything but the shimmer bar, drawn once per size and pixel ratio
};

// The frosted surface behind toasts: the caller's content padded 14 × 10 on the
// material, tinted teal at `tintOpacity`, with a white15 border and a soft black35
// shadow (blur 16, 8 down). The widget keeps room around the chip for the shadow
// (shadowMargins); clicks go to the content.
class GlassFloatingChip : public QWidget {
    Q_OBJECT
public:
    explicit GlassFloatingChip(qreal tintOpacity = 0, QWidget* parent = nullptr);

    qreal tintOpacity() const { return tintOpacity_; }
    void setTintOpacity(qreal opacity);
    QBoxLayout* contentLayout() const { return layout_; }
    // The chip's own rectangle inside the widget, without the shadow's room.
    QRectF chipRect() const;
    static QMargins shadowMargins();
    // Paints the chip's surface (material, tint, border; no shadow) into `chip`,
    // for views that draw their own content on it.
    static void paintSurface(QPainter& painter, const QRectF& chip, qreal tintOpacity);

    static constexpr qreal cornerRadius = 12;
    static constexpr qreal shadowBlur = 16;
    static constexpr qreal shadowOffsetY = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal tintOpacity_;
    QBoxLayout* layout_;
    PaintCache surface_;  // shadow, material, tint and border; the blur is the costly part
};

}  // namespace tarnwick
