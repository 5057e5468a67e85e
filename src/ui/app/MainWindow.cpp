#include "ui/app/MainWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>

namespace tarnwick {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Tarnwick"));
    setObjectName(QStringLiteral("mainWindow"));
    setMinimumSize(900, 600);
    resize(1100, 720);

    QMenu* appMenu = menuBar()->addMenu(QStringLiteral("&Tarnwick"));
    QAction* quit = appMenu->addAction(QStringLiteral("&Quit Tarnwick"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QApplication::quit, Qt::QueuedConnection);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    auto* title = new QLabel(QStringLiteral("Tarnwick"), content);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.0);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch();
    setCentralWidget(content);
}

}  // namespace tarnwick
