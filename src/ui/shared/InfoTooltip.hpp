#pragma once

#include <optional>

#include <QWidget>

namespace tarnwick {

class TooltipAnchor;

// The drawn "i": a circle, a dot and a stem in `color`, scaled to `rect`.
void paintInfoIcon(QPainter& painter, const QRectF& rect, const QColor& color);

// A 12 x 12 info icon with a tooltip: faint until the pointer is over it.
// Every instance is its own tooltip owner, even for the same text.
class InfoTooltip final : public QWidget {
    Q_OBJECT
public:
    explicit InfoTooltip(const QString& text, const std::optional<QString>& copyableText = std::nullopt,
                         QWidget* parent = nullptr);
    QSize sizeHint() const override { return {12, 12}; }
    TooltipAnchor& anchor() const { return *anchor_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TooltipAnchor* anchor_;
};

}  // namespace tarnwick
