#pragma once

#include <optional>

#include <QPoint>

#include "view_components/FloatingPanelManager.hpp"
#include "view_components/TooltipManager.hpp"

class QWidget;

namespace tarnwick {

class FloatingPanel;

// The process-wide floating windows: the one text tooltip and the one hover
// panel, each in its own window, made on first use (GUI thread) and gone with
// the application. Both hide when the application stops being active.
class FloatingPanels {
public:
    static TooltipManager& tooltips();
    static FloatingPanelManager& panels();
    static FloatingPanel& tooltipPanel();
    static FloatingPanel& hoverPanel();
    // The managers when they exist; nothing before first use or once the
    // application is going (for anchors that go away).
    static TooltipManager* existingTooltips();
    static FloatingPanelManager* existingPanels();

    // Where `anchor` lies on the screen; nothing when it is in no shown window.
    static std::optional<FloatingRect> screenRectOf(const QWidget* anchor);
    // Hosts `content` in `panel` when called; content that is never hosted or
    // is rejected is deleted with the returned function.
    static FloatingContentHost hostIn(FloatingPanel& panel, QWidget* content);

    // The hover panel with `content` (taken over) below `anchor`, closed by a
    // left click anywhere but on the panel.
    static void showBelow(QWidget* content, const FloatingPanelOwner& owner, const QWidget* anchor);
    // The hover panel with `content` (taken over) at a global point.
    static void showAt(QWidget* content, const FloatingPanelOwner& owner, QPoint globalPoint);

    static FloatingPoint floatingPoint(QPoint globalPoint) { return {double(globalPoint.x()), double(globalPoint.y())}; }
};

}  // namespace tarnwick
