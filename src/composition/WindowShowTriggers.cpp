#include "composition/WindowShowTriggers.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "app/TarnwickApp.hpp"
#include "composition/MainWindowHost.hpp"
#include "shared/Preferences.hpp"
#include "ui/app/InstanceActivation.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/shared/DialogLook.hpp"

namespace tarnwick {

namespace {

// Shows the window with the alert on preferences that could not be read, once the event loop runs.
void sayPreferencesReset(QApplication& app, MainWindowHost& window, const Preferences& preferences) {
    const auto problem = preferences.loadError();
    if (!problem) return;
    QTimer::singleShot(0, &app, [&window, text = QString::fromStdString(*problem)] {
        window.show();
        showAlert(&window.window(), QMessageBox::Warning, QStringLiteral("Settings reset"), text);
    });
}

}  // namespace

WindowShowTriggers::WindowShowTriggers(QApplication& app, TarnwickApp& tarnwickApp, MainWindowHost& window,
                                       const std::filesystem::path& dataFolder, const Preferences& preferences)
    : stateWatch_(tarnwickApp.stateChanged().connect([&window] { window.show(); })),
      finishWatch_(tarnwickApp.bootstrapFinished().connect([&window] {
          if (!window.captureStartRequested()) window.show();
      })) {
    QTimer::singleShot(kWindowAtTheLatestMs, &app, [&window] { window.show(); });
    activation_ = std::make_unique<InstanceActivation>(dataFolder, [&window] { window.activate(); });
    sayPreferencesReset(app, window, preferences);
}

WindowShowTriggers::~WindowShowTriggers() = default;

}  // namespace tarnwick
