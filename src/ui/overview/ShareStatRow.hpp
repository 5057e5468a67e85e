#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QPainter;

namespace tarnwick {

// The figures under a share card's bonus panel.
struct ShareStatItem {
    QString label;
    QString value;
    bool operator==(const ShareStatItem&) const = default;
};

// A row of key figures: each value over its upper-cased label, 20 apart,
// centred in the row.
class ShareStatRow final : public QWidget {
public:
    explicit ShareStatRow(std::vector<ShareStatItem> items, QWidget* parent = nullptr);
    const std::vector<ShareStatItem>& items() const { return items_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

    static qreal rowHeight();
    // "Label: value, Label: value": the row's accessible name.
    static QString accessibleText(const std::vector<ShareStatItem>& items);
    static qreal naturalWidth(const std::vector<ShareStatItem>& items);
    // Draws the row in `rect`, centred, or from its left edge when `leading`.
    static void paint(QPainter& painter, const QRectF& rect, const std::vector<ShareStatItem>& items,
                      bool leading = false);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ShareStatItem> items_;
};

}  // namespace tarnwick
