#pragma once

#include <QMainWindow>

#include <memory>

class QAction;
class QHBoxLayout;
class QStackedWidget;

namespace tarnwick {

class AboutSheet;
class AppToastCenter;
class AppToastHost;
class StatusChipCenter;

// The main window: the shell the sidebar and the tabs live in. Quitting and
// closing are only requests; the application decides (and drains) first.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the chips of `center` in the title row; the centre must outlive the window.
    void showStatusChips(StatusChipCenter& center);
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
    // "Check for Updates..." of the application menu; disabled until bound.
    QAction* checkForUpdatesAction() const { return checkForUpdates_; }

Q_SIGNALS:
    void quitRequested();
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QHBoxLayout* titleRow_;
    QStackedWidget* stack_;
    std::unique_ptr<AppToastCenter> toastCenter_;
    AppToastHost* toastHost_;
    AboutSheet* aboutSheet_ = nullptr;
    QAction* checkForUpdates_ = nullptr;
};

}  // namespace tarnwick
