#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenuBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <map>

#include "tests/ui/support/Screenshots.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/update/QtManifestFetcher.hpp"
#include "ui/update/UpdateCommands.hpp"
#include "ui/update/UpdateWindow.hpp"
#include "update/FeedUpdater.hpp"
#include "tests/update/UpdateTestSupport.hpp"
#include "update/UpdaterController.hpp"
#include "view_components/StatusChipCenter.hpp"

namespace tarnwick {
namespace {

// A plain HTTP/1.0 responder on the loopback address: one answer per path,
// 404 otherwise; every request's path and time are recorded.
class LocalFeedServer {
public:
    LocalFeedServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }
    void serve(const std::string& path, std::string body) { bodies_[path] = std::move(body); }
    void redirect(const std::string& path, std::string location) { redirects_[path] = std::move(location); }
    // Answers without a Content-Length, so only the body's bytes show its size.
    bool omitLength = false;
    std::vector<std::pair<std::string, qint64>> requests;  // path, ms since construction

private:
    void answer(QTcpSocket* socket) {
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) return;
        const std::string path = buffer.split(' ').value(1).toStdString();
        pending_.erase(socket);
        requests.emplace_back(path, clock_.elapsed());
        const auto it = bodies_.find(path);
        QByteArray response;
        if (const auto moved = redirects_.find(path); moved != redirects_.end()) {
            response = "HTTP/1.0 302 Found\r\nLocation: " + QByteArray::fromStdString(moved->second) +
                       "\r\nContent-Length: 0\r\n\r\n";
        } else if (it == bodies_.end()) {
            response = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        } else {
            response = "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n";
            if (!omitLength)
                response += "Content-Length: " + QByteArray::number(static_cast<qsizetype>(it->second.size())) + "\r\n";
            response += "\r\n" + QByteArray::fromStdString(it->second);
        }
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QElapsedTimer clock_ = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    std::map<std::string, std::string> bodies_;
    std::map<std::string, std::string> redirects_;
    std::map<QTcpSocket*, QByteArray> pending_;
};

// The program's update stack against the local feed: the real fetcher, updater,
// controller and timers.
struct UpdateStack {
    test::TempDir dir;
    test::TestSigningKey key;
    Preferences preferences{dir / "preferences.json"};
    StatusChipCenter chips;
    QtManifestFetcher fetcher;
    std::unique_ptr<FeedUpdater> updater;
    std::unique_ptr<UpdaterController> controller;
    std::vector<std::pair<int, UpdateErrorPtr>> cycles;
    ScopedConnection cycleWatch;

    explicit UpdateStack(const std::string& feed) {
        preferences.set(FeedUpdater::kFeedURLKey, feed);
        const auto makeTimer = [] { return std::make_unique<QtOneShotTimer>(); };
        updater = std::make_unique<FeedUpdater>(FeedUpdater::Dependencies{
            .fetcher = &fetcher,
            .preferences = &preferences,
            .publicKey = key.publicKeyBase64(),
            .runningVersion = "0.1.0",
            .cacheFolder = dir / "cache" / "tarnwick" / std::string(kUpdaterIdentifier),
            .makeTimer = makeTimer});
        controller = std::make_unique<UpdaterController>(UpdaterController::Dependencies{
            .updater = updater.get(),
            .bundleIdentifier = "tarnwick",
            .cachesDirectory = dir / "cache",
            .statusChipCenter = &chips,
            .makeTimer = makeTimer});
        cycleWatch = updater->didFinishUpdateCycle.connect(
            [this](const int& kind, const UpdateErrorPtr& error) { cycles.emplace_back(kind, error); });
    }
    // Runs the event loop until `count` check cycles have ended, or 10 s passed.
    bool waitForCycles(std::size_t count, int extraMs = 0) {
        QElapsedTimer clock;
        clock.start();
        while (cycles.size() < count && clock.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        const qint64 settleUntil = clock.elapsed() + extraMs;
        while (clock.elapsed() < settleUntil) QApplication::processEvents(QEventLoop::AllEvents, 20);
        return cycles.size() >= count;
    }
};

std::int64_t userCheckErrors() { return test::counterValue("updater.cycle.finished", {{"check", "updates"}, {"result", "error"}}); }

}  // namespace

TEST(UpdaterNetwork, ASignedNewerManifestShowsTheUpdateChip) {
    LocalFeedServer server;
    UpdateStack stack(server.url("/feed.json"));
    const std::string manifest = R"({"version":"0.2.0","displayVersion":"0.2"})";
    // A redirect within this machine is followed.
    server.redirect("/feed.json", server.url("/current.json"));
    server.serve("/current.json", manifest);
    server.serve("/feed.json.sig", stack.key.sign(manifest));

    stack.controller->checkForUpdates();
    ASSERT_TRUE(stack.waitForCycles(1));
    EXPECT_FALSE(stack.cycles[0].second);
    EXPECT_EQ(stack.controller->availableUpdate(), (UpdaterController::AvailableUpdate{"0.2", "0.2.0"}));
    ASSERT_EQ(stack.chips.independentChips().size(), 1u);
    EXPECT_EQ(stack.chips.independentChips()[0].text, "UPDATE");
    EXPECT_TRUE(stack.controller->canCheckForUpdates());
}

TEST(UpdaterNetwork, RefusedManifestsAnnounceNothingAndAreCounted) {
    struct Row {
        const char* name;
        std::function<void(LocalFeedServer&, UpdateStack&)> serve;
        UpdaterErrorCode code;
        const char* mentions = "";  // in the error's description
    };
    const std::string newer = R"({"version":"0.2.0"})";
    const std::vector<Row> rows = {
        {"bad signature",
         [&](LocalFeedServer& s, UpdateStack&) {
             s.serve("/feed.json", newer);
             s.serve("/feed.json.sig", test::TestSigningKey().sign(newer));
         },
         UpdaterErrorCode::signatureInvalid},
        {"older version",
         [](LocalFeedServer& s, UpdateStack& stack) {
             const std::string older = R"({"version":"0.0.9"})";
             s.serve("/feed.json", older);
             s.serve("/feed.json.sig", stack.key.sign(older));
         },
         UpdaterErrorCode::downgradeRefused},
        {"malformed",
         [](LocalFeedServer& s, UpdateStack& stack) {
             const std::string broken = R"({"version":)";
             s.serve("/feed.json", broken);
             s.serve("/feed.json.sig", stack.key.sign(broken));
         },
         UpdaterErrorCode::manifestMalformed},
        {"oversized",
         [](LocalFeedServer& s, UpdateStack& stack) {
             const std::string huge = R"({"version":"0.2.0","pad":")" + std::string(kMaxManifestBytes, 'x') + "\"}";
             s.serve("/feed.json", huge);
             s.serve("/feed.json.sig", stack.key.sign(huge));
         },
         UpdaterErrorCode::manifestTooLarge},
        {"oversized without a length",
         [](LocalFeedServer& s, UpdateStack&) {
             s.omitLength = true;
             s.serve("/feed.json", std::string(4 * kMaxManifestBytes, ' '));
         },
         UpdaterErrorCode::manifestTooLarge},
        {"not found", [](LocalFeedServer&, UpdateStack&) {}, UpdaterErrorCode::feedUnreachable},
        {"redirected to plain HTTP elsewhere",
         [](LocalFeedServer& s, UpdateStack&) { s.redirect("/feed.json", "http://updates.invalid/feed.json"); },
         UpdaterErrorCode::feedUnreachable, "neither HTTPS nor this machine"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LocalFeedServer server;
        UpdateStack stack(server.url("/feed.json"));
        row.serve(server, stack);
        const auto errorsBefore = userCheckErrors();
        stack.controller->checkForUpdates();
        ASSERT_TRUE(stack.waitForCycles(1));
        ASSERT_TRUE(stack.cycles[0].second);
        EXPECT_EQ(stack.cycles[0].second->code, static_cast<std::int64_t>(row.code));
        EXPECT_NE(stack.cycles[0].second->localizedDescription.find(row.mentions), std::string::npos)
            << stack.cycles[0].second->localizedDescription;
        EXPECT_FALSE(stack.controller->availableUpdate());
        EXPECT_TRUE(stack.chips.chips().empty());
        EXPECT_EQ(userCheckErrors(), errorsBefore + 1);
    }

    // Nothing listens on the port any more.
    std::string closedFeed;
    {
        LocalFeedServer gone;
        closedFeed = gone.url("/feed.json");
    }
    UpdateStack stack(closedFeed);
    const auto errorsBefore = userCheckErrors();
    stack.controller->checkForUpdates();
    ASSERT_TRUE(stack.waitForCycles(1));
    EXPECT_EQ(stack.cycles[0].second->code, static_cast<std::int64_t>(UpdaterErrorCode::feedUnreachable));
    EXPECT_FALSE(stack.controller->availableUpdate());
    EXPECT_EQ(userCheckErrors(), errorsBefore + 1);
}

TEST(UpdaterNetwork, AUserCheckThatCannotKeepTheManifestIsRetriedOnceAfterTheCacheIsPrepared) {
    LocalFeedServer server;
    UpdateStack stack(server.url("/feed.json"));
    const std::string manifest = R"({"version":"0.2.0"})";
    server.serve("/feed.json", manifest);
    server.serve("/feed.json.sig", stack.key.sign(manifest));
    // A folder where the kept manifest goes: storing it fails every time.
    const auto kept = stack.controller->cacheHardener()->updaterFolder() / "PersistentDownloads" / "manifest.json";
    std::filesystem::create_directories(kept / "blocker");
    const auto prepared = [] {
        return test::counterValue("updater_cache.prepare.ok",
                                  {{"reason", "recoverable_error_installationCachePermissions"}});
    };
    const auto preparedBefore = prepared();

    stack.controller->checkForUpdates();
    // The retry's cycle, then long enough for a second retry to have shown.
    ASSERT_TRUE(stack.waitForCycles(2, 1200));
    EXPECT_EQ(stack.cycles.size(), 2u);
    for (const auto& [kind, error] : stack.cycles) {
        EXPECT_EQ(kind, UpdateCheckKind::updates);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, static_cast<std::int64_t>(UpdaterErrorCode::cacheNotWritable));
    }
    EXPECT_EQ(stack.controller->lastRecoveryCategory(), UpdateRecoveryCategory::installationCachePermissions);
    EXPECT_EQ(prepared(), preparedBefore + 1);
    ASSERT_EQ(server.requests.size(), 4u);  // manifest and signature, twice
    EXPECT_GE(server.requests[2].second - server.requests[1].second, 700);
    EXPECT_FALSE(stack.controller->availableUpdate());

    // The same failure in a scheduled check: recorded, not retried.
    stack.updater->startCheck(UpdateCheckKind::background);
    ASSERT_TRUE(stack.waitForCycles(3, 1200));
    EXPECT_EQ(stack.cycles.size(), 3u);
    EXPECT_EQ(stack.cycles[2].first, UpdateCheckKind::background);
    EXPECT_EQ(server.requests.size(), 6u);
}

TEST(UpdaterNetwork, TheMenuCommandFollowsTheControllerAndTheChipOpensTheUpdateWindow) {
    LocalFeedServer server;
    UpdateStack stack("");
    UpdateCommands commands(*stack.controller, QStringLiteral("0.1.0"));
    MainWindow window;
    QAction* check = window.checkForUpdatesAction();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), QStringLiteral("Check for Updates..."));
    commands.bindCheckForUpdatesAction(check);
    EXPECT_FALSE(check->isEnabled());  // no feed, no check
    stack.preferences.set(FeedUpdater::kFeedURLKey, server.url("/feed.json"));
    EXPECT_TRUE(check->isEnabled());

    // A check from the menu says what it found: nothing newer, then a failure.
    const std::string same = R"({"version":"0.1.0"})";
    server.serve("/feed.json", same);
    server.serve("/feed.json.sig", stack.key.sign(same));
    check->trigger();
    EXPECT_FALSE(check->isEnabled());  // while it runs
    ASSERT_TRUE(stack.waitForCycles(1));
    EXPECT_TRUE(check->isEnabled());
    ASSERT_NE(commands.updateWindow(), nullptr);
    EXPECT_TRUE(commands.updateWindow()->isVisible());
    EXPECT_EQ(commands.updateWindow()->state(), UpdateWindow::State::upToDate);
    EXPECT_EQ(commands.updateWindow()->detail(), QStringLiteral("Version 0.1.0 is the newest version."));
    test::renderAndSave(*commands.updateWindow(), QStringLiteral("update-window-up-to-date"));
    server.serve("/feed.json.sig", test::TestSigningKey().sign(same));
    check->trigger();
    ASSERT_TRUE(stack.waitForCycles(2));
    EXPECT_EQ(commands.updateWindow()->state(), UpdateWindow::State::failed);
    EXPECT_TRUE(commands.updateWindow()->detail().contains(QStringLiteral("signature")));
    test::renderAndSave(*commands.updateWindow(), QStringLiteral("update-window-failed"));

    stack.updater->didFindValidUpdate.emit(UpdateItem{"0.2", "0.2.0"});
    ASSERT_EQ(stack.chips.chips().size(), 1u);
    stack.chips.chips()[0].action->handler();
    UpdateWindow* shown = commands.updateWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->headline(), QStringLiteral("Tarnwick 0.2 is available"));
    EXPECT_TRUE(shown->detail().contains(QStringLiteral("install it with your package manager")));
    EXPECT_TRUE(shown->detail().contains(QStringLiteral("0.1.0")));
    test::renderAndSave(*shown, QStringLiteral("update-window"));

    // An update that is no longer known closes the window that showed it.
    stack.updater->didNotFindUpdate.emit();
    EXPECT_FALSE(shown->isVisible());
}

}  // namespace tarnwick
