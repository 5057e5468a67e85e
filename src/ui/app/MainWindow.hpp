#pragma once

#include <QMainWindow>

#include <memory>

#include "app/MainWindowNavigationState.hpp"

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
    // The About sheet laid over the whole window ("About Tarnwick" shows it).
    AboutSheet* aboutSheet() const { return aboutSheet_; }

Q_SIGNALS:
    void quitRequested();
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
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
};

}  // namespace tarnwick
