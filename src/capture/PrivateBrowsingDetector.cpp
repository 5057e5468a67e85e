#include "capture/PrivateBrowsingDetector.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "capture/CaptureTimer.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/TaskPool.hpp"
#include "vocabulary/BrowserTable.hpp"

namespace tarnwick {
namespace {

constexpr std::array<std::string_view, 21> kKnownBrowsers{
    "com.apple.Safari", "com.apple.SafariTechnologyPreview", "com.google.Chrome", "com.google.Chrome.beta",
    "com.google.Chrome.dev", "com.google.Chrome.canary", "org.mozilla.firefox", "org.mozilla.firefoxdeveloperedition",
    "org.mozilla.nightly", "company.thebrowser.Browser", "company.thebrowser.dia", "com.brave.Browser",
    "com.brave.Browser.beta", "com.brave.Browser.dev", "com.brave.Browser.nightly", "com.microsoft.edgemac",
    "com.microsoft.edgemac.Beta", "com.microsoft.edgemac.Dev", "com.microsoft.edgemac.Canary",
    "com.operasoftware.Opera", "com.vivaldi.Vivaldi"};

constexpr std::string_view kSafariMarkers[] = {"Private Browsing", "Privates Surfen", "Navegación privada",
                                               "Navigation privée", "プライベートブラウズ", "无痕浏览", "私密瀏覽"};

enum class Family { table, safari, theBrowser, none };

Family familyOf(std::string_view id) {
    if (BrowserTable::find(id)) return Family::table;
    if (id.starts_with("com.apple.Safari")) return Family::safari;
    if (id.starts_with("company.thebrowser.")) return Family::theBrowser;
    return Family::none;
}

// A browser of the table: a private-only browser, process or settings, else
// a marker in the title or the accessible name. A window is ordinary only
// once its accessible name has been read too: some browsers mark a private
// window there alone, so a plain title proves nothing by itself.
PrivateBrowsingState byRow(const BrowserRow& row, const PrivateBrowsingDetector::WindowReading& window) {
    if (row.alwaysPrivate || BrowserTable::startsPrivateProcess(row, window.processArguments) ||
        window.settings == BrowserSettingsPrivacy::allPrivate)
        return PrivateBrowsingState::privateBrowsing;
    for (const auto& text : {window.title, window.accessibleName}) {
        if (text && BrowserTable::marksPrivate(row, *text)) return PrivateBrowsingState::privateBrowsing;
    }
    if (window.settings == BrowserSettingsPrivacy::unreadable) return PrivateBrowsingState::unreadable;
    return window.accessibleName ? PrivateBrowsingState::notPrivate : PrivateBrowsingState::unknown;
}

template <std::size_t N>
PrivateBrowsingState byTitle(const std::optional<std::string>& title, const std::string_view (&markers)[N]) {
    if (!title) return PrivateBrowsingState::unknown;
    for (auto marker : markers)
        if (title->find(marker) != std::string::npos) return PrivateBrowsingState::privateBrowsing;
    return PrivateBrowsingState::notPrivate;
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto l = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return l(x) == l(y);
           });
}

std::mutex probeLock;
bool probeInFlight = false;

}  // namespace

struct PrivateBrowsingDetector::State {
    PrivateBrowsingState cachedState = PrivateBrowsingState::unknown;
    std::optional<std::string> cachedBundleId;
    std::uint64_t detectionToken = 0;
};

PrivateBrowsingDetector::PrivateBrowsingDetector(MainThreadExecutor& mainThread, CaptureTimer& timer, WindowReader reader,
                                                 Runner runner)
    : mainThread_(mainThread), timer_(timer), reader_(std::move(reader)), runner_(std::move(runner)),
      state_(std::make_shared<State>()) {
    if (!runner_) {
        runner_ = [reader = reader_, &timer = timer_](const std::string& bundleId, int timeoutMs, Completion deliver) {
            detectWithTimeout(bundleId, timeoutMs, [reader](const std::string& id) { return detect(id, reader); }, timer,
                              std::move(deliver));
        };
    }
}

PrivateBrowsingDetector::~PrivateBrowsingDetector() = default;

bool PrivateBrowsingDetector::isKnownBrowser(std::string_view bundleId) {
    const auto same = [bundleId](std::string_view known) { return equalsIgnoringAsciiCase(known, bundleId); };
    const auto rows = BrowserTable::rows();
    return std::any_of(kKnownBrowsers.begin(), kKnownBrowsers.end(), same) ||
           std::any_of(rows.begin(), rows.end(), [&](const BrowserRow& row) { return same(row.applicationId); });
}

PrivateBrowsingState PrivateBrowsingDetector::cachedState() const { return state_->cachedState; }

PrivateBrowsingState PrivateBrowsingDetector::update(const std::optional<std::string>& bundleId, Completion completion) {
    const std::uint64_t token = ++state_->detectionToken;  // also drops the answer of a running detection
    state_->cachedBundleId = bundleId;
    state_->cachedState = PrivateBrowsingState::unknown;
    if (!isKnownBrowser(bundleId)) {
        state_->cachedState = PrivateBrowsingState::notPrivate;
        return PrivateBrowsingState::notPrivate;
    }
    std::weak_ptr<State> weak = state_;
    MainThreadExecutor* main = &mainThread_;
    runner_(*bundleId, kProbeTimeoutMs, [weak, main, token, id = *bundleId, completion](PrivateBrowsingState result) {
        main->post([weak, token, id, completion, result] {
            auto state = weak.lock();
            if (!state || state->detectionToken != token || state->cachedBundleId != id) return;
            state->cachedState = result;
            if (completion) completion(result);
        });
    });
    return PrivateBrowsingState::unknown;
}

void PrivateBrowsingDetector::reset() {
    state_->cachedBundleId.reset();
    ++state_->detectionToken;
    state_->cachedState = PrivateBrowsingState::notPrivate;
}

PrivateBrowsingState PrivateBrowsingDetector::detect(const std::string& bundleId, const WindowReader& reader) {
    const Family family = familyOf(bundleId);
    if (family == Family::none || !reader) return PrivateBrowsingState::unknown;
    const auto window = reader(bundleId);
    const std::optional<std::string> title = window ? window->title : std::nullopt;
    const std::optional<std::string> identifier = window ? window->identifier : std::nullopt;
    switch (family) {
    case Family::table: return byRow(*BrowserTable::find(bundleId), window.value_or(WindowReading{}));
    case Family::safari:
        if (identifier) {
            const std::string id = lower(*identifier);
            for (auto m : {"privatebrowsing=true", "isprivate=true", "private=true"})
                if (id.find(m) != std::string::npos) return PrivateBrowsingState::privateBrowsing;
            for (auto m : {"privatebrowsing=false", "isprivate=false", "private=false"})
                if (id.find(m) != std::string::npos) return PrivateBrowsingState::notPrivate;
        }
        return byTitle(title, kSafariMarkers);
    case Family::theBrowser:
        if (identifier && identifier->starts_with("bigIncognitoBrowserWindow")) return PrivateBrowsingState::privateBrowsing;
        if (identifier && identifier->starts_with("bigBrowserWindow")) return PrivateBrowsingState::notPrivate;
        if (!title) return PrivateBrowsingState::unknown;
        return title->find("Incognito") != std::string::npos ? PrivateBrowsingState::privateBrowsing
                                                              : PrivateBrowsingState::notPrivate;
    case Family::none: break;
    }
    return PrivateBrowsingState::unknown;
}

void PrivateBrowsingDetector::detectWithTimeout(const std::string& bundleId, int timeoutMs, Detector detector,
                                                CaptureTimer& timer, Completion deliver) {
    struct Race {
        std::atomic<bool> delivered{false};
        std::atomic<CaptureTimer::Token> timerToken{0};
        Completion deliver;
    };
    auto race = std::make_shared<Race>();
    race->deliver = std::move(deliver);
    auto finish = [race](PrivateBrowsingState result) {
        if (race->delivered.exchange(true)) return;
        race->deliver(result);
    };
    {
        std::lock_guard lock(probeLock);
        if (probeInFlight) {
            PerformanceTelemetry::increment("privacy_refresh.private_probe_skip_inflight");
            finish(PrivateBrowsingState::unknown);
            return;
        }
        probeInFlight = true;
    }
    const double timeoutSeconds = std::max(timeoutMs, 50) / 1000.0;
    race->timerToken = timer.schedule(timeoutSeconds, [finish] { finish(PrivateBrowsingState::unknown); });
    TaskPool::shared().submit(TaskPriority::utility, [race, finish, &timer, bundleId, detector = std::move(detector)] {
        const PrivateBrowsingState result = detector(bundleId);
        {
            std::lock_guard lock(probeLock);
            probeInFlight = false;
        }
        if (!race->delivered.load()) timer.cancel(race->timerToken.load());
        finish(result);
    });
}

}  // namespace tarnwick
