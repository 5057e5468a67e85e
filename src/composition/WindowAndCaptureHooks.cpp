#include "composition/WindowAndCaptureHooks.hpp"

#include <QMessageBox>

#include "composition/CaptureSlot.hpp"
#include "composition/MainWindowHost.hpp"
#include "composition/TrayServices.hpp"
#include "language/WordFrequencyIndex.hpp"
#include "language/WordList.hpp"
#include "ui/app/DesktopCaptureServices.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/shared/DialogLook.hpp"

namespace tarnwick {

void addCaptureHooks(TarnwickApp::Hooks& hooks, CaptureSlot& capture, MainWindowHost& window,
                     TaskHandle<void>& prewarm) {
    hooks.startCaptureFromSettings = [&capture, &window, &prewarm](std::function<void()> started) {
        window.noteCaptureStartRequested();
        capture.built().start([&window, &prewarm, started = std::move(started)] {
            window.show();
            // What the drills and the session figures read, once capture runs;
            // a quit stops the loading instead of waiting for it.
            prewarm = TaskPool::shared().submit(TaskPriority::utility, [](std::stop_token stop) {
                WordList::shared().prewarm(std::nullopt, stop);
                if (!stop.stop_requested()) WordFrequencyIndex::shared();
            });
            if (started) started();
        });
    };
    hooks.isCaptureTrusted = [&capture] { return capture.isCaptureTrusted(); };
    hooks.seedLanguageCandidates = [&capture] { capture.seedLanguageCandidates(); };
    hooks.runSpellBackfills = [&capture] { capture.built().runSpellBackfills(); };
    hooks.shutdownCapture = [&capture] { capture.shutdownAndWait(); };
}

void addWindowHooks(TarnwickApp::Hooks& hooks, MainWindowHost& window, TrayServices& tray) {
    hooks.startMenuBar = [&tray] { tray.start(); };
    hooks.stopMenuBar = [&tray] { tray.stopProvider(); };
    hooks.showFatalAlert = [&window](const std::string& message, std::function<void()> then) {
        window.show();
        QMessageBox alert(QMessageBox::Critical, QStringLiteral("Database Setup Failed"),
                          QStringLiteral("Database Setup Failed"), QMessageBox::NoButton, &window.window());
        alert.setInformativeText(QString::fromStdString(message));
        alert.addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole);
        applyDialogLook(alert);
        alert.exec();
        then();
    };
    hooks.showNotice = [&window](const std::string& message) {
        window.show();
        showAlert(&window.window(), QMessageBox::Information, QStringLiteral("Typing History"),
                  QString::fromStdString(message));
    };
    hooks.requestTermination = [&window] { window.requestQuit(); };
}

}  // namespace tarnwick
