#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "capture/KeystrokeCapture.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "platform/fake/FakeAccessibilityMonitor.hpp"
#include "platform/fake/FakeActiveWindowMonitor.hpp"
#include "platform/fake/FakeCapturePermission.hpp"
#include "platform/fake/FakeInputSourceMonitor.hpp"
#include "platform/fake/FakeKeyEventSource.hpp"
#include "platform/fake/FakeSecureInputMonitor.hpp"
#include "platform/fake/FakeSessionMonitor.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/NotificationCenter.hpp"

namespace tarnwick::test {

// A capture on the fakes, with the test thread as its main thread and a clock
// the test moves. The editor (pid 100) is in front with a plain text field.
class CaptureFixture : public ::testing::Test {
public:
    static constexpr std::int32_t kEditorPid = 100;
    static constexpr std::int32_t kBrowserPid = 200;

    using Published = std::variant<KeystrokeEvent, CaptureInputDiscontinuity>;

    void SetUp() override {
        windows.activate(window("org.example.editor", kEditorPid, "Notes"));
        privateAnswers["org.mozilla.firefox"] = PrivateBrowsingState::notPrivate;
        accessibility.focus(FakeAccessibilityMonitor::element(kEditorPid, "text"));
        KeystrokeCaptureDependencies deps;
        deps.keyEvents = &keys;
        deps.permission = &permission;
        deps.windows = &windows;
        deps.accessibility = &accessibility;
        deps.inputSources = &inputs;
        deps.session = &session;
        deps.secureInput = &secure;
        deps.mainThread = &main;
        deps.timer = &timer;
        deps.notifications = &notifications;
        deps.featureFlagsProvider = [this] {
            PerformanceFeatureFlagsSnapshot flags;
            flags.privacyOrchestratorEnabled = useOrchestrator.load();
            return flags;
        };
        deps.clock = [this] { return clock.load(); };
        deps.privateBrowsingRunner = [this](const std::string& id, int, PrivateBrowsingDetector::Completion deliver) {
            std::lock_guard lock(mutex);
            auto it = privateAnswers.find(id);
            if (it != privateAnswers.end()) deliver(it->second);  // otherwise it never answers
        };
        configureDependencies(deps);
        capture = KeystrokeCapture::create(std::move(deps));
        connections.push_back(capture->keystrokePublisher.connect([this](const KeystrokeEvent& e) {
            std::lock_guard lock(mutex);
            published.emplace_back(e);
        }));
        connections.push_back(capture->inputDiscontinuityPublisher.connect([this](const CaptureInputDiscontinuity& d) {
            std::lock_guard lock(mutex);
            published.emplace_back(d);
        }));
        statusConnection = notifications.observe(Notifications::captureStatusDidChange, [this](const void*) { ++statusNotifications; });
    }

    void TearDown() override {
        if (capture) capture->stop();
        main.drain();
        capture.reset();
    }

    virtual void configureDependencies(KeystrokeCaptureDependencies&) {}

    // Starts with empty exclusion lists and waits for the first decision.
    void startCapturing() {
        capture->start();
        capture->updateExcludedApps({});
        capture->updateExcludedDomains({});
        settle();
        takePublished();
    }

    // Runs the main thread until every requested refresh, its debounce and
    // its follow-ups have run.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            main.drain();
            main.drainUntil([&] { return !capture->isPrivacyRefreshPending(); }, std::chrono::seconds(20));
            capture->drainValidationQueue();
        }
        main.drain();
    }

    static ActiveWindow window(std::string appId, std::int32_t pid, std::string title) {
        ActiveWindow w;
        w.windowId = static_cast<std::uint64_t>(pid) * 10;
        w.processId = pid;
        w.applicationId = std::move(appId);
        w.title = std::move(title);
        return w;
    }

    // A key event `gapMs` after the one before: a person's pace unless told.
    bool key(std::uint16_t code, std::string text, bool down = true, std::int32_t pid = kEditorPid,
             std::uint64_t flags = 0, std::uint64_t gapMs = 30) {
        RawInputEvent e;
        e.type = down ? RawInputEvent::Type::keyDown : RawInputEvent::Type::keyUp;
        e.keyCode = code;
        e.text = std::move(text);
        e.flags = flags;
        ticks += gapMs * 1'000'000;
        e.timestamp = ticks;
        e.targetProcessId = pid;
        return keys.deliver(e);
    }
    void tap(std::uint16_t code, std::string text, std::int32_t pid = kEditorPid) {
        key(code, text, true, pid);
        key(code, text, false, pid);
    }
    void click() {
        RawInputEvent e;
        e.type = RawInputEvent::Type::mouseDown;
        keys.deliver(e);
    }

    std::vector<Published> takePublished() {
        capture->drainValidationQueue();
        std::lock_guard lock(mutex);
        return std::exchange(published, {});
    }
    // The characters of the published key-downs, in order.
    std::string typedText() {
        std::string text;
        for (const auto& p : takePublished())
            if (const auto* e = std::get_if<KeystrokeEvent>(&p); e && e->isKeyDown && e->character) text += *e->character;
        return text;
    }
    static int countEvents(const std::vector<Published>& items) {
        return static_cast<int>(std::count_if(items.begin(), items.end(),
                                              [](const Published& p) { return std::holds_alternative<KeystrokeEvent>(p); }));
    }
    static bool contains(const std::vector<Published>& items, CaptureInputDiscontinuity d) {
        return std::any_of(items.begin(), items.end(), [d](const Published& p) {
            const auto* x = std::get_if<CaptureInputDiscontinuity>(&p);
            return x && *x == d;
        });
    }

    FakeKeyEventSource keys;
    FakeCapturePermission permission{true};
    FakeActiveWindowMonitor windows;
    FakeAccessibilityMonitor accessibility;
    FakeInputSourceMonitor inputs;
    FakeSessionMonitor session;
    FakeSecureInputMonitor secure;
    ManualMainThreadExecutor main;
    CaptureTimer timer;
    NotificationCenter notifications;
    std::atomic<double> clock{1000.0};
    std::atomic<bool> useOrchestrator{false};
    std::atomic<int> statusNotifications{0};
    std::uint64_t ticks = 0;  // monotonic ticks of the last key event

    std::mutex mutex;
    std::map<std::string, PrivateBrowsingState> privateAnswers;
    std::vector<Published> published;
    std::shared_ptr<KeystrokeCapture> capture;
    std::vector<ScopedConnection> connections;
    ScopedConnection statusConnection;
};

}  // namespace tarnwick::test
