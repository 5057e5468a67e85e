#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/shared/DashboardEnvironment.hpp"

namespace tarnwick {

// The selected tab's view, filling the content beside the sidebar. Only that
// view exists: each selection builds it anew, and its first paint closes the
// tab-switch timing the selection opened. Tabs whose views are not built yet
// show their symbol and title.
class MainContentView final : public QWidget {
    Q_OBJECT
public:
    MainContentView(TabViewContext context, TabViewFactory factory, QWidget* parent = nullptr);

    // Replaces the tab's view when `tab` differs from the one shown.
    void showTab(SidebarTab tab);
    SidebarTab shownTab() const { return shownTab_; }
    QWidget* tabView() const { return tabView_; }
    void setFactory(TabViewFactory factory);
    const TabViewContext& context() const { return context_; }
    TabViewContext& context() { return context_; }

    // The placeholder of a tab that is not built yet.
    static QWidget* makePlaceholder(SidebarTab tab);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();

    TabViewContext context_;
    TabViewFactory factory_;
    SidebarTab shownTab_ = SidebarTab::overview;
    QPointer<QWidget> tabView_;
    bool firstFramePending_ = false;
    bool warmUpStarted_ = false;  // the idle warm-up runs once, after the first tab's frame
};

}  // namespace tarnwick
