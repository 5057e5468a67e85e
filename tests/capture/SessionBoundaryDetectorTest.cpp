#include <gtest/gtest.h>

#include <map>

#include "tests/capture/ManualBoundaryClock.hpp"
#include "capture/SessionBoundaryDetector.hpp"
#include "platform/fake/FakeActiveWindowMonitor.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/NotificationCenter.hpp"

namespace tarnwick::test {
namespace {

class SessionBoundaryDetectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        SessionBoundaryDetector::Dependencies deps;
        deps.workspace = &windows;
        deps.appCenter = &notifications;
        deps.mainThread = &main;
        deps.timeSource = &time;
        deps.persistFinalizedSession = [this](const FocusSession& s) { persisted.push_back(s); };
        deps.persistFinalizedSessionSynchronously = [this](const FocusSession& s) {
            FocusSession stored = s;
            stored.id = 42;
            persisted.push_back(stored);
            return stored;
        };
        deps.statusOf = [this](const void* object) -> std::optional<CaptureStatus> {
            if (object != &status) return std::nullopt;
            return status;
        };
        detector = SessionBoundaryDetector::create(deps);
        detector->onEvent = [this](const SessionBoundaryDetector::Event& e) { ended.push_back(e.sessionEnded); };
    }

    void begin(std::optional<std::string> app = "org.example.editor") {
        FocusSession session;
        session.startTime = time.now;
        detector->beginSession(session, std::move(app));
    }
    void keyDown(std::optional<std::string> app = std::nullopt) {
        KeystrokeEvent e;
        e.isKeyDown = true;
        e.appBundleId = std::move(app);
        detector->recordKeystroke(e);
    }
    void activate(std::string app) {
        ActiveWindow w;
        w.windowId = 1;
        w.applicationId = std::move(app);
        windows.activate(w);
        main.drain();
    }

    FakeActiveWindowMonitor windows;
    NotificationCenter notifications;
    ManualMainThreadExecutor main;
    ManualBoundaryClock time;
    CaptureStatus status = CaptureStatus::active;
    std::shared_ptr<SessionBoundaryDetector> detector;
    std::vector<FocusSession> ended, persisted;
};

TEST_F(SessionBoundaryDetectorTest, EndsAfterTheIdleTimeoutSinceTheLastKeyDown) {
    begin();
    time.advanceTo(60'000);
    keyDown();
    time.advanceTo(90'000);
    EXPECT_TRUE(ended.empty());
    time.advanceTo(150'000);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].endTime, 150'000);
    main.drain();
    EXPECT_EQ(persisted.size(), 1u);
}

TEST_F(SessionBoundaryDetectorTest, AnotherApplicationEndsTheSessionTheSameOneDoesNot) {
    begin();
    activate("org.example.editor");
    activate("");  // cannot be determined
    EXPECT_TRUE(ended.empty());
    activate("org.example.browser");
    EXPECT_EQ(ended.size(), 1u);
}

TEST_F(SessionBoundaryDetectorTest, ASessionWithoutApplicationAdoptsTheFirstKeys) {
    begin(std::nullopt);
    keyDown("org.example.chat");
    EXPECT_EQ(detector->activeSessionBundleId(), "org.example.chat");
    activate("org.example.chat");
    EXPECT_TRUE(ended.empty());
}

TEST_F(SessionBoundaryDetectorTest, OnlyAPauseAmongStatusChangesEndsTheSession) {
    begin();
    status = CaptureStatus::privateBrowsing;
    notifications.post(Notifications::captureStatusDidChange, &status);
    main.drain();
    EXPECT_TRUE(ended.empty());
    status = CaptureStatus::paused;
    notifications.post(Notifications::captureStatusDidChange, &status);
    main.drain();
    EXPECT_EQ(ended.size(), 1u);
}

TEST_F(SessionBoundaryDetectorTest, TerminationStoresSynchronouslyAndPublishesTheStoredSession) {
    begin();
    time.advanceTo(5'000);
    detector->applicationWillTerminate();
    ASSERT_EQ(persisted.size(), 1u);  // stored before the call returned
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].id, 42);
    EXPECT_EQ(ended[0].endTime, 5'000);
    EXPECT_FALSE(detector->hasActiveSession());
    EXPECT_TRUE(time.timers.empty());
}

}  // namespace
}  // namespace tarnwick::test
