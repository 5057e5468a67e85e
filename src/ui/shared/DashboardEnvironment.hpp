#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "app/DashboardToolbarCoordinator.hpp"
#include "app/SidebarTab.hpp"
#include "drills/DrillDiagnosis.hpp"

namespace tarnwick {

class AppToastCenter;
class DatabaseManager;
class ShortcutHintState;
class SpellCheckEngine;

// What every view inside the window may read: the process-wide objects and
// the window's own flags and services. Views receive it from their parent;
// nothing here is created on reading.
struct DashboardEnvironment {
    DatabaseManager* databaseManager = nullptr;  // the process-wide manager
    SpellCheckEngine* spellCheckEngine = nullptr;  // none until the spelling services hand theirs in
    bool mainWindowShowsSidebar = true;
    DashboardToolbarCoordinator* toolbarCoordinator = nullptr;
    AppToastCenter* toastCenter = nullptr;
    ShortcutHintState* shortcutHints = nullptr;
};

// Launches one drill; the text is an already prepared drill text, none when
// the drill-text store is to provide one.
using StartDrill = std::function<void(const DrillDiagnosis&, std::optional<std::string> preparedText)>;
// Starts a plan session: the drills run one after another.
using StartPlanDrill = std::function<void(const std::vector<DrillDiagnosis>&)>;

// What a tab's view is built with.
struct TabViewContext {
    DashboardEnvironment environment;
    ValueBinding<SidebarTab> selectedTab;
    ValueBinding<bool> isShareMode;
    StartDrill onStartDrill;
    StartPlanDrill onStartPlanDrill;
    std::function<void()> showAboutSheet;
};

// Builds the view of one tab, anew on each selection; nullptr: the tab is not
// built yet and shows its placeholder.
using TabViewFactory = std::function<QWidget*(SidebarTab, const TabViewContext&)>;

}  // namespace tarnwick
