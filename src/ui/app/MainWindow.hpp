#pragma once

#include <QMainWindow>

class QStackedWidget;

namespace tarnwick {

class AboutSheet;

// The main window: the shell the sidebar and the tabs live in. Quitting and
// closing are only requests; the application decides (and drains) first.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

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
    QStackedWidget* stack_;
    AboutSheet* aboutSheet_ = nullptr;
};

}  // namespace tarnwick
