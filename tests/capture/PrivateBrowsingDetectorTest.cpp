#include <gtest/gtest.h>

#include <future>

#include "capture/CaptureTimer.hpp"
#include "capture/PrivateBrowsingDetector.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "vocabulary/BrowserTable.hpp"

namespace tarnwick::test {
namespace {

using State = PrivateBrowsingState;

PrivateBrowsingDetector::WindowReader titled(std::optional<std::string> title, std::optional<std::string> id = {}) {
    return [title, id](const std::string&) {
        return std::optional<PrivateBrowsingDetector::WindowReading>({title, id, {}, {}});
    };
}

TEST(PrivateBrowsingDetectorTest, DecidesByFamilyFromTitleAndIdentifier) {
    struct Row {
        const char* bundle;
        std::optional<std::string> title;
        std::optional<std::string> identifier;
        State expected;
    };
    const Row rows[] = {
        {"com.google.Chrome", "Inbox - Google Chrome (Incognito)", {}, State::privateBrowsing},
        // A plain title alone proves nothing: the accessible name may carry the marker.
        {"com.google.Chrome", "Inbox - Google Chrome", {}, State::unknown},
        {"com.brave.Browser", std::nullopt, {}, State::unknown},
        {"org.mozilla.firefox", "Start — Mozilla Firefox Private Browsing", {}, State::privateBrowsing},
        {"org.mozilla.firefoxdeveloperedition", "x (Private Browsing)", {}, State::privateBrowsing},
        {"org.mozilla.firefox", "Start — Mozilla Firefox", {}, State::unknown},
        {"com.apple.SafariTechnologyPreview", "Private Browsing", "PrivateBrowsing=FALSE", State::notPrivate},
        {"com.apple.Safari", "Start", "isPrivate=true", State::privateBrowsing},
        {"company.thebrowser.dia", "x", "bigIncognitoBrowserWindow-1", State::privateBrowsing},
        {"COM.APPLE.SAFARI", "Private Browsing", {}, State::unknown},  // a known browser, but no family
        {"org.example.editor", "Private Browsing", {}, State::unknown},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PrivateBrowsingDetector::detect(row.bundle, titled(row.title, row.identifier)), row.expected) << row.bundle;
    EXPECT_TRUE(PrivateBrowsingDetector::isKnownBrowser(std::string_view("COM.APPLE.SAFARI")));
    EXPECT_FALSE(PrivateBrowsingDetector::isKnownBrowser(std::optional<std::string>()));
}

PrivateBrowsingDetector::WindowReader reading(PrivateBrowsingDetector::WindowReading window) {
    return [window](const std::string&) { return std::optional<PrivateBrowsingDetector::WindowReading>(window); };
}

// Every browser of the table, by the marker its private windows carry, in the
// title or only in the accessible name, and by its private-only process.
TEST(PrivateBrowsingDetectorTest, EveryBrowserOfTheTableIsDecidedByItsRow) {
    for (const auto& row : BrowserTable::rows()) {
        const std::string id(row.applicationId);
        SCOPED_TRACE(std::string(row.name));
        EXPECT_TRUE(PrivateBrowsingDetector::isKnownBrowser(std::string_view(id)));
        // Its own marker, else its engine's English one.
        ASSERT_TRUE(!row.ownPrivateMarkers.empty() || row.engine != BrowserEngine::none);
        std::string marker = row.engine == BrowserEngine::firefox ? "Private Browsing" : "(Incognito)";
        if (!row.ownPrivateMarkers.empty()) marker = row.ownPrivateMarkers.front();
        const std::string plain = "Inbox - " + std::string(row.name);
        const std::string marked = plain + " " + marker;
        const State otherwise = row.alwaysPrivate ? State::privateBrowsing : State::notPrivate;
        EXPECT_EQ(PrivateBrowsingDetector::detect(id, reading({marked, {}, {}, {}})), State::privateBrowsing);
        EXPECT_EQ(PrivateBrowsingDetector::detect(id, reading({plain, {}, marked, {}})), State::privateBrowsing);
        EXPECT_EQ(PrivateBrowsingDetector::detect(id, reading({plain, {}, plain, {"browser", "--new-window"}})), otherwise);
        EXPECT_EQ(PrivateBrowsingDetector::detect(id, reading({std::nullopt, {}, plain, {}})), otherwise);
        // Until the accessible name has been read, a plain title leaves it open.
        const State unread = row.alwaysPrivate ? State::privateBrowsing : State::unknown;
        EXPECT_EQ(PrivateBrowsingDetector::detect(id, reading({plain, {}, {}, {}})), unread);
        EXPECT_EQ(PrivateBrowsingDetector::detect(id, reading({})), unread);
        for (const auto& argument : row.privateArguments) {
            EXPECT_EQ(PrivateBrowsingDetector::detect(id, reading({plain, {}, plain, {"browser", std::string(argument)}})),
                      State::privateBrowsing);
            // Only an argument counts, not the program's name.
            EXPECT_EQ(PrivateBrowsingDetector::detect(id, reading({plain, {}, plain, {std::string(argument)}})),
                      otherwise);
        }
    }
}

// Windows as these browsers name them on this desktop.
TEST(PrivateBrowsingDetectorTest, PrivateWindowsAsBrowsersNameThem) {
    struct Row {
        const char* bundle;
        PrivateBrowsingDetector::WindowReading window;
        State expected;
    };
    const Row rows[] = {
        // Chromium's incognito title is plain; its accessible name says it.
        {"com.google.Chrome", {"New Tab - Chromium", {}, "New Tab - Chromium (Incognito)", {}}, State::privateBrowsing},
        {"com.google.Chrome", {"新标签页 - Google Chrome", {}, "新标签页 - Google Chrome（无痕）", {}}, State::privateBrowsing},
        {"com.brave.Browser", {"New Tab - Brave", {}, "New Tab - Brave (Private)", {}}, State::privateBrowsing},
        {"com.microsoft.edgemac", {"New InPrivate tab - Microsoft Edge", {}, {}, {}}, State::privateBrowsing},
        {"io.gitlab.librewolf-community", {"Start — LibreWolf Private Browsing", {}, {}, {}}, State::privateBrowsing},
        {"io.gitlab.librewolf-community", {"Start — LibreWolf", {}, "Start — LibreWolf", {}}, State::notPrivate},
        {"com.google.Chrome", {"New Tab - Chromium", {}, "New Tab - Chromium", {}}, State::notPrivate},
        {"org.mozilla.firefox", {"Start — Mozilla Firefox Privater Modus", {}, {}, {}}, State::privateBrowsing},
        {"org.torproject.torbrowser", {"Start — Tor Browser", {}, {}, {}}, State::privateBrowsing},
        {"org.gnome.Epiphany", {"GNOME", {}, "GNOME", {"epiphany", "--incognito-mode", "--profile", "/tmp/x"}},
         State::privateBrowsing},
        {"org.gnome.Epiphany", {"GNOME", {}, "GNOME", {"epiphany"}}, State::notPrivate},
        {"org.kde.falkon", {"Start - Falkon (Private Browsing)", {}, {}, {}}, State::privateBrowsing},
        {"org.qutebrowser.qutebrowser", {"[Private Mode] Start - qutebrowser", {}, {}, {}}, State::privateBrowsing},
        // In the languages of the browsers' translations.
        {"org.mozilla.firefox", {"Главная — Приватный просмотр Mozilla Firefox", {}, {}, {}}, State::privateBrowsing},
        {"org.mozilla.firefox", {"Início — Mozilla Firefox — navegação privativa", {}, {}, {}}, State::privateBrowsing},
        {"org.mozilla.firefox", {"Start — Mozilla Firefox-privénavigatie", {}, {}, {}}, State::privateBrowsing},
        {"org.mozilla.firefox", {"Start — Mozilla Firefox — tryb prywatny", {}, {}, {}}, State::privateBrowsing},
        {"org.mozilla.firefox", {"Приватный просмотр — Mozilla Firefox", {}, "Приватный просмотр — Mozilla Firefox", {}},
         State::notPrivate},
        {"com.google.Chrome", {"Новая вкладка - Google Chrome", {}, "Новая вкладка - Google Chrome (инкогнито)", {}},
         State::privateBrowsing},
        {"com.google.Chrome", {"Nova guia - Google Chrome", {}, "Nova guia - Google Chrome (Modo anônimo)", {}},
         State::privateBrowsing},
        {"com.google.Chrome", {"Yeni Sekme - Google Chrome", {}, "Yeni Sekme - Google Chrome (Gizli mod)", {}},
         State::privateBrowsing},
        // Browsers whose every window is private, or made from Firefox or Chromium.
        {"net.mullvad.MullvadBrowser", {"Start — Mullvad Browser", {}, "Start — Mullvad Browser", {}}, State::privateBrowsing},
        {"net.waterfox.waterfox", {"Start — Waterfox Private Browsing", {}, {}, {}}, State::privateBrowsing},
        {"net.waterfox.waterfox", {"Start — Waterfox", {}, "Start — Waterfox", {}}, State::notPrivate},
        {"one.ablaze.floorp", {"Start — Floorp Private Browsing", {}, {}, {}}, State::privateBrowsing},
        {"rocks.thorium.Thorium", {"New Tab - Thorium", {}, "New Tab - Thorium (Incognito)", {}}, State::privateBrowsing},
        {"rocks.thorium.Thorium", {"New Tab - Thorium", {}, "New Tab - Thorium", {}}, State::notPrivate},
        // Private-only processes, by their short options too.
        {"org.gnome.Epiphany", {"GNOME", {}, "GNOME", {"epiphany", "-i"}}, State::privateBrowsing},
        {"org.midori-browser.midori", {"Start", {}, "Start", {"midori", "-p"}}, State::privateBrowsing},
        {"org.mozilla.firefox", {"Start — Mozilla Firefox", {}, "Start — Mozilla Firefox", {"firefox", "-private"}},
         State::privateBrowsing},
        {"org.mozilla.firefox", {"Start — Mozilla Firefox", {}, "Start — Mozilla Firefox", {"firefox", "-private-window"}},
         State::notPrivate},
        // A Guest window keeps no history either.
        {"com.google.Chrome", {"New Tab - Chromium", {}, "New Tab - Chromium (Guest)", {}}, State::privateBrowsing},
        {"com.google.Chrome", {"New Tab - Chromium", {}, "New Tab - Chromium", {"chromium", "--guest"}},
         State::privateBrowsing},
        {"com.google.Chrome", {"(Guest) - Chromium", {}, "(Guest) - Chromium", {}}, State::notPrivate},
        // A browser private by its own settings marks no window; one whose
        // settings cannot be read counts as private, unless a marker says so plainly.
        {"org.mozilla.firefox",
         {"Mozilla Firefox", {}, "Mozilla Firefox", {"firefox"}, BrowserSettingsPrivacy::allPrivate},
         State::privateBrowsing},
        {"com.google.Chrome",
         {"New Tab - Chromium", {}, "New Tab - Chromium", {"chromium"}, BrowserSettingsPrivacy::allPrivate},
         State::privateBrowsing},
        {"org.mozilla.firefox",
         {"Mozilla Firefox", {}, "Mozilla Firefox", {"firefox"}, BrowserSettingsPrivacy::unreadable}, State::unreadable},
        {"org.mozilla.firefox",
         {"Mozilla Firefox", {}, {}, {"firefox"}, BrowserSettingsPrivacy::unreadable}, State::unreadable},
        {"org.mozilla.firefox",
         {"Start — Mozilla Firefox Private Browsing", {}, {}, {"firefox"}, BrowserSettingsPrivacy::unreadable},
         State::privateBrowsing},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PrivateBrowsingDetector::detect(row.bundle, reading(row.window)), row.expected)
            << row.bundle << " " << row.window.title.value_or("");
}

TEST(PrivateBrowsingDetectorTest, AProbeThatMissesItsDeadlineAnswersUnknownAndFinishesDetached) {
    CaptureTimer timer;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<State> first;
    const auto startedAt = std::chrono::steady_clock::now();
    PrivateBrowsingDetector::detectWithTimeout("com.google.Chrome", 10, [released](const std::string&) {
        released.wait();
        return State::privateBrowsing;
    }, timer, [&first](State s) { first.set_value(s); });
    auto answer = first.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(answer.get(), State::unknown);  // the time-out of 10 ms is raised to 50 ms
    EXPECT_GE(std::chrono::steady_clock::now() - startedAt, std::chrono::milliseconds(45));  // a time-out: time passed

    // While the late probe still runs, the next one answers unknown at once.
    const auto skipsBefore = PerformanceTelemetry::snapshot().counters["privacy_refresh.private_probe_skip_inflight"];
    std::promise<State> second;
    PrivateBrowsingDetector::detectWithTimeout("com.google.Chrome", 220, [](const std::string&) { return State::notPrivate; },
                                               timer, [&second](State s) { second.set_value(s); });
    EXPECT_EQ(second.get_future().get(), State::unknown);
    EXPECT_EQ(PerformanceTelemetry::snapshot().counters["privacy_refresh.private_probe_skip_inflight"] - skipsBefore, 1);

    release.set_value();  // the late probe ends; the next probe runs again
    std::optional<State> third;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!third || *third == State::unknown) && std::chrono::steady_clock::now() < deadline) {
        std::promise<State> p;
        auto f = p.get_future();
        PrivateBrowsingDetector::detectWithTimeout("com.google.Chrome", 220, [](const std::string&) { return State::notPrivate; },
                                                   timer, [&p](State s) { p.set_value(s); });
        third = f.get();
        if (*third == State::unknown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(third, State::notPrivate);
}

TEST(PrivateBrowsingDetectorTest, UpdateCachesAndDropsAnswersForAnOlderRequest) {
    ManualMainThreadExecutor main;
    CaptureTimer timer;
    std::vector<PrivateBrowsingDetector::Completion> pending;
    PrivateBrowsingDetector detector(main, timer, {}, [&pending](const std::string&, int, PrivateBrowsingDetector::Completion c) {
        pending.push_back(std::move(c));
    });
    int completions = 0;
    EXPECT_EQ(detector.update(std::string("org.example.editor"), [&](State) { ++completions; }), State::notPrivate);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(detector.update(std::string("com.google.Chrome"), [&](State) { ++completions; }), State::unknown);
    ASSERT_EQ(pending.size(), 1u);
    detector.reset();
    pending[0](State::privateBrowsing);
    main.drain();
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(detector.cachedState(), State::notPrivate);
    detector.update(std::string("com.google.Chrome"), [&](State) { ++completions; });
    pending[1](State::privateBrowsing);
    main.drain();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(detector.cachedState(), State::privateBrowsing);
}

}  // namespace
}  // namespace tarnwick::test
