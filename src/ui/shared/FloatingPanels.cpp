#include "ui/shared/FloatingPanels.hpp"

#include <memory>

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/TooltipContent.hpp"

namespace tarnwick {

namespace {

struct SharedFloatingPanels {
    FloatingPanel tooltipPanel;
    QtOneShotTimer tooltipHideTimer;
    TooltipManager tooltips{tooltipPanel, tooltipHideTimer,
                            [this](const std::string& text, const std::optional<std::string>& copyable, bool fitToText) {
                                std::optional<QString> copyableText;
                                if (copyable) copyableText = QString::fromStdString(*copyable);
                                auto* content = new TooltipContent(QString::fromStdString(text), copyableText,
                                                                   fitToText ? TooltipContent::Width::text
                                                                             : TooltipContent::Width::column);
                                return FloatingPanels::hostIn(tooltipPanel, content, nullptr)();
                            }};
    FloatingPanel hoverPanel;
    FloatingPanelManager panels{hoverPanel};

    SharedFloatingPanels() {
        tooltipPanel.setObjectName(QStringLiteral("tooltipPanel"));
        tooltipPanel.setWindowTitle(QStringLiteral("Tarnwick tooltip"));
        hoverPanel.setObjectName(QStringLiteral("hoverPanel"));
        hoverPanel.setWindowTitle(QStringLiteral("Tarnwick panel"));
        QObject::connect(&tooltipPanel, &FloatingPanel::hoverChanged,
                         [this](bool hovering) { tooltips.panelHoverChanged(hovering); });
        // What a panel shows belongs to its anchor: it goes when the anchor does.
        QObject::connect(&tooltipPanel, &FloatingPanel::anchorLost,
                         [this] { tooltips.hideNow(tooltips.trackingOwner()); });
        QObject::connect(&hoverPanel, &FloatingPanel::anchorLost, [this] { panels.dismiss(); });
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

FloatingContentHost FloatingPanels::hostIn(FloatingPanel& panel, QWidget* content, QWidget* anchor,
                                           const FloatingPanelLook& look) {
    auto pending = std::make_shared<PendingFloatingContent>();
    pending->widget = content;
    return [&panel, pending, look, anchored = anchor != nullptr,
            owner = QPointer<QWidget>(anchor)]() -> std::optional<FloatingSize> {
        // A panel never shows for an anchor that is gone.
        if (!pending->widget || (anchored && !owner)) return std::nullopt;
        const std::optional<FloatingSize> size = panel.setContent(pending->widget, look);
        if (size) panel.setAnchor(owner);
        return size;
    };
}

void FloatingPanels::showBelow(QWidget* content, const FloatingPanelOwner& owner, QWidget* anchor,
                               const FloatingPanelLook& look) {
    panels().show(hostIn(hoverPanel(), content, anchor, look), owner, screenRectOf(anchor));
}

void FloatingPanels::showAt(QWidget* content, const FloatingPanelOwner& owner, QPoint globalPoint, QWidget* anchor,
                            const FloatingPanelLook& look) {
    panels().showAt(hostIn(hoverPanel(), content, anchor, look), owner, floatingPoint(globalPoint));
}

void FloatingPanels::showTooltip(QWidget* anchor, const QString& text, const std::optional<QString>& copyableText,
                                 const FloatingPanelOwner& owner, TooltipStyle style, QRect anchorOnScreen,
                                 TooltipSide side) {
    std::optional<std::string> copyable;
    if (copyableText) copyable = copyableText->toStdString();
    std::optional<FloatingRect> rect = screenRectOf(anchor);
    TooltipPlacement placement;
    placement.below = side == TooltipSide::below;
    if (style == TooltipStyle::help && rect) {
        if (!anchorOnScreen.isEmpty()) {
            rect = FloatingRect{double(anchorOnScreen.x()), double(anchorOnScreen.y()), double(anchorOnScreen.width()),
                                double(anchorOnScreen.height())};
        }
        placement.fitToText = true;
        // Inside the anchor's window, and that inside its screen.
        QRect bounds = anchor->window()->frameGeometry();
        if (const QScreen* screen = anchor->window()->screen()) bounds &= screen->availableGeometry();
        placement.bounds = FloatingRect{double(bounds.x()), double(bounds.y()), double(bounds.width()),
                                        double(bounds.height())};
    }
    TooltipManager& manager = tooltips();
    manager.show(text.toStdString(), copyable, rect, owner, placement);
    if (manager.trackingOwner() == owner && tooltipPanel().isShown()) tooltipPanel().setAnchor(anchor);
}

}  // namespace tarnwick
