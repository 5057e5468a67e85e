#include "ui/shared/FloatingPanels.hpp"

#include <memory>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/TooltipContent.hpp"

namespace tarnwick {

namespace {

struct SharedFloatingPanels {
    FloatingPanel tooltipPanel;
    QtOneShotTimer tooltipHideTimer;
    TooltipManager tooltips{tooltipPanel, tooltipHideTimer,
                            [this](const std::string& text, const std::optional<std::string>& copyable) {
                                std::optional<QString> copyableText;
                                if (copyable) copyableText = QString::fromStdString(*copyable);
                                return FloatingPanels::hostIn(tooltipPanel, new TooltipContent(
                                                                                QString::fromStdString(text), copyableText))();
                            }};
    FloatingPanel hoverPanel;
    FloatingPanelManager panels{hoverPanel};

    SharedFloatingPanels() {
        tooltipPanel.setObjectName(QStringLiteral("tooltipPanel"));
        hoverPanel.setObjectName(QStringLiteral("hoverPanel"));
        QObject::connect(&tooltipPanel, &FloatingPanel::hoverChanged,
                         [this](bool hovering) { tooltips.panelHoverChanged(hovering); });
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &tooltipPanel, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) return;
            tooltips.hideNow(tooltips.trackingOwner());
            panels.dismiss();
        });
    }
};

SharedFloatingPanels* sharedPanels = nullptr;

SharedFloatingPanels& shared() {
    if (!sharedPanels) {
        sharedPanels = new SharedFloatingPanels;
        // Post routines run first in QApplication's destructor, while widgets
        // may still be deleted.
        qAddPostRoutine([] { delete std::exchange(sharedPanels, nullptr); });
    }
    return *sharedPanels;
}

// Content waiting to be hosted; deleted unless the panel took it.
struct PendingFloatingContent {
    QPointer<QWidget> widget;
    ~PendingFloatingContent() {
        if (widget && !widget->parent()) delete widget.data();
    }
};

}  // namespace

TooltipManager& FloatingPanels::tooltips() { return shared().tooltips; }
FloatingPanelManager& FloatingPanels::panels() { return shared().panels; }
FloatingPanel& FloatingPanels::tooltipPanel() { return shared().tooltipPanel; }
FloatingPanel& FloatingPanels::hoverPanel() { return shared().hoverPanel; }
TooltipManager* FloatingPanels::existingTooltips() { return sharedPanels ? &sharedPanels->tooltips : nullptr; }
FloatingPanelManager* FloatingPanels::existingPanels() { return sharedPanels ? &sharedPanels->panels : nullptr; }

std::optional<FloatingRect> FloatingPanels::screenRectOf(const QWidget* anchor) {
    if (!anchor || !anchor->isVisible() || !anchor->window()->windowHandle()) return std::nullopt;
    const QPoint topLeft = anchor->mapToGlobal(QPoint(0, 0));
    return FloatingRect{double(topLeft.x()), double(topLeft.y()), double(anchor->width()), double(anchor->height())};
}

FloatingContentHost FloatingPanels::hostIn(FloatingPanel& panel, QWidget* content) {
    auto pending = std::make_shared<PendingFloatingContent>();
    pending->widget = content;
    return [&panel, pending]() -> std::optional<FloatingSize> {
        if (!pending->widget) return std::nullopt;
        return panel.setContent(pending->widget);
    };
}

void FloatingPanels::showBelow(QWidget* content, const FloatingPanelOwner& owner, const QWidget* anchor) {
    panels().show(hostIn(hoverPanel(), content), owner, screenRectOf(anchor));
}

void FloatingPanels::showAt(QWidget* content, const FloatingPanelOwner& owner, QPoint globalPoint) {
    panels().showAt(hostIn(hoverPanel(), content), owner, floatingPoint(globalPoint));
}

}  // namespace tarnwick
