#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

#include "app/DashboardToolbarCoordinator.hpp"
#include "app/SidebarTab.hpp"
#include "shared/Signal.hpp"

class QVariantAnimation;

namespace tarnwick {

class SidebarNavItem;
class SidebarShortcutFilter;

// The dashboard's icon rail: one 36-pt cell per tab, the selected one marked
// in teal with a bar at the rail's edge, each tab's digit shown while Ctrl is
// held. A click or Ctrl with the tab's digit (1 to 7, not the keypad) writes
// the selection through `selection`; nothing else. The shortcut works
// application-wide, in text fields too, while the rail is on screen.
class SidebarView final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(ValueBinding<SidebarTab> selection, QWidget* parent = nullptr);
    ~SidebarView() override;

    // Repaints after the selection changed elsewhere.
    void selectionChanged() { update(); }

    std::optional<SidebarTab> hoveredTab() const { return hovered_; }
    bool showsShortcutBadges() const { return showBadges_; }
    bool isShortcutMonitorInstalled() const { return !shortcutFilter_.isNull(); }
    // The icon cell of `tab`, in this widget.
    QRectF cellRect(SidebarTab tab) const;
    // For tests: how far the badges have appeared (0 to 1).
    qreal badgePresence() const { return badgePresence_; }

    QSize sizeHint() const override;

    // Ctrl with exactly Qt::Key_1 to Key_7 (no other modifier, not the keypad).
    static std::optional<SidebarTab> tabForShortcut(int key, Qt::KeyboardModifiers modifiers);

    // The cell widget of `tab` (hover, click and tooltip region).
    QWidget* item(SidebarTab tab) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class SidebarShortcutFilter;
    friend class SidebarNavItem;

    void setHovered(std::optional<SidebarTab> tab);
    void setShowBadges(bool show);
    void select(SidebarTab tab);
    void installShortcutMonitor();
    void removeShortcutMonitor();
    void paintItem(QPainter& painter, SidebarTab tab);

    ValueBinding<SidebarTab> selection_;
    std::optional<SidebarTab> hovered_;
    std::array<QWidget*, 7> items_{};
    bool showBadges_ = false;
    qreal badgePresence_ = 0;
    QVariantAnimation* badgeAnimation_ = nullptr;
    QPointer<SidebarShortcutFilter> shortcutFilter_;
    ScopedConnection hintsConnection_;
};

}  // namespace tarnwick
