// The main window's shell as the application builds it under the dashboard
// route, with a text field in its content, for end-to-end runs with xdotool.
// Prints one line per observed change: "tab <raw>", "field <text>",
// "badges on|off", "content <w>x<h>"; "ready" once shown.
#include <cstdio>

#include <QApplication>
#include <QLineEdit>
#include <QResizeEvent>
#include <QTimer>

#include "app/DashboardToolbarCoordinator.hpp"
#include "app/MainWindowNavigationState.hpp"
#include "ui/app/ContentView.hpp"
#include "ui/app/DashboardSurface.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/app/SidebarView.hpp"
#include "ui/shared/QtMainThreadExecutor.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "view_components/ShortcutHintState.hpp"
#include "view_components/StatusChipCenter.hpp"

using namespace tarnwick;

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class ContentSizeReporter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            const auto size = static_cast<QResizeEvent*>(event)->size();
            say(QStringLiteral("content %1x%2").arg(size.width()).arg(size.height()));
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QtMainThreadExecutor mainThread;
    MainThreadExecutor::install(&mainThread);
    const auto hints = ShortcutHintState::create();
    installShortcutHintMonitor(*hints);

    MainWindowNavigationState navigation;
    DashboardToolbarCoordinator toolbar;
    MainWindow window;
    window.setWindowTitle(QStringLiteral("Tarnwick shell test"));
    provideShortcutHintState(&window, *hints);
    window.showStatusChips(StatusChipCenter::shared());
    window.setToolbarCoordinator(toolbar);
    ContentView::Dependencies deps;
    deps.navigation = &navigation;
    deps.toolbarCoordinator = &toolbar;
    deps.isStartupReady = [](std::function<void(bool)> answer) { answer(false); };
    auto* content = new ContentView(std::move(deps));
    window.setContent(content);
    const auto follow = [&] { window.setSurface(surfaceFor(MainWindowAppRoute::dashboard, navigation)); };
    follow();
    auto tabWatch = navigation.selectedTabChanged.connect([&](SidebarTab tab) {
        follow();
        say(QStringLiteral("tab ") + QString::fromUtf8(rawValue(tab).data(), qsizetype(rawValue(tab).size())));
    });

    auto* field = new QLineEdit(&window.contentArea());
    field->setObjectName(QStringLiteral("testField"));
    field->setGeometry(300, 380, 240, 26);
    QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) { say(QStringLiteral("field ") + text); });
    ContentSizeReporter sizes;
    window.contentArea().installEventFilter(&sizes);

    bool badges = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool shown = content->dashboardSurface()->sidebar()->badgePresence() > 0.99;
        if (shown == badges) return;
        badges = shown;
        say(shown ? QStringLiteral("badges on") : QStringLiteral("badges off"));
    });
    poll.start(20);

    window.show();
    field->show();
    field->setFocus();
    QTimer::singleShot(0, [] { say(QStringLiteral("ready")); });
    return app.exec();
}
