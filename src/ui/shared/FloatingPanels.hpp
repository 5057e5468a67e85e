#pragma once

#include <optional>

#include <QPoint>
#include <QRect>
#include <QString>

#include "ui/shared/FloatingPanel.hpp"
#include "view_components/FloatingPanelManager.hpp"
#include "view_components/TooltipManager.hpp"

class QWidget;

namespace tarnwick {

// What kind of text a tooltip carries: an explanation in the 260-pixel column
// of the info tooltips, or a short help text (a control's name and shortcut),
// as wide as its words and kept inside its window.
enum class TooltipStyle { info, help };
// Where an info tooltip stands: above its anchor, or below one that sits under what it speaks of.
enum class TooltipSide { above, below };

// The process-wide floating windows: the one text tooltip and the one hover
// panel, each in its own window, made on first use (GUI thread) and gone with
// the application. Each belongs to the anchor of what it shows: both hide when
// that anchor is hidden or deleted, when its window is deactivated and when
// the application stops being active.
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
    // Hosts `content` in `panel` with `look` when called, and makes `anchor`
    // (if given) the owner of what the panel shows; an anchor deleted before
    // then shows nothing. Content that is never hosted or is rejected is
    // deleted with the returned function.
    static FloatingContentHost hostIn(FloatingPanel& panel, QWidget* content, QWidget* anchor,
                                      const FloatingPanelLook& look = {});

    // The hover panel with `content` (taken over) below `anchor`, closed by a
    // left click anywhere but on the panel.
    static void showBelow(QWidget* content, const FloatingPanelOwner& owner, QWidget* anchor,
                          const FloatingPanelLook& look = {});
    // The hover panel with `content` (taken over) at a global point, for `anchor`.
    static void showAt(QWidget* content, const FloatingPanelOwner& owner, QPoint globalPoint, QWidget* anchor,
                       const FloatingPanelLook& look = {});

    // The text tooltip of `owner` for `anchor`: above the anchor, or for a help
    // text above `anchorOnScreen` (the anchor's own rectangle when empty).
    static void showTooltip(QWidget* anchor, const QString& text, const std::optional<QString>& copyableText,
                            const FloatingPanelOwner& owner, TooltipStyle style, QRect anchorOnScreen = {},
                            TooltipSide side = TooltipSide::above);

    static FloatingPoint floatingPoint(QPoint globalPoint) { return {double(globalPoint.x()), double(globalPoint.y())}; }
};

}  // namespace tarnwick
