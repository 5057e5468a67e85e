#include "ui/shared/PanelHoverAnchor.hpp"

#include <QEvent>
#include <QWidget>

namespace tarnwick {

PanelHoverAnchor::PanelHoverAnchor(QWidget* region, std::function<void(QWidget*)> onEnter, std::function<void()> onExit)
    : QObject(region), region_(region), onEnter_(std::move(onEnter)), onExit_(std::move(onExit)) {
    region->setAttribute(Qt::WA_Hover);
    region->installEventFilter(this);
}

PanelHoverAnchor::~PanelHoverAnchor() { exit(); }

void PanelHoverAnchor::setCallbacks(std::function<void(QWidget*)> onEnter, std::function<void()> onExit) {
    onEnter_ = std::move(onEnter);
    onExit_ = std::move(onExit);
}

bool PanelHoverAnchor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != region_) return false;
    switch (event->type()) {
        case QEvent::Enter:
            hovering_ = true;
            if (onEnter_) onEnter_(region_);
            break;
        case QEvent::Leave:
        case QEvent::Hide: exit(); break;
        default: break;
    }
    return false;
}

void PanelHoverAnchor::exit() {
    if (!hovering_) return;
    hovering_ = false;
    if (onExit_) onExit_();
}

}  // namespace tarnwick
