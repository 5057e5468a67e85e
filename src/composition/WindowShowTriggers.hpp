#pragma once

#include <filesystem>
#include <memory>

#include "shared/Signal.hpp"

class QApplication;

namespace tarnwick {

class InstanceActivation;
class MainWindowHost;
class Preferences;
class TarnwickApp;

// When the window shows other than through capture's start: start-up
// problems and the onboarding show it at once (the application's state
// changes), so does the end of the start-up chain when capture's start was
// not asked for, and so does a start that takes long (a second at the
// latest: a long database check after an unclean exit, a slow keyring). A
// second launch brings it to the front, and preferences that could not be
// read (reset to their defaults) are said in an alert once the event loop
// runs. Made last before the event loop; every part outlives the triggers.
class WindowShowTriggers {
public:
    WindowShowTriggers(QApplication& app, TarnwickApp& tarnwickApp, MainWindowHost& window,
                       const std::filesystem::path& dataFolder, const Preferences& preferences);
    WindowShowTriggers(const WindowShowTriggers&) = delete;
    WindowShowTriggers& operator=(const WindowShowTriggers&) = delete;
    ~WindowShowTriggers();

    // The window shows by then even when capture is not running yet.
    static constexpr int kWindowAtTheLatestMs = 1000;

private:
    ScopedConnection stateWatch_;
    ScopedConnection finishWatch_;
    std::unique_ptr<InstanceActivation> activation_;
};

}  // namespace tarnwick
