#include "ui/shared/TooltipAnchor.hpp"

#include <QEvent>
#include <QWidget>

#include "ui/shared/FloatingPanels.hpp"

namespace tarnwick {

TooltipAnchor::TooltipAnchor(QWidget* region, QString text, QString id, std::optional<QString> copyableText,
                             TooltipStyle style)
    : QObject(region),
      region_(region),
      text_(std::move(text)),
      id_(std::move(id)),
      copyableText_(std::move(copyableText)),
      style_(style) {
    region->setAttribute(Qt::WA_Hover);
    region->installEventFilter(this);
}

TooltipAnchor::~TooltipAnchor() {
    if (TooltipManager* tooltips = FloatingPanels::existingTooltips()) tooltips->hideNow(id_.toStdString());
}

bool TooltipAnchor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != region_) return false;
    switch (event->type()) {
        case QEvent::Enter:
            setHovering(true);
            FloatingPanels::showTooltip(region_, text_, copyableText_, id_.toStdString(), style_, {}, side_);
            break;
        case QEvent::Leave:
            setHovering(false);
            FloatingPanels::tooltips().requestHide(id_.toStdString());
            break;
        case QEvent::Hide:
            setHovering(false);
            FloatingPanels::tooltips().hideNow(id_.toStdString());
            break;
        default: break;
    }
    return false;
}

void TooltipAnchor::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    Q_EMIT hoveringChanged(hovering);
}

}  // namespace tarnwick
