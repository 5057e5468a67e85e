#include "ui/shared/ChartTooltipAnchor.hpp"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

#include "ui/shared/FloatingPanels.hpp"
#include "view_components/ChartTooltipTracker.hpp"

namespace tarnwick {

ChartTooltipAnchor::ChartTooltipAnchor(QWidget* chart, QString id, IndexForPosition indexForPosition,
                                       ViewForIndex viewForIndex, std::function<void()> onExit, FloatingPanelLook look)
    : QObject(chart),
      chart_(chart),
      indexForPosition_(std::move(indexForPosition)),
      viewForIndex_(std::move(viewForIndex)),
      onExit_(std::move(onExit)),
      look_(look),
      tracker_(std::make_unique<ChartTooltipTracker>(FloatingPanels::panels(), id.toStdString())) {
    chart->setMouseTracking(true);
    chart->installEventFilter(this);
}

ChartTooltipAnchor::~ChartTooltipAnchor() {
    if (FloatingPanels::existingPanels()) tracker_->pointerExited();
}

std::optional<int> ChartTooltipAnchor::currentIndex() const { return tracker_->currentIndex(); }

bool ChartTooltipAnchor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != chart_) return false;
    switch (event->type()) {
        case QEvent::Enter: pointerAt(static_cast<QEnterEvent*>(event)->position()); break;
        case QEvent::MouseMove: pointerAt(static_cast<QMouseEvent*>(event)->position()); break;
        case QEvent::Leave:
            tracker_->pointerExited();
            // On the next turn, and only while the chart lives: a chart being
            // deleted gets its last leave after its own members are gone.
            if (onExit_) QMetaObject::invokeMethod(chart_.data(), onExit_, Qt::QueuedConnection);
            break;
        case QEvent::Hide: tracker_->pointerExited(); break;
        default: break;
    }
    return false;
}

void ChartTooltipAnchor::pointerAt(QPointF local) {
    const QPoint global = chart_->mapToGlobal(local.toPoint());
    const std::optional<int> index =
        indexForPosition_ ? indexForPosition_(local, QRectF(chart_->rect())) : std::nullopt;
    ChartTooltipTracker::ContentForIndex contentFor;
    if (viewForIndex_) {
        contentFor = [this](int i) {
            return FloatingPanels::hostIn(FloatingPanels::hoverPanel(), viewForIndex_(i), chart_, look_);
        };
    }
    tracker_->pointerMoved(index, FloatingPanels::floatingPoint(global), contentFor);
}

}  // namespace tarnwick
