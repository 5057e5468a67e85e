#pragma once

#include <memory>

#include "ui/app/AppController.hpp"
#include "ui/app/ContentView.hpp"
#include "ui/shared/AppIcons.hpp"
#include "view_components/AppDisplayNames.hpp"

namespace tarnwick {

class CaptureSlot;
class DatabaseBackupManager;
class DatabaseManager;
class DrillTextsAfterSummaries;
class MainWindowHost;
class MasteryRecomputeScheduler;
class OverviewServices;
class Preferences;
class SecretStore;
class SettingsStore;
class TarnwickApp;

// What the window shows and runs, asked for each time the window is built:
// the dashboard beyond its own tab stores (the Overview tab over the overview
// store, with the icons of the applications it lists, from their desktop
// entries; the Settings tab over the process's settings, database, backups
// and capture; the mastery runs the Keyboard and Training tabs follow), the
// onboarding (OnboardingBuilder) and the drills (DrillsBuilder). Main thread.
class WindowContent {
public:
    // Each outlives the content; `capture` is read when a screen asks for it.
    struct Parts {
        TarnwickApp* app = nullptr;
        SettingsStore* settings = nullptr;
        std::shared_ptr<DatabaseManager> database;
        std::shared_ptr<DatabaseBackupManager> backups;
        std::shared_ptr<SecretStore> secretStore;
        Preferences* preferences = nullptr;
        CaptureSlot* capture = nullptr;
        MasteryRecomputeScheduler* mastery = nullptr;
        std::shared_ptr<DrillTextsAfterSummaries> drillTexts;
        const OverviewServices* overview = nullptr;
        MainWindowHost* window = nullptr;  // "Delete Everything" quits through its controller
        std::shared_ptr<AppDisplayNames> appNames;  // the names and entries of recorded applications
    };

    // The installed applications behind recorded application ids, found
    // through their desktop entries (also for the ids capture rewrites).
    static std::shared_ptr<AppDisplayNames> makeAppDisplayNames();

    explicit WindowContent(Parts parts);
    WindowContent(const WindowContent&) = delete;
    WindowContent& operator=(const WindowContent&) = delete;

    ContentView::Dependencies contentViewDependencies();
    AppController::Onboarding onboarding() const;
    AppController::Drills drills() const;

private:
    QWidget* makeSettingsTab(const TabViewContext& context);

    Parts parts_;
    AppIcons appIcons_;
};

}  // namespace tarnwick
