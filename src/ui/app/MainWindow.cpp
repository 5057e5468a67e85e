#include "ui/app/MainWindow.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "shared/AppToastCenter.hpp"
#include "shared/BootClock.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "ui/shared/AboutSheet.hpp"
#include "ui/shared/AppToastHost.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/StatusChipLane.hpp"
#include "ui/shared/TWTitlebarElement.hpp"

namespace tarnwick {

namespace {

// The home content until the dashboard lands: the window's dark base.
class HomePlaceholder final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tokens::backgroundBase()); }
};

constexpr qreal kChipLaneLeadingInset = 14;

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      titleRow_(nullptr),
      stack_(new QStackedWidget),
      toastCenter_(std::make_unique<AppToastCenter>(BootClock::system(), MainThreadExecutor::current())) {
    setWindowTitle(QStringLiteral("Tarnwick"));
    setObjectName(QStringLiteral("mainWindow"));
    setMinimumSize(800, 500);
    resize(1100, 720);

    QMenu* appMenu = menuBar()->addMenu(QStringLiteral("&Tarnwick"));
    QAction* about = appMenu->addAction(QStringLiteral("About Tarnwick"));
    about->setObjectName(QStringLiteral("aboutAction"));
    about->setMenuRole(QAction::AboutRole);
    // Enabled by the update commands while a check may start.
    checkForUpdates_ = appMenu->addAction(QStringLiteral("Check for Updates..."));
    checkForUpdates_->setObjectName(QStringLiteral("checkForUpdatesAction"));
    checkForUpdates_->setMenuRole(QAction::ApplicationSpecificRole);
    checkForUpdates_->setEnabled(false);
    appMenu->addSeparator();
    QAction* quit = appMenu->addAction(QStringLiteral("&Quit Tarnwick"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, &MainWindow::quitRequested, Qt::QueuedConnection);

    // The title row (status chips) above the content; the toasts over it.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    titleRow_ = new QHBoxLayout;
    titleRow_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(titleRow_);
    column->addWidget(stack_, 1);
    setCentralWidget(central);
    toastHost_ = new AppToastHost(*toastCenter_, stack_);
    setContent(makeHomeContent());
    aboutSheet_ = new AboutSheet(this);
    connect(about, &QAction::triggered, aboutSheet_, &AboutSheet::present);
}

MainWindow::~MainWindow() {
    delete toastHost_;  // before the center it observes
}

void MainWindow::showStatusChips(StatusChipCenter& center) {
    titleRow_->addWidget(new TWTitlebarElement(kChipLaneLeadingInset, 0, new StatusChipLane(center)));
    titleRow_->addStretch(1);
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
