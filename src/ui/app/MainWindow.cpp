#include "ui/app/MainWindow.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QStackedWidget>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/shared/AboutSheet.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

namespace {

// The home content until the dashboard lands: the window's dark base.
class HomePlaceholder final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tokens::backgroundBase()); }
};

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), stack_(new QStackedWidget(this)) {
    setWindowTitle(QStringLiteral("Tarnwick"));
    setObjectName(QStringLiteral("mainWindow"));
    setMinimumSize(800, 500);
    resize(1100, 720);

    QMenu* appMenu = menuBar()->addMenu(QStringLiteral("&Tarnwick"));
    QAction* about = appMenu->addAction(QStringLiteral("About Tarnwick"));
    about->setObjectName(QStringLiteral("aboutAction"));
    about->setMenuRole(QAction::AboutRole);
    appMenu->addSeparator();
    QAction* quit = appMenu->addAction(QStringLiteral("&Quit Tarnwick"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, &MainWindow::quitRequested, Qt::QueuedConnection);

    setCentralWidget(stack_);
    setContent(makeHomeContent());
    aboutSheet_ = new AboutSheet(this);
    connect(about, &QAction::triggered, aboutSheet_, &AboutSheet::present);
}

QWidget* MainWindow::makeHomeContent() {
    auto* content = new HomePlaceholder;
    content->setObjectName(QStringLiteral("homeContent"));
    auto* layout = new QVBoxLayout(content);
    auto* title = new QLabel(QStringLiteral("Tarnwick"), content);
    title->setFont(tokens::system28Bold());
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, tokens::white95());
    title->setPalette(palette);
    title->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch();
    return content;
}

void MainWindow::setContent(QWidget* content) {
    while (stack_->count() > 0) {
        QWidget* old = stack_->widget(0);
        stack_->removeWidget(old);
        old->deleteLater();
    }
    stack_->addWidget(content);
    stack_->setCurrentWidget(content);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    Q_EMIT closeRequested();
}

}  // namespace tarnwick
