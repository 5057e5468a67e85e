#pragma once

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "app/DashboardToolbarCoordinator.hpp"
#include "app/MainWindowNavigationState.hpp"
#include "app/SidebarTab.hpp"
#include "view_components/ShortcutHintState.hpp"
#include "view_components/StatusChipCenter.hpp"
#include "ui/app/DashboardSurface.hpp"
#include "ui/app/MainContentView.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "tests/ui/support/Screenshots.hpp"

namespace tarnwick::test {

// The real main window around one view of a test, as the program shows it:
// the window at its fixed size (content 800 × 500) with its toolbar, and
// either the dashboard (the sidebar with the tab selected, the view as the
// tab's content, the tab's controls in the toolbar) or a screen of its own
// (drill, results, onboarding) filling the content. Pictures of a tab or a
// screen are taken of this window. The view stays its owner's: the frame
// hands it back when it goes, so it may be declared before or after the view.
class WindowFrame {
public:
    WindowFrame() {
        provideShortcutHintState(&window_, *hints_);
        window_.showStatusChips(chips_);
        window_.setToolbarCoordinator(ownToolbar_);
    }
    ~WindowFrame() {
        if (view_) {
            view_->hide();
            view_->setParent(nullptr);
        }
    }
    WindowFrame(const WindowFrame&) = delete;
    WindowFrame& operator=(const WindowFrame&) = delete;

    // Puts `view` in as the content of `tab`, its controls registered on
    // `toolbar` (which must outlive the frame) in the window's toolbar. The
    // view shows with the window.
    void setTab(SidebarTab tab, QWidget& view, DashboardToolbarCoordinator* toolbar = nullptr) {
        if (toolbar) window_.setToolbarCoordinator(*toolbar);
        navigation_.setSelectedTab(tab);
        view_ = &view;
        const ValueBinding<SidebarTab> selected{[this] { return navigation_.selectedTab(); },
                                                [this](SidebarTab picked) { navigation_.setSelectedTab(picked); }};
        TabViewContext context;
        context.selectedTab = selected;
        context.isShareMode = shareMode();
        auto* content = new MainContentView(std::move(context), [this, tab](SidebarTab shown, const TabViewContext&) {
            return shown == tab ? view_.data() : nullptr;
        });
        surface_ = new DashboardSurface(selected, content);
        window_.setContent(surface_);
        share_ = navigation_.isShareModeChanged.connect([this](bool) { follow(); });
        follow();
    }

    // Puts `view` in as a screen of the window's own, in place of the dashboard.
    void setScreen(MainWindowSurface::Kind kind, QWidget& view) {
        view_ = &view;
        window_.setContent(&view);
        window_.setSurface(MainWindowSurface::of(kind));
    }

    void show() {
        window_.show();
        settle();
    }

    // The overview's share mode as the window follows it: the sidebar and the
    // tab's controls go. A tab built for the frame reads and sets it here.
    ValueBinding<bool> shareMode() {
        return {[this] { return navigation_.isShareMode(); }, [this](bool on) { navigation_.setShareMode(on); }};
    }

    MainWindow& window() { return window_; }
    MainWindowNavigationState& navigation() { return navigation_; }

    // The window as it is drawn now, saved under `name`.
    QImage save(const QString& name) {
        settle();
        const QImage image = window_.grab().toImage();
        saveScreenshot(image, name);
        return image;
    }

    // The window's Ctrl state, which views in it read.
    ShortcutHintState& hints() { return *hints_; }

    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

private:
    void follow() {
        window_.setSurface(surfaceFor(MainWindowAppRoute::dashboard, navigation_));
        if (surface_) surface_->setShowsSidebar(!navigation_.isShareMode());
    }

    StatusChipCenter chips_;
    DashboardToolbarCoordinator ownToolbar_;
    std::shared_ptr<ShortcutHintState> hints_ = ShortcutHintState::create();
    MainWindowNavigationState navigation_;
    MainWindow window_;
    QPointer<DashboardSurface> surface_;
    QPointer<QWidget> view_;
    ScopedConnection share_;
};

}  // namespace tarnwick::test
