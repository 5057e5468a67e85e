#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>

#include "app/MainWindowNavigationState.hpp"

class QAction;
class QHBoxLayout;
class QStackedWidget;

namespace tarnwick {

class AboutSheet;
class AppToastCenter;
class AppToastHost;
class DashboardBackground;
class DashboardToolbarCoordinator;
class MainWindowConfigurator;
class MainWindowToolbar;
class StatusChipCenter;
class TrainingBackground;

// The main window: the toolbar strip (tab title, status chips, the tab's
// controls) over the content, fixed at 800 × 500, on the background of the
// current surface. The window cannot be resized or maximised. Quitting and
// closing are only requests; the application decides (and drains) first.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the chips of `center` in the toolbar; the centre must outlive the window.
    void showStatusChips(StatusChipCenter& center);
    // The registrations of the tabs' toolbar controls; must outlive the window.
    void setToolbarCoordinator(DashboardToolbarCoordinator& coordinator);
    // What the window shows: picks the background, the toolbar's contents and
    // the sidebar divider.
    void setSurface(const MainWindowSurface& surface);
    const MainWindowSurface& surface() const { return surface_; }

    MainWindowToolbar& toolbar() const { return *toolbar_; }
    // The 800 × 500 content area.
    QWidget& contentArea() const { return *contentArea_; }
    MainWindowConfigurator& configurator() const { return *configurator_; }
    // The window's toasts, shown in the content's bottom-trailing corner.
    AppToastCenter& toastCenter() { return *toastCenter_; }
    AppToastHost& toastHost() { return *toastHost_; }

    // Shows `content` (owned by the window from now on) in place of the
    // current content, which is deleted.
    void setContent(QWidget* content);
    // The placeholder shown until the dashboard and onboarding exist.
    static QWidget* makeHomeContent();
    // What the background layer paints under a full-window screen that draws
    // no background of its own (the onboarding), the toolbar's strip included,
    // in the layer's coordinates; none: the window's base colour.
    using Backdrop = std::function<void(QPainter& painter, const QRectF& area)>;
    void setScreenBackdrop(Backdrop paint);
    // Paints the backdrop again, after what it shows changed.
    void updateScreenBackdrop();
    // The About sheet laid over the whole window ("About Tarnwick" shows it).
    AboutSheet* aboutSheet() const { return aboutSheet_; }
    // "Check for Updates..." of the application menu; disabled until bound.
    QAction* checkForUpdatesAction() const { return checkForUpdates_; }

Q_SIGNALS:
    void quitRequested();
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Full-window screens get the window to themselves: no menu row, and the
    // toolbar's strip (as tall as both were) shows their background.
    void followSurfaceChrome();

    MainWindowToolbar* toolbar_;
    QWidget* contentArea_;
    QStackedWidget* stack_;
    DashboardBackground* dashboardBackground_;
    TrainingBackground* trainingBackground_;
    MainWindowConfigurator* configurator_;
    MainWindowSurface surface_ = MainWindowSurface::of(MainWindowSurface::Kind::onboarding);
    std::unique_ptr<AppToastCenter> toastCenter_;
    AppToastHost* toastHost_;
    AboutSheet* aboutSheet_ = nullptr;
    QAction* checkForUpdates_ = nullptr;
    class ScreenBackdrop;
    ScreenBackdrop* screenBackdrop_ = nullptr;
};

}  // namespace tarnwick
