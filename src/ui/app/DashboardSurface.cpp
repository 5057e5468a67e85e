#include "ui/app/DashboardSurface.hpp"

#include <QHBoxLayout>

#include "ui/app/MainContentView.hpp"
#include "ui/app/SidebarView.hpp"

namespace tarnwick {

DashboardSurface::DashboardSurface(ValueBinding<SidebarTab> selectedTab, MainContentView* content, QWidget* parent)
    : QWidget(parent), sidebar_(new SidebarView(std::move(selectedTab), this)), content_(content) {
    setObjectName(QStringLiteral("dashboardSurface"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(sidebar_);
    row->addWidget(content_, 1);
}

void DashboardSurface::setShowsSidebar(bool shows) {
    if (shows == showsSidebar_) return;
    showsSidebar_ = shows;
    // Hiding removes the rail's Ctrl+digit monitor; showing installs it again.
    sidebar_->setVisible(shows);
}

}  // namespace tarnwick
