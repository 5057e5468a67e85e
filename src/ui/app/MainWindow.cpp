#include "ui/app/MainWindow.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/MainWindowShellLayout.hpp"
#include "shared/BootClock.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "ui/app/MainWindowConfigurator.hpp"
#include "ui/app/MainWindowToolbar.hpp"
#include "ui/app/StartupFailureScreens.hpp"
#include "ui/shared/AboutSheet.hpp"
#include "ui/shared/AppToastHost.hpp"
#include "ui/shared/Backgrounds.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/DialogLook.hpp"
#include "ui/shared/TWTitlebarElement.hpp"
#include "view_components/AppToastCenter.hpp"

namespace tarnwick {

namespace {

// The home content until the dashboard lands: the window's dark base.
class HomePlaceholder final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tokens::backgroundBase()); }
};

}  // namespace

class MainWindow::ScreenBackdrop final : public QWidget {
public:
    Backdrop paint;
    bool recovery = false;  // a start-up page shows: its background

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), tokens::backgroundBase());
        if (paint) paint(painter, QRectF(rect()));
        else if (recovery) StartupFailurePage::paintBackground(painter, QRectF(rect()));
    }
};

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      toolbar_(new MainWindowToolbar),
      contentArea_(new QWidget),
      stack_(new QStackedWidget),
      toastCenter_(std::make_unique<AppToastCenter>(BootClock::system(), MainThreadExecutor::current())) {
    setWindowTitle(QStringLiteral("Tarnwick"));
    setObjectName(QStringLiteral("mainWindow"));
    // A window of one fixed size offers no maximise button, from its first showing on.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setPalette(darkWindowPalette());
    setAutoFillBackground(true);

    QMenu* appMenu = menuBar()->addMenu(QStringLiteral("&Tarnwick"));
    menuBar()->setPalette(darkWindowPalette());
    appMenu->setPalette(darkWindowPalette());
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
    // Ctrl+Q works on full-window screens too, where the menu row is hidden.
    quit->setObjectName(QStringLiteral("quitAction"));
    addAction(quit);
    connect(quit, &QAction::triggered, this, &MainWindow::quitRequested, Qt::QueuedConnection);

    // The surface's background behind the toolbar and the content; the
    // toasts over the content.
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("mainWindowCentral"));
    auto* layers = new QStackedLayout(central);
    layers->setStackingMode(QStackedLayout::StackAll);
    auto* foreground = new QWidget;
    auto* column = new QVBoxLayout(foreground);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolbar_);
    contentArea_->setObjectName(QStringLiteral("mainWindowContent"));
    contentArea_->setFixedSize(int(shell_metrics::contentWidth), int(shell_metrics::contentHeight));
    auto* contentLayout = new QVBoxLayout(contentArea_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(stack_);
    column->addWidget(contentArea_);
    dashboardBackground_ = new DashboardBackground;
    trainingBackground_ = new TrainingBackground(ResultsMood::neutral);
    auto* backgrounds = new QStackedWidget;
    screenBackdrop_ = new ScreenBackdrop;
    backgrounds->addWidget(screenBackdrop_);  // onboarding and recovery
    backgrounds->addWidget(dashboardBackground_);
    backgrounds->addWidget(trainingBackground_);
    backgrounds->setObjectName(QStringLiteral("surfaceBackground"));
    layers->addWidget(foreground);
    layers->addWidget(backgrounds);
    foreground->raise();
    setCentralWidget(central);
    // Content min = max: the window keeps the size its content fixes.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    toastHost_ = new AppToastHost(*toastCenter_, stack_);
    setContent(makeHomeContent());
    aboutSheet_ = new AboutSheet(this);
    connect(about, &QAction::triggered, aboutSheet_, &AboutSheet::present);
    configurator_ = new MainWindowConfigurator(contentArea_);
    setSurface(surface_);
}

MainWindow::~MainWindow() {
    delete toastHost_;  // before the center it observes
}

void MainWindow::showStatusChips(StatusChipCenter& center) { toolbar_->setChipCenter(&center); }

void MainWindow::setToolbarCoordinator(DashboardToolbarCoordinator& coordinator) {
    toolbar_->setCoordinator(&coordinator);
}

void MainWindow::setSurface(const MainWindowSurface& surface) {
    surface_ = surface;
    using Kind = MainWindowSurface::Kind;
    auto* backgrounds = static_cast<QStackedWidget*>(dashboardBackground_->parentWidget());
    switch (surface.kind) {
        case Kind::dashboard: backgrounds->setCurrentWidget(dashboardBackground_); break;
        case Kind::drill:
        case Kind::results: backgrounds->setCurrentWidget(trainingBackground_); break;
        case Kind::onboarding:
        case Kind::recovery: backgrounds->setCurrentIndex(0); break;
    }
    toolbar_->setSurface(surface);
    followSurfaceChrome();
    configurator_->setConfiguration(windowConfiguration(surface));
}

void MainWindow::followSurfaceChrome() {
    const bool fullWindow = surface_.kind != MainWindowSurface::Kind::dashboard;
    QMenuBar* menu = menuBar();
    const int menuHeight = menu->sizeHint().height();
    if (menu->isHidden() != fullWindow) menu->setVisible(!fullWindow);
    // The window keeps its size: the strip takes the menu row's height.
    toolbar_->setFixedHeight(TWTitlebarElement::kHeight + (fullWindow ? menuHeight : 0));
    const bool recovery = surface_.kind == MainWindowSurface::Kind::recovery;
    if (screenBackdrop_->recovery != recovery) {
        screenBackdrop_->recovery = recovery;
        screenBackdrop_->update();
    }
}

void MainWindow::setScreenBackdrop(Backdrop paint) {
    screenBackdrop_->paint = std::move(paint);
    screenBackdrop_->update();
}

void MainWindow::updateScreenBackdrop() { screenBackdrop_->update(); }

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
