#include "tests/support/CaptureFixture.hpp"

namespace tarnwick::test {
namespace {

class CaptureStatusTest : public CaptureFixture {};

struct StatusCase {
    const char* name;
    std::function<void(CaptureStatusTest&)> arrange;  // runs after a normal start
    CaptureStatus status;
    std::optional<std::string> text;
};

void toBrowser(CaptureStatusTest& t, const char* app, const char* title, FocusedElement focus) {
    t.windows.activate(CaptureFixture::window(app, CaptureFixture::kBrowserPid, title));
    t.accessibility.focus(std::move(focus));
    t.settle();
}

FocusedElement pageAt(std::string url) {
    auto e = FakeAccessibilityMonitor::element(CaptureFixture::kBrowserPid, "document web");
    e.documentUrl = std::move(url);
    e.documentIsTopLevel = true;
    return e;
}

const std::vector<StatusCase>& cases() {
    static const std::vector<StatusCase> rows = {
        {"active", [](auto&) {}, CaptureStatus::active, std::nullopt},
        {"paused", [](auto& t) { t.capture->pause(); }, CaptureStatus::paused, "Paused"},
        {"trainingDrill",
         [](auto& t) {
             t.windows.activate(CaptureFixture::window("com.tarnwick.app", 300, "Tarnwick"));
             t.settle();
             t.capture->setTrainingSuppression(true);
         },
         CaptureStatus::trainingDrill, "Drill"},
        {"permissionMissing",
         [](auto& t) {
             t.permission.setTrusted(false);
             t.capture->refreshCaptureContext();
         },
         CaptureStatus::permissionMissing, "Capture unavailable: Accessibility permission required"},
        {"tapUnavailable",
         [](auto& t) {
             t.capture->stop();
             t.keys.failStarts("no display");
             t.capture->start();
             t.settle();
         },
         CaptureStatus::tapUnavailable, "Capture unavailable: event tap unavailable"},
        {"privacyConfigurationUnavailable",
         [](auto& t) {
             t.capture->setExcludedDomainsPolicyReady(false);
             t.capture->updateCaptureStatus(t.capture->frontAppBundleId());
         },
         CaptureStatus::privacyConfigurationUnavailable, "Paused: privacy settings unavailable"},
        {"persistenceOverloaded", [](auto& t) { t.capture->setPersistenceOverloaded(true); },
         CaptureStatus::persistenceOverloaded, "Paused: saving typing data"},
        {"excludedApp", [](auto& t) { t.capture->updateExcludedApps({"org.example.editor"}); }, CaptureStatus::excludedApp,
         "Paused: excluded app"},
        {"secureField",
         [](auto& t) {
             t.accessibility.focus(FakeAccessibilityMonitor::element(CaptureFixture::kEditorPid, "password text"));
             t.settle();
         },
         CaptureStatus::secureField, "Paused: secure field"},
        {"secureInput",
         [](auto& t) {
             t.secure.set({.credentialPrompt = true});
             t.settle();
         },
         CaptureStatus::secureInput, "Paused: another app's password protection"},
        {"secureFieldDetectionUncertain",
         [](auto& t) {
             t.accessibility.focusPending(CaptureFixture::kEditorPid);
             t.settle();
         },
         CaptureStatus::secureFieldDetectionUncertain, "Paused: checking field privacy"},
        {"privateBrowsing",
         [](auto& t) {
             std::lock_guard lock(t.mutex);
             t.privateAnswers["com.google.Chrome"] = PrivateBrowsingState::privateBrowsing;
         },
         CaptureStatus::privateBrowsing, "Paused: private browsing"},
        {"privateDetectionUncertain", [](auto&) {}, CaptureStatus::privateDetectionUncertain, std::nullopt},
        {"excludedDomain", [](auto& t) { t.capture->updateExcludedDomains({"example.com"}); },
         CaptureStatus::excludedDomain, "Paused: excluded domain"},
        {"domainPrivacyCheckUnavailable",
         [](auto& t) {
             t.capture->updateExcludedDomains({"example.org"});
             t.accessibility.focus(FakeAccessibilityMonitor::element(CaptureFixture::kBrowserPid, "entry"));
         },
         CaptureStatus::domainPrivacyCheckUnavailable, "Paused: domain privacy check unavailable"},
        // Our own dialog in front, even with a list still loading: nothing to tell.
        {"ownWindow",
         [](auto& t) {
             auto dialog = CaptureFixture::window("com.tarnwick.app", 300, "Export Typing Data");
             dialog.isOwnWindow = true;
             t.windows.activate(dialog);
             t.capture->setExcludedDomainsPolicyReady(false);
             t.settle();
         },
         CaptureStatus::ownWindow, std::nullopt},
        // A program whose keys the source cannot see, with its focus not read
        // yet: nothing to check, since nothing typed there arrives.
        {"keysNotVisible",
         [](auto& t) {
             auto unseen = CaptureFixture::window("org.gnome.TextEditor", 400, "Untitled");
             unseen.keysNotVisible = true;
             t.windows.activate(unseen);
             t.accessibility.focusPending(400);
             t.settle();
         },
         CaptureStatus::keysNotVisible, "Paused: not visible in this program"},
        // A locked session, whatever has the focus meanwhile: a field still
        // being read, or a locker whose keys are not seen.
        {"sessionLocked",
         [](auto& t) {
             auto locker = CaptureFixture::window("swaylock", 500, "");
             locker.keysNotVisible = true;
             t.windows.activate(locker);
             t.accessibility.focusPending(500);
             t.secure.set({.sessionLocked = true});
             t.settle();
         },
         CaptureStatus::sessionLocked, "Paused: session locked"},
        // A browser whose own settings could not be read.
        {"privateSettingsUnreadable",
         [](auto& t) {
             std::lock_guard lock(t.mutex);
             t.privateAnswers["com.google.Chrome"] = PrivateBrowsingState::unreadable;
         },
         CaptureStatus::privateSettingsUnreadable, "Paused: browser privacy settings unreadable"},
    };
    return rows;
}

class StatusPrecedence : public CaptureStatusTest, public ::testing::WithParamInterface<int> {};

TEST_P(StatusPrecedence, EachReasonShowsItsStatusAndText) {
    const auto& row = cases()[static_cast<std::size_t>(GetParam())];
    startCapturing();
    const std::string name = row.name;
    if (name == "privateBrowsing" || name == "privateSettingsUnreadable" || name == "privateDetectionUncertain" ||
        name == "excludedDomain" ||
        name == "domainPrivacyCheckUnavailable") {
        row.arrange(*this);
        toBrowser(*this, "com.google.Chrome", "Mail - Google Chrome", pageAt("https://mail.example.com/"));
        if (name == "domainPrivacyCheckUnavailable") row.arrange(*this);
    } else {
        row.arrange(*this);
    }
    settle();
    EXPECT_EQ(capture->captureStatus(), row.status) << caseName(capture->captureStatus());
    const auto text = displayText(capture->captureStatus());
    EXPECT_EQ(text ? std::optional<std::string>(std::string(*text)) : std::nullopt, row.text);
}

INSTANTIATE_TEST_SUITE_P(EveryStatus, StatusPrecedence, ::testing::Range(0, kCaptureStatusCount),
                         [](const auto& info) { return std::string(cases()[static_cast<std::size_t>(info.param)].name); });

TEST_F(CaptureStatusTest, ThePauseWinsOverEveryOtherReasonAndResumeRecomputes) {
    startCapturing();
    permission.setTrusted(false);
    capture->refreshCaptureContext();
    ASSERT_EQ(capture->captureStatus(), CaptureStatus::permissionMissing);
    capture->pause();
    EXPECT_EQ(capture->captureStatus(), CaptureStatus::paused);
    permission.setTrusted(true);
    capture->resume();
    capture->refreshCaptureContext();
    settle();
    EXPECT_EQ(capture->captureStatus(), CaptureStatus::active);
}

TEST_F(CaptureStatusTest, EarlierRulesWin) {
    startCapturing();
    // A password field in an excluded application reads as the excluded application.
    capture->updateExcludedApps({"org.example.editor"});
    accessibility.focus(FakeAccessibilityMonitor::element(kEditorPid, "password text"));
    settle();
    EXPECT_EQ(capture->captureStatus(), CaptureStatus::excludedApp);
    capture->updateExcludedApps({});
    capture->requestPrivacyRefresh(true, PrivacyRefreshReason::manual);
    settle();
    EXPECT_EQ(capture->captureStatus(), CaptureStatus::secureField);
    // Overload shows only when no privacy reason applies.
    capture->setPersistenceOverloaded(true);
    EXPECT_EQ(capture->captureStatus(), CaptureStatus::secureField);
}

TEST_F(CaptureStatusTest, WithPrivateBrowsingAllowedAPrivateWindowIsRecorded) {
    {
        std::lock_guard lock(mutex);
        privateAnswers["com.google.Chrome"] = PrivateBrowsingState::privateBrowsing;
    }
    startCapturing();
    capture->setExcludePrivateBrowsing(false);
    toBrowser(*this, "com.google.Chrome", "New Tab - Google Chrome (Incognito)", pageAt("https://example.org/"));
    EXPECT_EQ(capture->captureStatus(), CaptureStatus::active);
}

TEST_F(CaptureStatusTest, TheSameFlagTwiceChangesNothingAndPostsNothing) {
    startCapturing();
    capture->setPersistenceOverloaded(true);
    const int posted = statusNotifications.load();
    capture->setPersistenceOverloaded(true);
    capture->pause();
    const int afterPause = statusNotifications.load();
    capture->pause();
    EXPECT_EQ(posted + 1, afterPause);
    EXPECT_EQ(statusNotifications.load(), afterPause);
}

TEST_F(CaptureStatusTest, ADrillSuppressesOnlyWhileTheProgramItselfIsInFront) {
    startCapturing();
    windows.activate(window("com.tarnwick.app", 300, "Tarnwick"));
    settle();
    capture->setTrainingSuppression(true);
    EXPECT_EQ(capture->captureStatus(), CaptureStatus::trainingDrill);
    windows.activate(window("org.example.editor", kEditorPid, "Notes"));
    accessibility.focus(FakeAccessibilityMonitor::element(kEditorPid, "text"));
    settle();
    EXPECT_EQ(capture->captureStatus(), CaptureStatus::active);
}

}  // namespace
}  // namespace tarnwick::test
