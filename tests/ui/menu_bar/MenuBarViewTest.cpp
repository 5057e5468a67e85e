#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTest>

#include "tests/ui/support/Screenshots.hpp"
#include "tests/ui/support/TextFitAudit.hpp"
#include "capture/InputSourceManager.hpp"
#include "capture/TypingLanguageSource.hpp"
#include "menu_bar/MenuBarWPMProvider.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "platform/fake/FakeInputSourceMonitor.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/menu_bar/MenuBarTestSupport.hpp"
#include "ui/menu_bar/MenuBarController.hpp"
#include "ui/menu_bar/MenuBarPresence.hpp"
#include "ui/menu_bar/MenuBarView.hpp"
#include "ui/menu_bar/SystemAppearance.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "update/UpdaterController.hpp"
#include "view_components/StatusChipCenter.hpp"

namespace tarnwick {
namespace {

namespace K = VirtualKeyCode;

template <typename Predicate>
bool processEventsUntil(Predicate done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// An updater that reports what the test says.
class ScriptedUpdater final : public Updater {
public:
    bool canCheckForUpdates() const override { return true; }
    void checkForUpdates() override {}
};

KeyStat keyRow(std::int64_t code, const char* text, std::int64_t presses, double mastery) {
    KeyStat row;
    row.keyChar = text;
    row.keycode = code;
    row.totalPresses = presses;
    row.masteryScore = mastery;
    return row;
}

// A popup on a real provider (today's WPM from bursts) with every service the
// test can steer: capture state, chips, languages and an updater.
class MenuBarViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        database.addBurst(72, 300);
        provider = std::make_unique<MenuBarWPMProvider>(MenuBarWPMProvider::Dependencies{
            .db = database.manager,
            .layoutIDProvider = [] { return std::string("us"); },
            .makeTimer = [] { return std::make_unique<test::RecordingTimer>(delays); },
            .mainThread = &database.mainThread(),
            .dayKey = [] { return std::string(test::kToday); }});
        updaterController = std::make_unique<UpdaterController>(UpdaterController::Dependencies{
            .updater = &updater, .bundleIdentifier = std::nullopt, .fileManager = UpdaterFileManager::standard(),
            .cachesDirectory = std::nullopt, .statusChipCenter = &chips,
            .makeTimer = [] { return std::make_unique<test::RecordingTimer>(delays); }});
    }
    void TearDown() override { provider->stop(); }

    void startProvider() {
        provider->start();
        ASSERT_TRUE(database.drainUntil([&] { return provider->wpm() == 72; }));
    }

    MenuBarView::Dependencies dependencies() {
        MenuBarView::Dependencies deps;
        deps.wpmProvider = provider.get();
        deps.captureState = [this] { return capture; };
        deps.captureChanged = &captureChanged;
        deps.setCaptureEnabled = [this](bool enabled) { captureSwitches.push_back(enabled); };
        deps.updaterController = updaterController.get();
        deps.statusChips = &chips;
        deps.typingLanguages = &languages;
        deps.figures.db = database.manager;
        deps.figures.mainThread = &database.mainThread();
        deps.openMainWindow = [this] { ++opened; };
        deps.quitApplication = [this] { ++quits; };
        deps.grantAccess = [this] { ++grants; };
        deps.retryCapture = [this] { ++retries; };
        return deps;
    }

    void fillFigures(MenuBarView& view) {
        DailyStat row;
        row.totalWords = 200;
        row.correctWords = 190;
        row.misspelledWords = 4;
        view.figures().applyTodayStats({row, CorrectionTimeAnalyzer::Cost{200'000, 3, 60'000}});
        view.figures().applyWeakKeys(
            {keyRow(K::a, "a", 40, 37.9), keyRow(K::s, "s", 40, 52), keyRow(K::r, "r", 60, 61), keyRow(K::t, "t", 30, 88)});
    }

    void announceUpdate() { updater.didFindValidUpdate.emit(UpdateItem{"1.4", "1.4.0"}); }

    static inline std::vector<double> delays;
    test::MenuBarDatabase database;
    std::unique_ptr<MenuBarWPMProvider> provider;
    StatusChipCenter chips;
    InMemoryTypingLanguages languages{{LanguageCode::english()}};
    ScriptedUpdater updater;
    std::unique_ptr<UpdaterController> updaterController;
    std::optional<MenuBarView::CaptureState> capture = MenuBarView::CaptureState{};
    Signal<> captureChanged;
    std::vector<bool> captureSwitches;
    int opened = 0, quits = 0, grants = 0, retries = 0;
};

TEST_F(MenuBarViewTest, FiguresLanguagesAndTheUpdateRowInBothSchemes) {
    startProvider();
    languages.set({LanguageCode::english(), *LanguageCode::make("de")});
    StatusChip chip;
    chip.id = "language";
    chip.text = "Typing German? Add it";
    chips.post(chip);
    announceUpdate();
    for (const bool dark : {false, true}) {
        MenuBarView view(dependencies(), dark);
        fillFigures(view);
        QApplication::processEvents();
        view.bringUpToDate();  // hidden: built when looked at
        EXPECT_EQ(view.wpmText(), "72");
        QStringList captions;
        for (const QLabel* label : view.findChildren<QLabel*>()) captions << label->text();
        // The speed is today's output, named as the Dashboard names it, not the card's headline "WPM".
        EXPECT_TRUE(captions.contains("Output"));
        EXPECT_FALSE(captions.contains("WPM"));
        EXPECT_EQ(view.weakKeyTexts(), (QStringList{"A 37%", "S 52%", "R 61%"}));
        EXPECT_TRUE(view.showsLanguagePills());
        EXPECT_TRUE(view.showsLanguageChip());
        EXPECT_EQ(view.actionTitles(),
                  (QStringList{"Update Available", "Open Tarnwick", "Pause Monitoring", "Quit Tarnwick"}));
        EXPECT_EQ(view.badgeText(), "ACTIVE");
        EXPECT_EQ(view.badgeColor(), dark ? tokens::teal() : tokens::controlAccentColor());
        EXPECT_EQ(view.width(), MenuBarView::kWidth);
        test::renderAndSave(view, dark ? "menu_bar_popup_dark" : "menu_bar_popup_light");
        const test::TextFitReport fit = test::auditTextFit(view);
        EXPECT_TRUE(fit.problems.isEmpty()) << fit.describe(QStringLiteral("popup")).toStdString();
    }
    // The longest capture badge, a privacy check under way, fits its capsule.
    capture = MenuBarView::CaptureState{CaptureStatus::secureFieldDetectionUncertain,
                                        CaptureStatus::secureFieldDetectionUncertain, std::string("Privacy check refresh")};
    MenuBarView view(dependencies(), true);
    fillFigures(view);
    QApplication::processEvents();
    view.bringUpToDate();
    test::renderAndSave(view, "menu_bar_popup_privacy_check");
    const test::TextFitReport fit = test::auditTextFit(view);
    EXPECT_TRUE(fit.problems.isEmpty()) << fit.describe(QStringLiteral("popup, privacy check")).toStdString();
}

TEST_F(MenuBarViewTest, PlaceholdersBeforeAnyFigure) {
    MenuBarView view(dependencies(), true);
    EXPECT_EQ(view.wpmText(), "--");
    EXPECT_EQ(view.weakKeyTexts(), (QStringList{"\u2013 \u2013"}));
    EXPECT_FALSE(view.showsLanguagePills());  // one language: no pills
    EXPECT_FALSE(view.showsLanguageChip());
    EXPECT_EQ(view.actionTitles().front(), "Open Tarnwick");
    test::renderAndSave(view, "menu_bar_popup_empty_dark");
}

// Hidden, the popup builds its rows only when they are read or it is shown;
// a change while hidden marks them for that.
TEST_F(MenuBarViewTest, AHiddenPopupRebuildsWhenReadOrShown) {
    MenuBarView view(dependencies(), true);
    EXPECT_TRUE(view.findChildren<QLabel*>().isEmpty());
    EXPECT_FALSE(view.actionTitles().isEmpty());
    StatusChip chip;
    chip.id = "language";
    chip.text = "Typing German? Add it";
    chips.post(chip);
    QApplication::processEvents();
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("menuBar.languageChip")), nullptr);
    EXPECT_TRUE(view.showsLanguageChip());

    capture = MenuBarView::CaptureState{CaptureStatus::paused, CaptureStatus::paused, std::nullopt};
    captureChanged.emit();
    QApplication::processEvents();
    const auto buttonTitles = [&view] {
        QStringList titles;
        for (const auto* button : view.findChildren<QAbstractButton*>()) titles << button->accessibleName();
        return titles;
    };
    EXPECT_FALSE(buttonTitles().contains("Resume Monitoring"));
    view.show();
    EXPECT_TRUE(buttonTitles().contains("Resume Monitoring"));
    view.hide();
}

TEST_F(MenuBarViewTest, CaptureRowAndBadgeFollowTheCaptureState) {
    using S = CaptureStatus;
    MenuBarView view(dependencies(), false);

    capture = MenuBarView::CaptureState{S::paused, S::paused, std::nullopt};
    captureChanged.emit();
    ASSERT_TRUE(processEventsUntil([&] { return view.actionTitles().contains("Resume Monitoring"); }));
    EXPECT_EQ(view.badgeText(), "PAUSED");
    EXPECT_EQ(view.badgeColor(), tokens::yellow());
    test::renderAndSave(view, "menu_bar_popup_paused_light");
    view.triggerAction("Resume Monitoring");
    EXPECT_EQ(captureSwitches, (std::vector<bool>{true}));

    capture = MenuBarView::CaptureState{S::permissionMissing, S::permissionMissing, std::nullopt};
    captureChanged.emit();
    ASSERT_TRUE(processEventsUntil([&] { return view.actionTitles().contains("Grant Accessibility Access"); }));
    EXPECT_EQ(view.badgeText(), "CAPTURE UNAVAILABLE: ACCESSIBILITY PERMISSION REQUIRED");
    EXPECT_EQ(view.badgeColor(), tokens::orange());
    test::renderAndSave(view, "menu_bar_popup_permission_light");
    view.triggerAction("Grant Accessibility Access");
    EXPECT_EQ(grants, 1);

    capture = MenuBarView::CaptureState{S::persistenceOverloaded, S::persistenceOverloaded, std::nullopt};
    captureChanged.emit();
    ASSERT_TRUE(processEventsUntil([&] { return view.actionTitles().contains("Waiting for storage"); }));
    view.triggerAction("Waiting for storage");  // inert
    EXPECT_EQ(captureSwitches.size(), 1u);
    EXPECT_EQ(grants + retries, 1);

    capture = MenuBarView::CaptureState{S::active, S::active, std::nullopt};
    captureChanged.emit();
    ASSERT_TRUE(processEventsUntil([&] { return view.actionTitles().contains("Pause Monitoring"); }));
    view.triggerAction("Pause Monitoring");
    EXPECT_EQ(captureSwitches, (std::vector<bool>{true, false}));
}

TEST_F(MenuBarViewTest, OpenWaitsForThePopupToGoAndQuitIsImmediate) {
    MenuBarView view(dependencies(), true);
    int dismissed = 0;
    auto watch = view.dismissRequested.connect([&] { ++dismissed; });
    view.triggerAction("Open Tarnwick");
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(processEventsUntil([&] { return opened == 1; }));
    view.triggerAction("Quit Tarnwick");
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(dismissed, 2);
}

TEST_F(MenuBarViewTest, ShownPopupObservesTodaysFiguresAndStopsWhenHidden) {
    database.write([](Connection& db) {
        DailyStat row;
        row.date = test::kToday;
        row.inputSourceId = "";
        row.totalWords = 10;
        row.correctWords = 9;
        insertRecord(db, row);
    });
    auto deps = dependencies();
    deps.figures.dayKey = [] { return std::string(test::kToday); };
    MenuBarView view(deps, false);
    view.show();
    EXPECT_TRUE(database.drainUntil([&] { return view.figures().cleanRate() == "90.0%"; }));
    view.hide();
    EXPECT_FALSE(view.figures().isObserving());
}

TEST_F(MenuBarViewTest, ALayoutSwitchWhileShownRefreshesTheSpeedAndTheFigures) {
    const std::string us = "com.apple.keylayout.US", german = "com.apple.keylayout.German";
    database.addBurst(40, 100, us);
    database.addBurst(90, 100, german);
    database.write([&](Connection& db) {
        for (const auto& [source, correct] : {std::pair{us, 9}, std::pair{german, 5}}) {
            DailyStat row;
            row.date = test::kToday;
            row.inputSourceId = source;
            row.totalWords = 10;
            row.correctWords = correct;
            insertRecord(db, row);
        }
    });
    FakeInputSourceMonitor monitor;
    auto inputs = InputSourceManager::create(monitor, database.mainThread());
    MenuBarWPMProvider layoutProvider({.db = database.manager,
                                       .layoutIDProvider = [&] { return inputs->currentLayoutID(); },
                                       .makeTimer = [] { return std::make_unique<test::RecordingTimer>(delays); },
                                       .mainThread = &database.mainThread(),
                                       .dayKey = [] { return std::string(test::kToday); }});
    layoutProvider.start();
    auto deps = dependencies();
    deps.wpmProvider = &layoutProvider;
    deps.inputSources = inputs.get();
    deps.figures.dayKey = [] { return std::string(test::kToday); };
    MenuBarView view(deps, true);
    view.show();
    ASSERT_TRUE(database.drainUntil([&] { return view.figures().cleanRate() == "90.0%" && layoutProvider.wpm() == 40; }));

    InputSourceInfo info;
    info.id = german;
    info.name = "German";
    monitor.select(info);
    EXPECT_TRUE(database.drainUntil([&] { return view.figures().cleanRate() == "50.0%"; }));
    EXPECT_TRUE(database.drainUntil([&] { return layoutProvider.wpm() == 90; }));
    view.hide();
    layoutProvider.stop();
}

// --- the tray item

class MenuBarControllerTest : public MenuBarViewTest {
protected:
    MenuBarController::Dependencies controllerDependencies() {
        MenuBarController::Dependencies deps;
        deps.view = dependencies();
        deps.systemAppearance = &appearance;
        deps.statusItemChanged = [this](bool shown) { itemStates.push_back(shown); };
        deps.trayAvailable = [this] { return trayAvailable; };
        deps.steadyMs = [this] { return steadyMs; };
        return deps;
    }

    SystemAppearance appearance{false};
    bool trayAvailable = true;
    std::int64_t steadyMs = 0;  // the controller's clock: moves when a test moves it
    std::vector<bool> itemStates;
};

TEST_F(MenuBarControllerTest, TrayImagesCarryTheFigure) {
    for (const int wpm : {0, 72, 188}) {
        const QImage image = MenuBarController::renderIcon(wpm);
        EXPECT_EQ(image.size(), QSize(MenuBarController::kIconPixels, MenuBarController::kIconPixels));
        test::saveScreenshot(image, QStringLiteral("menu_bar_tray_%1wpm").arg(wpm));
    }
    EXPECT_NE(MenuBarController::renderIcon(72), MenuBarController::renderIcon(188));
    EXPECT_EQ(MenuBarController::titleFor(std::nullopt), "Output 0 WPM");
    EXPECT_EQ(MenuBarController::titleFor(72), "Output 72 WPM");
}

TEST_F(MenuBarControllerTest, TitleRedrawsOnlyWhenTheFigureChanges) {
    MenuBarController controller(controllerDependencies(), MenuBarAppearanceMode::automatic);
    controller.setUp();
    EXPECT_EQ(controller.title(), "Output 0 WPM");
    EXPECT_EQ(controller.statusItem()->toolTip(), "Output 0 WPM");
    controller.refreshTitle();
    EXPECT_EQ(controller.iconRedrawCount(), 1);
    startProvider();
    controller.refreshTitle();
    controller.refreshTitle();
    EXPECT_EQ(controller.title(), "Output 72 WPM");
    EXPECT_EQ(controller.iconRedrawCount(), 2);
}

TEST_F(MenuBarControllerTest, ATrayHostThatGoesAwayIsReportedAndTearDownIsFinal) {
    MenuBarController controller(controllerDependencies(), MenuBarAppearanceMode::automatic);
    controller.setUp();
    EXPECT_EQ(itemStates, (std::vector<bool>{true}));
    controller.checkTrayAvailability();
    EXPECT_EQ(itemStates.size(), 1u);  // only changes are told

    trayAvailable = false;
    controller.checkTrayAvailability();
    EXPECT_EQ(itemStates, (std::vector<bool>{true, false}));
    EXPECT_FALSE(controller.hasStatusItem());
    trayAvailable = true;
    controller.checkTrayAvailability();
    EXPECT_TRUE(controller.hasStatusItem());

    controller.tearDown();
    EXPECT_EQ(controller.statusItem(), nullptr);
    EXPECT_EQ(itemStates, (std::vector<bool>{true, false, true, false}));
    controller.tearDown();
    controller.checkTrayAvailability();
    EXPECT_EQ(itemStates.size(), 4u);
}

TEST_F(MenuBarControllerTest, ToggleOpensAndClosesThePopup) {
    MenuBarController controller(controllerDependencies(), MenuBarAppearanceMode::dark);
    controller.setUp();
    controller.togglePopover();
    EXPECT_TRUE(controller.isPopoverShown());
    EXPECT_TRUE(controller.view()->isVisible());
    controller.togglePopover();
    EXPECT_FALSE(controller.isPopoverShown());
    // The press that closed it was on the item: that click does not reopen it.
    controller.togglePopover();
    EXPECT_FALSE(controller.isPopoverShown());
    steadyMs += 300;  // a later click
    controller.togglePopover();
    EXPECT_TRUE(controller.isPopoverShown());
    // Screen readers reach the shown popup from the application, though Qt
    // leaves popups out, and find it gone once it is hidden.
    const auto listed = [&] {
        QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
        for (int i = 0; application && i < application->childCount(); ++i) {
            QAccessibleInterface* window = application->child(i);
            if (window && window->object() == controller.popover())
                return application->indexOfChild(window) == i && window->text(QAccessible::Name) == "Tarnwick";
        }
        return false;
    };
    EXPECT_TRUE(listed());
    controller.popover()->hide();
    EXPECT_FALSE(listed());
    steadyMs += 300;
    controller.togglePopover();
    EXPECT_TRUE(listed());
    controller.view()->triggerAction("Open Tarnwick");
    EXPECT_FALSE(controller.isPopoverShown());
}

TEST_F(MenuBarControllerTest, AppearanceFollowsTheDesktopOnlyInAutomaticMode) {
    MenuBarController controller(controllerDependencies(), MenuBarAppearanceMode::automatic);
    controller.setUp();
    EXPECT_FALSE(controller.view()->isDark());
    appearance.setDark(true);
    EXPECT_TRUE(controller.view()->isDark());

    controller.setAppearanceMode(MenuBarAppearanceMode::light);
    EXPECT_FALSE(controller.view()->isDark());
    const MenuBarView* built = controller.view();
    appearance.setDark(false);
    appearance.setDark(true);
    EXPECT_EQ(controller.view(), built);  // a fixed mode ignores the desktop
    controller.setAppearanceMode(MenuBarAppearanceMode::light);
    EXPECT_EQ(controller.view(), built);
}

TEST_F(MenuBarControllerTest, TheSettingsCreateRemoveAndRestyleTheItem) {
    test::TempHome home;
    Preferences preferences(home.path() / "preferences.json");
    preferences.registerDefaults({{"showInMenuBar", true}, {"menuBarAppearanceMode", "auto"}});
    preferences.set("menuBarAppearanceMode", "Dark");  // no raw value: automatic
    MenuBarPresence presence(controllerDependencies(), preferences);
    EXPECT_EQ(presence.controller(), nullptr);  // nothing before the database opens
    presence.start();
    ASSERT_NE(presence.controller(), nullptr);
    EXPECT_EQ(presence.controller()->appearanceMode(), MenuBarAppearanceMode::automatic);
    const MenuBarController* first = presence.controller();

    preferences.set("showInMenuBar", true);  // already on: no second item
    QApplication::processEvents();
    EXPECT_EQ(presence.controller(), first);
    preferences.set("menuBarAppearanceMode", "dark");
    ASSERT_TRUE(processEventsUntil([&] { return presence.controller()->appearanceMode() == MenuBarAppearanceMode::dark; }));
    EXPECT_TRUE(presence.controller()->view()->isDark());

    preferences.set("showInMenuBar", false);
    ASSERT_TRUE(processEventsUntil([&] { return presence.controller() == nullptr; }));
    EXPECT_EQ(itemStates.back(), false);
    preferences.set("showInMenuBar", true);
    ASSERT_TRUE(processEventsUntil([&] { return presence.controller() != nullptr; }));
    EXPECT_EQ(presence.controller()->appearanceMode(), MenuBarAppearanceMode::dark);
    EXPECT_TRUE(presence.controller()->hasStatusItem());
}

}  // namespace
}  // namespace tarnwick
