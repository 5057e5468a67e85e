#pragma once

#include <QWidget>

class QVariantAnimation;

#include "app/DashboardToolbarCoordinator.hpp"

namespace tarnwick {

class MainContentView;
class SidebarView;

// The dashboard's frame: the sidebar rail at the leading edge while the
// window shows it, the tab content beside it. The rail slides in from the
// leading edge and out to it (at once while motion is reduced).
class DashboardSurface final : public QWidget {
    Q_OBJECT
public:
    DashboardSurface(ValueBinding<SidebarTab> selectedTab, MainContentView* content, QWidget* parent = nullptr);

    void setShowsSidebar(bool shows);
    bool showsSidebar() const { return showsSidebar_; }
    SidebarView* sidebar() const { return sidebar_; }
    MainContentView* content() const { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setSlotWidth(int width);

    QWidget* railSlot_;  // clips the rail while it slides
    QVariantAnimation* slide_ = nullptr;
    SidebarView* sidebar_;
    MainContentView* content_;
    bool showsSidebar_ = true;
};

}  // namespace tarnwick
