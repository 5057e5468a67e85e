#pragma once

#include <QRectF>
#include <QWidget>

#include "drills/DrillResult.hpp"
#include "results/GauntletResultFigures.hpp"

class QPainter;

namespace tarnwick {

// The three cards of a gauntlet's results (where the user got stuck, the
// checkpoint splits, the accuracy of the most missed keys), painted into the
// results screen, and the panels their hover opens.
namespace GauntletResultCards {

enum class Card { stuckOn, splits, keyFocus };
inline constexpr Card kCards[] = {Card::stuckOn, Card::splits, Card::keyFocus};

// The owner id of a card's hover panel: "gauntlet.stuckOn", "gauntlet.splits", "gauntlet.keyFocus".
const char* hoverId(Card card);

// The glass card with its content, within `rect`.
void paintCard(QPainter& painter, const QRectF& rect, Card card, const DrillResult& result);

enum class RowSize { card, panel };
// One key of the key error list: the key, its accuracy, then its slowest
// arrival and its errors at the trailing edge. Returns the row's height.
qreal paintKeyErrorRow(QPainter& painter, const QRectF& row, const GauntletResultFigures::KeyErrorRow& figures,
                       RowSize size);
qreal keyErrorRowHeight(RowSize size);

// The vertical bar of a split column: its full height, as a share of which a split is drawn.
inline constexpr qreal kSplitBarHeight = 70;

}  // namespace GauntletResultCards

// The detail behind one gauntlet card, opened by hovering over it.
class GauntletHoverPanel final : public QWidget {
    Q_OBJECT
public:
    GauntletHoverPanel(GauntletResultCards::Card card, DrillResult result, QWidget* parent = nullptr);

    GauntletResultCards::Card card() const { return card_; }
    // The panel's lines, as read aloud.
    QStringList lines() const { return lines_; }
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the content out from the top-left; paints it when a painter is given. Returns its size.
    QSizeF layOut(QPainter* painter) const;

    GauntletResultCards::Card card_;
    DrillResult result_;
    QStringList lines_;
};

}  // namespace tarnwick
