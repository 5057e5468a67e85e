// Key events per second through the capture's admission, validation and
// publishing, with a fresh privacy decision: the tap thread admits each event
// and the validation queue publishes it. Events go in bursts of at most the
// validation capacity (8), each burst awaited until published, as typing
// never comes close to filling it.
//
// BM_FocusMoveConfirmation: the confirmation path after an input that can move
// the focus (a click): the key after it is held, the main thread's refresh
// confirms the focus (the fake answers at once, so this is the engine's own
// cost, not the other program's) and releases it, and the next key is
// published at once.
#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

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

using namespace tarnwick;

namespace {

// A desktop of fakes with an editor's text field focused, and capture over it,
// started and active (or `nullptr` when it did not become active).
struct FakeDesktop {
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
    std::atomic<std::int64_t> published{0};
    ScopedConnection connection;

    std::shared_ptr<KeystrokeCapture> startCapture(std::function<double()> clock) {
        ActiveWindow editor;
        editor.windowId = 1;
        editor.processId = 100;
        editor.applicationId = "org.example.editor";
        windows.activate(editor);
        accessibility.focus(FakeAccessibilityMonitor::element(100, "text"));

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
        deps.featureFlagsProvider = [] { return PerformanceFeatureFlagsSnapshot{}; };
        deps.clock = std::move(clock);
        auto capture = KeystrokeCapture::create(deps);
        connection = capture->keystrokePublisher.connect([this](const KeystrokeEvent&) {
            published.fetch_add(1, std::memory_order_release);
        });
        capture->start();
        capture->updateExcludedApps({});
        capture->updateExcludedDomains({});
        main.drainUntil([&] { return capture->captureStatus() == CaptureStatus::active; });
        if (capture->captureStatus() != CaptureStatus::active) return nullptr;
        return capture;
    }

    void waitForPublished(std::int64_t count) const {
        while (published.load(std::memory_order_acquire) < count) std::this_thread::yield();
    }
};

// `tapOnly`: time only the callback on the tap thread (admission and hand-off),
// not the wait for the validation queue to publish.
void run(benchmark::State& state, bool tapOnly) {
    const int burst = static_cast<int>(state.range(0));
    FakeDesktop desktop;
    auto capture = desktop.startCapture([] { return 1000.0; });  // the decision stays fresh
    if (!capture) {
        state.SkipWithError("capture did not become active");
        return;
    }

    RawInputEvent event;
    event.keyCode = VirtualKeyCode::a;
    event.text = "a";
    event.targetProcessId = 100;
    std::int64_t sent = 0;
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        for (int i = 0; i < burst; ++i) {
            event.type = (i % 2 == 0) ? RawInputEvent::Type::keyDown : RawInputEvent::Type::keyUp;
            event.timestamp = ++ticks;
            capture->handleTapEvent(event);
        }
        sent += burst;
        if (tapOnly) state.PauseTiming();
        desktop.waitForPublished(sent);
        if (tapOnly) state.ResumeTiming();
    }
    state.SetItemsProcessed(sent);
    capture->stop();
    desktop.main.drain();
}

void BM_FocusMoveConfirmation(benchmark::State& state) {
    FakeDesktop desktop;
    std::atomic<double> clock{1000.0};
    auto capture = desktop.startCapture([&clock] { return clock.load(); });
    if (!capture) {
        state.SkipWithError("capture did not become active");
        return;
    }
    RawInputEvent click;
    click.type = RawInputEvent::Type::mouseDown;
    RawInputEvent key;
    key.type = RawInputEvent::Type::keyDown;
    key.keyCode = VirtualKeyCode::a;
    key.text = "a";
    key.targetProcessId = 100;
    std::int64_t sent = 0;
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        clock = clock.load() + 0.001;
        capture->handleTapEvent(click);
        key.timestamp = ++ticks;
        capture->handleTapEvent(key);  // held
        desktop.main.drainUntil(
            [&] { return capture->captureStatus() == CaptureStatus::active && !capture->isPrivacyRefreshPending(); });
        desktop.waitForPublished(++sent);  // the refresh released the held one
        key.timestamp = ++ticks;
        capture->handleTapEvent(key);  // published at once
        desktop.waitForPublished(++sent);
    }
    state.SetItemsProcessed(state.iterations());
    capture->stop();
    desktop.main.drain();
}

void BM_AdmitAndPublish(benchmark::State& state) { run(state, false); }
void BM_TapCallbackOnly(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_AdmitAndPublish)->Arg(1)->Arg(8)->UseRealTime();
BENCHMARK(BM_TapCallbackOnly)->Arg(8);
BENCHMARK(BM_FocusMoveConfirmation)->UseRealTime();
