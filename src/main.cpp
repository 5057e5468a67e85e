#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include "shared/AppPaths.hpp"
#include "shared/BuildInfo.hpp"
#include "shared/Preferences.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/shared/QtMainThreadExecutor.hpp"

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM (logout, `kill`) and SIGINT quit through the event loop, so the
// quit path runs as it does from the menu.
void quitOnTerminationSignals(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] ssize_t ignored = ::read(signalPipe[0], &byte, 1);
        QApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(tarnwick::build::kApplicationName));
    QApplication::setApplicationVersion(QString::fromUtf8(tarnwick::build::kApplicationVersion));
    QApplication::setDesktopFileName(QStringLiteral("tarnwick"));

    tarnwick::QtMainThreadExecutor mainThread;
    tarnwick::MainThreadExecutor::install(&mainThread);
    quitOnTerminationSignals(app);

    try {
        const auto paths = tarnwick::AppPaths::fromEnvironment();
        paths.ensureDataDir();
        paths.ensureConfigDir();
        paths.ensureStateDir();
    } catch (const tarnwick::AppPathsError& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Tarnwick cannot start"), QString::fromStdString(error.what()));
        return 1;
    }

    tarnwick::MainWindow window;
    window.show();

    if (auto problem = tarnwick::Preferences::standard().loadError()) {
        QTimer::singleShot(0, &window, [&window, text = QString::fromStdString(*problem)] {
            QMessageBox::warning(&window, QStringLiteral("Settings reset"), text);
        });
    }

    const int status = app.exec();
    tarnwick::Preferences::standard().synchronize();
    tarnwick::MainThreadExecutor::install(nullptr);
    return status;
}
