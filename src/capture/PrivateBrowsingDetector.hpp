#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/PrivateBrowsingState.hpp"
#include "platform/BrowserSettingsPrivacy.hpp"

namespace tarnwick {

class CaptureTimer;
class MainThreadExecutor;

// Decides whether the front window of the frontmost browser is a private
// window, from the window's title, accessible name and identifier, and the
// command line of its process (the browsers of `BrowserTable` by its rows). One probe runs in the
// process at a time, each bounded by a time-out; answers are cached for the
// application asked about. `update` and `reset` run on the main thread.
class PrivateBrowsingDetector {
public:
    static constexpr int kProbeTimeoutMs = 220;

    using Completion = std::function<void(PrivateBrowsingState)>;
    // What the desktop says about an application's front window.
    struct WindowReading {
        std::optional<std::string> title;
        std::optional<std::string> identifier;
        // The accessible name of the window (Chromium marks an incognito
        // window there only); none while the accessibility bus has not said.
        std::optional<std::string> accessibleName;
        // The command line of the window's process, the program first; empty when unknown.
        std::vector<std::string> processArguments;
        // What the browser's own settings say of every window of its process.
        BrowserSettingsPrivacy settings = BrowserSettingsPrivacy::ordinary;
    };
    // Reads the front window of the application; none when it has none.
    // Runs on a worker thread and may block.
    using WindowReader = std::function<std::optional<WindowReading>(const std::string& bundleId)>;
    // Blocking detection of one application.
    using Detector = std::function<PrivateBrowsingState(const std::string& bundleId)>;
    // Starts a detection with a time-out and delivers its answer once, on any thread.
    using Runner = std::function<void(const std::string& bundleId, int timeoutMs, Completion deliver)>;

    // Without a runner, detection reads windows through `reader` under the
    // 220 ms race of `detectWithTimeout`.
    PrivateBrowsingDetector(MainThreadExecutor& mainThread, CaptureTimer& timer, WindowReader reader, Runner runner = {});
    ~PrivateBrowsingDetector();
    PrivateBrowsingDetector(const PrivateBrowsingDetector&) = delete;
    PrivateBrowsingDetector& operator=(const PrivateBrowsingDetector&) = delete;

    // The state known at once: `unknown` while a probe runs for a known
    // browser, `notPrivate` when none is needed (the completion is then not
    // called). A later answer reaches `completion` on the main thread, unless a
    // newer `update` or `reset` came first.
    PrivateBrowsingState update(const std::optional<std::string>& bundleId, Completion completion = {});
    void reset();
    PrivateBrowsingState cachedState() const;

    static bool isKnownBrowser(std::string_view bundleId);
    static bool isKnownBrowser(const std::optional<std::string>& bundleId) {
        return bundleId && isKnownBrowser(std::string_view(*bundleId));
    }
    // The decision for one application from its window, by browser family.
    static PrivateBrowsingState detect(const std::string& bundleId, const WindowReader& reader);
    // Races `detector` (on a utility worker, one per process at a time) against
    // a time-out of max(timeoutMs, 50) ms; the first answer is delivered, the
    // other ignored. A probe that misses the time-out finishes detached and
    // only then lets the next probe run; one that meets a probe in flight
    // answers `unknown` at once.
    static void detectWithTimeout(const std::string& bundleId, int timeoutMs, Detector detector, CaptureTimer& timer,
                                  Completion deliver);

private:
    struct State;
    MainThreadExecutor& mainThread_;
    CaptureTimer& timer_;
    WindowReader reader_;
    Runner runner_;
    std::shared_ptr<State> state_;  // main thread; shared so late answers can find it gone
};

}  // namespace tarnwick
