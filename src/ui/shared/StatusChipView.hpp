#pragma once

#include <QRectF>
#include <QWidget>

#include <vector>

#include "view_components/StatusChip.hpp"
#include "view_components/StatusChipLook.hpp"

class QFontMetricsF;

namespace tarnwick {

class AccessibleButtonRegion;

// One status chip in the title bar, drawn by its weight: a quiet badge
// (normal), a capsule or icon-only button (action), or a framed notice with
// an action and a dismiss button (prominent in alert red, suggestion in its
// tone's colour). Keeps no state apart from its buttons' hover. The painted
// action and dismiss buttons of a notice have accessible stand-ins, so a
// screen reader finds and presses them by name.
class StatusChipView final : public QWidget {
    Q_OBJECT
public:
    StatusChipView(StatusChip chip, StatusChipPresentation presentation, QWidget* parent = nullptr);

    const StatusChip& chip() const { return chip_; }
    const StatusChipLook& look() const { return look_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    // Where the parts lie at the current size (empty when not shown), for
    // tests and the window's geometry lookups.
    QRectF actionButtonRect() const { return layoutFor(width()).actionButton; }
    QRectF dismissButtonRect() const { return layoutFor(width()).dismissButton; }
    // The text's lines as drawn at the current width.
    int textLineCount() const { return int(layoutFor(width()).lines.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum class Part { none, whole, action, dismiss };

    struct Line {
        QString text;
        QPointF origin;  // baseline start
    };
    struct Layout {
        QSizeF size;
        QRectF icon;
        QRectF text;
        std::vector<Line> lines;
        QRectF actionButton;
        QRectF actionImage;
        QRectF actionLabel;
        QRectF dismissButton;
    };

    Layout layoutFor(qreal width) const;
    // `width` < 0: the ideal layout; else the text elided to what the width leaves.
    Layout badgeLayout(qreal width) const;
    Layout capsuleLayout(qreal width) const;
    static QString fittedText(const QFontMetricsF& metrics, const QString& text, qreal room);
    Layout iconButtonLayout() const;
    Layout noticeLayout(qreal width) const;
    QSizeF idealSize() const;
    std::vector<Line> wrapText(const QString& text, qreal width, int lineLimit, qreal top) const;
    Part partAt(QPointF point) const;
    void paintBadge(QPainter& painter, const Layout& layout);
    // The capsule's fill, hover wash and hairline, shared by the capsule and icon-button looks.
    void paintCapsuleFrame(QPainter& painter, const Layout& layout) const;
    void paintCapsule(QPainter& painter, const Layout& layout);
    void paintIconButton(QPainter& painter, const Layout& layout);
    void paintNotice(QPainter& painter, const Layout& layout);
    QColor noticeColor() const;

    StatusChip chip_;
    StatusChipPresentation presentation_;
    StatusChipLook look_;
    Part hovered_ = Part::none;
    AccessibleButtonRegion* actionRegion_ = nullptr;
    AccessibleButtonRegion* dismissRegion_ = nullptr;
};

}  // namespace tarnwick
