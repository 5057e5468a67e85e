#include "ui/shared/HelpTooltips.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QWidget>

#include "ui/shared/FloatingPanels.hpp"

namespace tarnwick {

namespace {

HelpTooltips* installed = nullptr;

}  // namespace

HelpTooltips::HelpTooltips(QObject* parent) : QObject(parent) {}

HelpTooltips& HelpTooltips::instance() {
    if (!installed) {
        installed = new HelpTooltips(qApp);
        qApp->installEventFilter(installed);
        QObject::connect(installed, &QObject::destroyed, [] { installed = nullptr; });
    }
    return *installed;
}

void HelpTooltips::install() { instance(); }

std::string HelpTooltips::ownerOf(const QWidget* anchor) {
    return "help." + std::to_string(reinterpret_cast<quintptr>(anchor));
}

void HelpTooltips::show(QWidget* anchor, const QString& text, QRect anchorOnScreen) {
    HelpTooltips& self = instance();
    if (text.isEmpty()) {
        hide(anchor);
        return;
    }
    if (self.shownFor_ && self.shownFor_ != anchor) {
        if (TooltipManager* tooltips = FloatingPanels::existingTooltips()) tooltips->hideNow(ownerOf(self.shownFor_));
    }
    self.shownFor_ = anchor;
    FloatingPanels::showTooltip(anchor, text, std::nullopt, ownerOf(anchor), TooltipStyle::help, anchorOnScreen);
}

void HelpTooltips::hide(QWidget* anchor) {
    if (TooltipManager* tooltips = FloatingPanels::existingTooltips()) tooltips->hideNow(ownerOf(anchor));
    if (installed && installed->shownFor_ == anchor) installed->shownFor_.clear();
}

bool HelpTooltips::showToolTip(QWidget* widget, QEvent* event) {
    auto* help = static_cast<QHelpEvent*>(event);
    // An item's own tip, in an item view.
    if (auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget()); view && view->viewport() == widget) {
        const QModelIndex index = view->indexAt(help->pos());
        const QString text = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
        if (text.isEmpty()) return false;
        const QRect item = view->visualRect(index);
        show(widget, text, QRect(widget->mapToGlobal(item.topLeft()), item.size()));
        return true;
    }
    const QString text = widget->toolTip();
    // Without a tip of its own the widget's parent may have one: the event goes on.
    if (text.isEmpty()) return false;
    show(widget, text);
    return true;
}

bool HelpTooltips::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::ToolTip:
            // The tray icon's window is the icon itself, inside the tray host's
            // panel: a tip kept inside it would cover the icon and take its
            // clicks. Qt's own tip there shows beside the pointer.
            if (widget->inherits("QSystemTrayIconSys")) return false;
            // Taken here, the platform's tool tip never shows.
            return showToolTip(widget, event);
        case QEvent::Leave:
            if (widget == shownFor_) {
                if (TooltipManager* tooltips = FloatingPanels::existingTooltips()) tooltips->requestHide(ownerOf(widget));
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            if (widget == shownFor_) hide(widget);
            break;
        default: break;
    }
    return false;
}

}  // namespace tarnwick
