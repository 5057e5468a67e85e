#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include "ui/shared/FloatingPanel.hpp"

class QWidget;

namespace tarnwick {

class ChartTooltipTracker;

// Follows the pointer over a chart (any widget) with the hover panel: the
// data index under the pointer picks the content, the panel follows the
// pointer within one index and is rebuilt on the next, and it hides off the
// data, when the pointer leaves, or when the chart is hidden or deleted. `id`
// is the panel's owner, the chart its anchor, `look` the panel's frame;
// `onExit` runs on the next turn of the event loop while the chart lives.
// Made a child of the chart.
class ChartTooltipAnchor final : public QObject {
    Q_OBJECT
public:
    // The index at a point of the chart (its own coordinates, given its bounds).
    using IndexForPosition = std::function<std::optional<int>(QPointF local, QRectF bounds)>;
    // The panel content for an index (taken over by the panel).
    using ViewForIndex = std::function<QWidget*(int index)>;

    ChartTooltipAnchor(QWidget* chart, QString id, IndexForPosition indexForPosition, ViewForIndex viewForIndex,
                       std::function<void()> onExit = nullptr, FloatingPanelLook look = {});
    ~ChartTooltipAnchor() override;

    std::optional<int> currentIndex() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pointerAt(QPointF local);

    QPointer<QWidget> chart_;
    IndexForPosition indexForPosition_;
    ViewForIndex viewForIndex_;
    std::function<void()> onExit_;
    FloatingPanelLook look_;
    std::unique_ptr<ChartTooltipTracker> tracker_;
};

}  // namespace tarnwick
