#include "composition/WindowContent.hpp"

#include "app/AppResetManager.hpp"
#include "app/OverviewServices.hpp"
#include "capture/SpellCheckEngine.hpp"
#include "composition/CaptureSlot.hpp"
#include "composition/DrillsBuilder.hpp"
#include "composition/MainWindowHost.hpp"
#include "composition/OnboardingBuilder.hpp"
#include "learner/MasteryRecomputeScheduler.hpp"
#include "overview/OverviewStore.hpp"
#include "platform/linux/ApplicationIdTable.hpp"
#include "platform/linux/DesktopEntryApplications.hpp"
#include "platform/linux/HunspellSpellChecker.hpp"
#include "sounds/KeypressSoundEngine.hpp"
#include "sounds/SoundPackManager.hpp"
#include "ui/app/SystemLinks.hpp"
#include "ui/overview/OverviewTab.hpp"
#include "ui/settings/SettingsTab.hpp"

namespace tarnwick {

std::shared_ptr<AppDisplayNames> WindowContent::makeAppDisplayNames() {
    // Capture rewrites the ids of well-known programs (terminals, browsers):
    // their desktop entries are found under the ids they came from.
    return std::make_shared<AppDisplayNames>(
        std::make_shared<DesktopEntryApplications>(),
        [](const std::string& bundleId) { return ApplicationIdTable::desktopIds(bundleId); });
}

WindowContent::WindowContent(Parts parts) : parts_(std::move(parts)), appIcons_(*parts_.appNames) {}

AppController::Onboarding WindowContent::onboarding() const {
    return buildOnboarding(*parts_.capture, *parts_.preferences, *parts_.app);
}

AppController::Drills WindowContent::drills() const {
    return buildDrills(
        DrillsParts{*parts_.capture, parts_.database, *parts_.preferences, parts_.drillTexts, *parts_.mastery});
}

ContentView::Dependencies WindowContent::contentViewDependencies() {
    ContentView::Dependencies content;
    auto* mastery = parts_.mastery;
    content.masteryRecomputed = &mastery->recomputed();
    content.recomputeMasteryIfDue = [mastery] { mastery->runIfDue(); };
    content.storeHooks.start[DashboardStartupCoordinator::StartupStore::overview] = [overview = parts_.overview] {
        if (overview->store()) overview->store()->start();
    };
    content.tabViews = [this](SidebarTab tab, const TabViewContext& context) -> QWidget* {
        if (tab == SidebarTab::overview) {
            const auto& store = parts_.overview->store();
            return store ? makeOverviewTab(store, context, appIcons_) : nullptr;
        }
        return tab == SidebarTab::settings ? makeSettingsTab(context) : nullptr;
    };
    return content;
}

QWidget* WindowContent::makeSettingsTab(const TabViewContext& context) {
    auto& capture = *parts_.capture;
    SettingsTab::Dependencies view;
    view.store = parts_.settings;
    view.database = parts_.database.get();
    view.backups = parts_.backups;
    view.secretStore = parts_.secretStore;
    view.preferences = parts_.preferences;
    view.coordinator = [&capture] { return capture.coordinator(); };
    view.setExcludePrivateBrowsing = [&capture](bool exclude) { capture.setExcludePrivateBrowsing(exclude); };
    view.isCaptureTrusted = [&capture] { return capture.isCaptureTrusted(); };
    view.openAccessibilitySettings = [] { openAccessibilitySettings(); };
    view.appIcon = [icons = &appIcons_](const std::string& id) { return icons->appIcon(id); };
    view.installedApplications = [] {
        std::vector<SettingsTab::ApplicationChoice> choices;
        for (auto& listed : DesktopEntryApplications().listApplications()) {
            choices.push_back({std::move(listed.applicationId), std::move(listed.name)});
        }
        return choices;
    };
    view.sounds = &KeypressSoundEngine::shared();
    view.soundPacks = &SoundPackManager::shared();
    view.showAboutSheet = context.showAboutSheet;
    view.requestFullResetAndQuit = [window = parts_.window] {
        AppResetManager::shared().requestFullReset();
        if (auto* controller = window->builtController()) controller->requestQuit();
    };
    view.generateDiagnosticReport = [&capture](std::function<void(std::string)> onReport) {
        capture.generateDiagnosticReport(std::move(onReport));
    };
    view.availableSpellingLanguages = [] { return HunspellSpellChecker().availableLanguages(); };
    view.reloadLearnedWords = [&capture] {
        if (auto* spelling = capture.spellCheckEngine()) spelling->reloadLearnedWords();
    };
    return new SettingsTab(std::move(view));
}

}  // namespace tarnwick
