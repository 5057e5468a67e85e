#include "composition/ProcessStart.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include <QApplication>

#include "diagnostics/CrashReporter.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "platform/linux/WaylandSession.hpp"
#include "shared/BuildInfo.hpp"
#include "shared/HeapTrim.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/AccessiblePopups.hpp"
#include "ui/shared/HelpTooltips.hpp"
#include "ui/shared/QtMainThreadExecutor.hpp"

namespace tarnwick {

void hardenProcess() {
    configureHeap();
    // Everything the program writes (database, journal, preferences) is the
    // user's alone.
    ::umask(0077);
    // Before anything is read.
    CrashReporter::disableCoreDumps();
}

void joinAccessibilityBusOnWayland() {
    if (isWaylandSession()) ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 0);
}

std::shared_ptr<LibsecretSecretStore> connectKeyringAhead() {
    auto secretStore = std::make_shared<LibsecretSecretStore>();
    secretStore->connectAhead();
    return secretStore;
}

void nameApplication() {
    QApplication::setApplicationName(QString::fromUtf8(build::kApplicationName));
    QApplication::setApplicationVersion(QString::fromUtf8(build::kApplicationVersion));
    QApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    tokens::installApplicationFont();
}

void installMainThread(QtMainThreadExecutor& mainThread) {
    MainThreadExecutor::install(&mainThread);
    QApplication::setQuitOnLastWindowClosed(false);
    HelpTooltips::install();
    AccessiblePopups::install();
}

}  // namespace tarnwick
