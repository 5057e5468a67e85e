#pragma once

#include <QWidget>

#include "app/DashboardToolbarCoordinator.hpp"

namespace tarnwick {

class MainContentView;
class SidebarView;

// The dashboard's frame: the sidebar rail at the leading edge while the
// window shows it, the tab content beside it.
class DashboardSurface final : public QWidget {
    Q_OBJECT
public:
    DashboardSurface(ValueBinding<SidebarTab> selectedTab, MainContentView* content, QWidget* parent = nullptr);

    void setShowsSidebar(bool shows);
    bool showsSidebar() const { return showsSidebar_; }
    SidebarView* sidebar() const { return sidebar_; }
    MainContentView* content() const { return content_; }

private:
    SidebarView* sidebar_;
    MainContentView* content_;
    bool showsSidebar_ = true;
};

}  // namespace tarnwick
