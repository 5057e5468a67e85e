// Key events per second through the capture's admission, validation and
// publishing, with a fresh privacy decision: the tap thread admits each event
// and the validation queue publishes it. Events go in bursts of at most the
// validation capacity (8), each burst awaited until published, as typing
// never comes close to filling it.
//
// BM_FocusMoveConfirmation: the confirmation path after an input that can move
// the focus (a click): the key after it is held, the main thread's refresh
// confirms the focus (the fake answers at once, so this is the engine's own
// cost, not the other program's), and the next key releases both.
#include <benchmark/benchmark.h>

#include <atomic>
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

// `tapOnly`: time only the callback on the tap thread (admission and hand-off),
// not the wait for the validation queue to publish.
void run(benchmark::State& state, bool tapOnly) {
    const int burst = static_cast<int>(state.range(0));
    FakeKeyEventSource keys;
    FakeCapturePermission permission(true);
    FakeActiveWindowMonitor windows;
    FakeAccessibilityMonitor accessibility;
    FakeInputSourceMonitor inputs;
    FakeSessionMonitor session;
    FakeSecureInputMonitor secure;
    ManualMainThreadExecutor main;
    CaptureTimer timer;
    NotificationCenter notifications;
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
    deps.clock = [] { return 1000.0; };  // the decision stays fresh
    auto capture = KeystrokeCapture::create(deps);
    std::atomic<std::int64_t> published{0};
    auto connection = capture->keystrokePublisher.connect([&](const KeystrokeEvent&) {
        published.fetch_add(1, std::memory_order_release);
    });
    capture->start();
    capture->updateExcludedApps({});
    capture->updateExcludedDomains({});
    main.drainUntil([&] { return capture->captureStatus() == CaptureStatus::active; });
    if (capture->captureStatus() != CaptureStatus::active) {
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
        while (published.load(std::memory_order_acquire) < sent) std::this_thread::yield();
        if (tapOnly) state.ResumeTiming();
    }
    state.SetItemsProcessed(sent);
    capture->stop();
    main.drain();
}

void BM_FocusMoveConfirmation(benchmark::State& state) {
    FakeKeyEventSource keys;
    FakeCapturePermission permission(true);
    FakeActiveWindowMonitor windows;
    FakeAccessibilityMonitor accessibility;
    FakeInputSourceMonitor inputs;
    FakeSessionMonitor session;
    FakeSecureInputMonitor secure;
    ManualMainThreadExecutor main;
    CaptureTimer timer;
    NotificationCenter notifications;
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
    std::atomic<double> clock{1000.0};
    deps.clock = [&clock] { return clock.load(); };
    auto capture = KeystrokeCapture::create(deps);
    std::atomic<std::int64_t> published{0};
    auto connection = capture->keystrokePublisher.connect([&](const KeystrokeEvent&) {
        published.fetch_add(1, std::memory_order_release);
    });
    capture->start();
    capture->updateExcludedApps({});
    capture->updateExcludedDomains({});
    main.drainUntil([&] { return capture->captureStatus() == CaptureStatus::active; });
    if (capture->captureStatus() != CaptureStatus::active) {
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
        main.drainUntil([&] { return capture->captureStatus() == CaptureStatus::active && !capture->isPrivacyRefreshPending(); });
        key.timestamp = ++ticks;
        capture->handleTapEvent(key);  // releases the held one
        sent += 2;
        while (published.load(std::memory_order_acquire) < sent) std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations());
    capture->stop();
    main.drain();
}

void BM_AdmitAndPublish(benchmark::State& state) { run(state, false); }
void BM_TapCallbackOnly(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_AdmitAndPublish)->Arg(1)->Arg(8)->UseRealTime();
BENCHMARK(BM_TapCallbackOnly)->Arg(8);
BENCHMARK(BM_FocusMoveConfirmation)->UseRealTime();
