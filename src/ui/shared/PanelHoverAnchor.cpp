#include "ui/shared/PanelHoverAnchor.hpp"

#include <QEvent>
#include <QWidget>

namespace tarnwick {

PanelHoverAnchor::PanelHoverAnchor(QWidget* region, QObject* receiver, std::function<void(QWidget*)> onEnter,
                                   std::function<void()> onExit)
    : QObject(region), region_(region), receiver_(receiver), onEnter_(std::move(onEnter)), onExit_(std::move(onExit)) {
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
            if (onEnter_) {
                post([region = region_, enter = onEnter_] {
                    if (region) enter(region);
                });
            }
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
    if (onExit_) post(onExit_);
}

void PanelHoverAnchor::post(std::function<void()> work) {
    // A call queued to the receiver is dropped with it: a receiver deleted
    // before the loop turns, or in the middle of its own destruction, never
    // runs it.
    if (receiver_) QMetaObject::invokeMethod(receiver_.data(), std::move(work), Qt::QueuedConnection);
}

}  // namespace tarnwick
