// Every screen of the program in the real window, with seeded data: each text
// it draws fits where it is drawn or was drawn elided, and no text lies on
// another. Each screen leaves its picture as textfit-<screen>.png (with the
// face's name when it is not Inter). CTest runs these once with the program's
// faces and once with fontconfig hiding them (the desktop's DejaVu Sans).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QTest>

#include "Screenshots.hpp"
#include "TextFitAudit.hpp"
#include "app/DashboardToolbarCoordinator.hpp"
#include "app/MainWindowNavigationState.hpp"
#include "ui/app/DashboardSurface.hpp"
#include "ui/app/MainContentView.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "view_components/ShortcutHintState.hpp"
#include "view_components/StatusChipCenter.hpp"

namespace tarnwick {
namespace {

// The picture's name: the screen, and the face when it is not the program's own.
QString shotName(const QString& screen) {
    const QString family = QFontInfo(tokens::system13Regular()).family();
    const QString face = family == QLatin1String("Inter")
                             ? QString()
                             : QLatin1Char('-') + family.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("textfit-") + screen + face;
}

void settle(int rounds = 4) {
    for (int i = 0; i < rounds; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Audits `window` as it stands, saves its picture and fails the test on every
// text that does not fit.
void expectTextFits(QWidget& window, const QString& screen) {
    settle();
    test::renderAndSave(window, shotName(screen));
    const test::TextFitReport report = test::auditTextFit(window);
    EXPECT_FALSE(report.texts.empty()) << screen.toStdString() << ": no text recorded";
    EXPECT_TRUE(report.problems.isEmpty()) << report.describe(screen).toStdString();
}

// The window under the dashboard route: the real shell (toolbar, sidebar,
// content 800 x 500) around the tab views a test hands in.
struct WindowFrame {
    StatusChipCenter chips;
    MainWindowNavigationState navigation;
    DashboardToolbarCoordinator toolbar;
    std::shared_ptr<ShortcutHintState> hints = ShortcutHintState::create();
    MainWindow window;
    MainContentView* content = nullptr;
    ScopedConnection tabConnection;

    explicit WindowFrame(TabViewFactory tabs = {}) {
        setMotionReducedForTesting(true);
        provideShortcutHintState(&window, *hints);
        window.showStatusChips(chips);
        window.setToolbarCoordinator(toolbar);
        TabViewContext context;
        context.environment.toolbarCoordinator = &toolbar;
        context.environment.shortcutHints = hints.get();
        context.selectedTab = {[this] { return navigation.selectedTab(); },
                               [this](SidebarTab tab) { navigation.setSelectedTab(tab); }};
        context.isShareMode = {[this] { return navigation.isShareMode(); },
                               [this](bool on) { navigation.setShareMode(on); }};
        content = new MainContentView(std::move(context), std::move(tabs));
        window.setContent(new DashboardSurface(content->context().selectedTab, content));
        window.setSurface(surfaceFor(MainWindowAppRoute::dashboard, navigation));
        tabConnection = navigation.selectedTabChanged.connect([this](SidebarTab tab) { content->showTab(tab); });
        window.show();
        settle();
    }
    ~WindowFrame() { setMotionReducedForTesting(std::nullopt); }

    void show(SidebarTab tab) {
        navigation.setSelectedTab(tab);
        settle();
    }
};

TEST(ScreenTextFit, TheShellWithAStatusChipOnEveryPlaceholderTab) {
    WindowFrame frame;
    StatusChip chip;
    chip.id = "capture";
    chip.text = "Paused: checking field privacy";
    chip.tone = TWStatusTone::warning;
    chip.icon = "exclamationmark.triangle.fill";
    frame.chips.post(chip);
    for (const SidebarTab tab : {SidebarTab::overview, SidebarTab::settings}) {
        frame.show(tab);
        expectTextFits(frame.window, QStringLiteral("shell-%1").arg(int(tab)));
    }
}

}  // namespace
}  // namespace tarnwick
