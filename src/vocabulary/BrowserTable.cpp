#include "vocabulary/BrowserTable.hpp"

#include <algorithm>
#include <vector>

namespace tarnwick {
namespace {

// How a private window of an engine names itself: the browser's text before
// and after a part it fills in (the window's title for Chromium, the brand
// for Firefox). It marks a text that ends with the text after that part or,
// where nothing follows the part, begins with the text before it.
struct PrivateMarker {
    std::string_view before;
    std::string_view after;
};

// What browsers made from Chromium say in words of their own: Brave calls its
// incognito windows private ones (over Tor too), Edge "InPrivate".
constexpr std::string_view kBrave[] = {"(Private)", "Private with Tor"};
constexpr std::string_view kEdge[] = {"InPrivate"};
constexpr std::string_view kOperaVivaldi[] = {"(Private)", "Private Browsing", "Private browsing"};
// The desktop's own browsers (WebKit and Qt WebEngine) title a private
// window in their own words, where they mark it at all.
constexpr std::string_view kDesktopBrowsers[] = {"Private Browsing", "Private browsing", "Incognito", "[Private Mode]"};

// The English of the browsers' own packages, which no translation has, and
// the forms of older versions: Chromium's incognito names (Chinese builds
// wrote them with full-width brackets) and Firefox's bracketed private titles.
// A Guest window keeps no history either, and says so the same way.
constexpr PrivateMarker kChromiumOwnMarkers[] = {
    {"", " (Incognito)"}, {"", " (Guest)"}, {"", "(Inkognito)"}, {"", "(Incógnito)"}, {"", "(Navigation privée)"},
    {"", "(Navigazione in incognito)"}, {"", "(シークレット)"}, {"", "(시크릿)"}, {"", "(无痕)"}, {"", "(無痕式)"},
    {"", "（无痕）"}, {"", "（無痕式）"}, {"", "（シークレット）"}};
constexpr PrivateMarker kFirefoxOwnMarkers[] = {
    {"", " Private Browsing"}, {"", "(Private Browsing)"}, {"", "(Privater Modus)"}, {"", "(Navegación privada)"},
    {"", "(Navigation privée)"}, {"", "(Navigazione anonima)"}, {"", "(プライベートブラウジング)"},
    {"", "(사생활 보호 모드)"}, {"", "(隐私浏览)"}, {"", "(隱私瀏覽)"}};

// Private-only processes: Firefox's permanent private browsing, GNOME Web's
// incognito mode and private instance, each in its short and long form.
constexpr std::string_view kFirefoxArguments[] = {"-private", "--private"};
// Chromium's Guest session, whose windows keep nothing.
constexpr std::string_view kChromiumArguments[] = {"--guest", "-guest"};
constexpr std::string_view kEpiphanyArguments[] = {"-i", "--incognito-mode", "-p", "--private-instance"};
constexpr std::string_view kFalkonArguments[] = {"-i", "--private-browsing"};
// Midori's own (-p) and, for the builds made from Firefox, Firefox's.
constexpr std::string_view kMidoriArguments[] = {"-p", "--private", "-private"};
// qutebrowser set to private browsing from its command line ("-s content.private_browsing true").
constexpr std::string_view kQutebrowserArguments[] = {"content.private_browsing"};

constexpr std::string_view kFirefoxClasses[] = {"firefox", "firefox-esr", "org.mozilla.firefox"};
constexpr std::string_view kFirefoxDeveloperClasses[] = {"firefox-developer-edition", "firefoxdeveloperedition"};
constexpr std::string_view kFirefoxNightlyClasses[] = {"firefox-nightly"};
constexpr std::string_view kLibreWolfClasses[] = {"librewolf", "io.gitlab.librewolf-community"};
constexpr std::string_view kWaterfoxClasses[] = {"waterfox", "waterfox-g", "net.waterfox.waterfox"};
constexpr std::string_view kFloorpClasses[] = {"floorp", "one.ablaze.floorp"};
constexpr std::string_view kMullvadClasses[] = {"mullvad browser", "mullvadbrowser", "mullvad-browser",
                                                "net.mullvad.mullvadbrowser"};
constexpr std::string_view kTorBrowserClasses[] = {"tor browser", "torbrowser", "tor-browser",
                                                   "torbrowser-launcher", "org.torproject.torbrowser-launcher"};
constexpr std::string_view kChromeClasses[] = {"google-chrome", "com.google.chrome", "chromium", "chromium-browser",
                                               "org.chromium.chromium"};
constexpr std::string_view kChromeBetaClasses[] = {"google-chrome-beta"};
constexpr std::string_view kChromeDevClasses[] = {"google-chrome-unstable"};
constexpr std::string_view kThoriumClasses[] = {"thorium-browser"};
constexpr std::string_view kBraveClasses[] = {"brave-browser", "com.brave.browser"};
constexpr std::string_view kBraveBetaClasses[] = {"brave-browser-beta"};
constexpr std::string_view kBraveNightlyClasses[] = {"brave-browser-nightly"};
constexpr std::string_view kEdgeClasses[] = {"microsoft-edge", "com.microsoft.edge"};
constexpr std::string_view kEdgeBetaClasses[] = {"microsoft-edge-beta"};
constexpr std::string_view kEdgeDevClasses[] = {"microsoft-edge-dev"};
constexpr std::string_view kOperaClasses[] = {"opera", "com.opera.opera"};
constexpr std::string_view kVivaldiClasses[] = {"vivaldi-stable", "vivaldi", "com.vivaldi.vivaldi"};
constexpr std::string_view kEpiphanyClasses[] = {"epiphany", "epiphany-browser", "org.gnome.epiphany"};
constexpr std::string_view kFalkonClasses[] = {"falkon", "org.kde.falkon"};
constexpr std::string_view kKonquerorClasses[] = {"konqueror", "org.kde.konqueror"};
constexpr std::string_view kQutebrowserClasses[] = {"qutebrowser", "org.qutebrowser.qutebrowser"};
constexpr std::string_view kMidoriClasses[] = {"midori", "org.midori_browser.midori"};

constexpr std::span<const std::string_view> kNoTexts{};

constexpr BrowserEngine kFirefoxFamily = BrowserEngine::firefox;
constexpr BrowserEngine kChromiumFamily = BrowserEngine::chromium;
constexpr BrowserEngine kNoFamily = BrowserEngine::none;

// Chromium takes Chrome's identifier, as the closest in kind.
constexpr BrowserRow kBrowsers[] = {
    {"Firefox", "org.mozilla.firefox", kFirefoxClasses, kFirefoxFamily, kNoTexts, kFirefoxArguments},
    {"Firefox Developer Edition", "org.mozilla.firefoxdeveloperedition", kFirefoxDeveloperClasses, kFirefoxFamily,
     kNoTexts, kFirefoxArguments},
    {"Firefox Nightly", "org.mozilla.nightly", kFirefoxNightlyClasses, kFirefoxFamily, kNoTexts, kFirefoxArguments},
    {"LibreWolf", "io.gitlab.librewolf-community", kLibreWolfClasses, kFirefoxFamily, kNoTexts, kFirefoxArguments},
    {"Waterfox", "net.waterfox.waterfox", kWaterfoxClasses, kFirefoxFamily, kNoTexts, kFirefoxArguments},
    {"Floorp", "one.ablaze.floorp", kFloorpClasses, kFirefoxFamily, kNoTexts, kFirefoxArguments},
    {"Tor Browser", "org.torproject.torbrowser", kTorBrowserClasses, kFirefoxFamily, kNoTexts, kNoTexts, true},
    {"Mullvad Browser", "net.mullvad.MullvadBrowser", kMullvadClasses, kFirefoxFamily, kNoTexts, kNoTexts, true},
    {"Google Chrome", "com.google.Chrome", kChromeClasses, kChromiumFamily, kNoTexts, kChromiumArguments},
    {"Google Chrome Beta", "com.google.Chrome.beta", kChromeBetaClasses, kChromiumFamily, kNoTexts, kChromiumArguments},
    {"Google Chrome Dev", "com.google.Chrome.dev", kChromeDevClasses, kChromiumFamily, kNoTexts, kChromiumArguments},
    {"Google Chrome Canary", "com.google.Chrome.canary", kNoTexts, kChromiumFamily, kNoTexts, kChromiumArguments},
    {"Thorium", "rocks.thorium.Thorium", kThoriumClasses, kChromiumFamily, kNoTexts, kChromiumArguments},
    {"Brave", "com.brave.Browser", kBraveClasses, kChromiumFamily, kBrave, kChromiumArguments},
    {"Brave Beta", "com.brave.Browser.beta", kBraveBetaClasses, kChromiumFamily, kBrave, kChromiumArguments},
    {"Brave Dev", "com.brave.Browser.dev", kNoTexts, kChromiumFamily, kBrave, kChromiumArguments},
    {"Brave Nightly", "com.brave.Browser.nightly", kBraveNightlyClasses, kChromiumFamily, kBrave, kChromiumArguments},
    {"Microsoft Edge", "com.microsoft.edgemac", kEdgeClasses, kChromiumFamily, kEdge, kChromiumArguments},
    {"Microsoft Edge Beta", "com.microsoft.edgemac.Beta", kEdgeBetaClasses, kChromiumFamily, kEdge, kChromiumArguments},
    {"Microsoft Edge Dev", "com.microsoft.edgemac.Dev", kEdgeDevClasses, kChromiumFamily, kEdge, kChromiumArguments},
    {"Microsoft Edge Canary", "com.microsoft.edgemac.Canary", kNoTexts, kChromiumFamily, kEdge, kChromiumArguments},
    {"Opera", "com.operasoftware.Opera", kOperaClasses, kChromiumFamily, kOperaVivaldi, kChromiumArguments},
    {"Vivaldi", "com.vivaldi.Vivaldi", kVivaldiClasses, kChromiumFamily, kOperaVivaldi, kChromiumArguments},
    {"GNOME Web", "org.gnome.Epiphany", kEpiphanyClasses, kNoFamily, kDesktopBrowsers, kEpiphanyArguments},
    {"Falkon", "org.kde.falkon", kFalkonClasses, kNoFamily, kDesktopBrowsers, kFalkonArguments},
    {"Konqueror", "org.kde.konqueror", kKonquerorClasses, kNoFamily, kDesktopBrowsers, kNoTexts},
    {"qutebrowser", "org.qutebrowser.qutebrowser", kQutebrowserClasses, kNoFamily, kDesktopBrowsers,
     kQutebrowserArguments},
    {"Midori", "org.midori-browser.midori", kMidoriClasses, kFirefoxFamily, kDesktopBrowsers, kMidoriArguments},
};

struct EngineMarkers {
    std::vector<PrivateMarker> firefox;
    std::vector<PrivateMarker> chromium;
};

// The translations' lines ("firefox<TAB>ru<TAB>Приватный просмотр {brand}"),
// after the program's own. A line the program cannot read is left out (the
// table's test reads every line).
EngineMarkers readEngineMarkers(std::string_view data) {
    EngineMarkers markers{{std::begin(kFirefoxOwnMarkers), std::end(kFirefoxOwnMarkers)},
                          {std::begin(kChromiumOwnMarkers), std::end(kChromiumOwnMarkers)}};
    while (!data.empty()) {
        const auto end = data.find('\n');
        const std::string_view line = data.substr(0, end);
        data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        const auto firstTab = line.find('\t');
        const auto secondTab = firstTab == std::string_view::npos ? firstTab : line.find('\t', firstTab + 1);
        if (secondTab == std::string_view::npos) continue;
        const std::string_view engine = line.substr(0, firstTab);
        const std::string_view pattern = line.substr(secondTab + 1);
        const std::string_view part = engine == "firefox" ? "{brand}" : engine == "chromium" ? "{title}" : "";
        const auto at = part.empty() ? std::string_view::npos : pattern.find(part);
        if (at == std::string_view::npos || pattern.size() == part.size()) continue;
        const PrivateMarker marker{pattern.substr(0, at), pattern.substr(at + part.size())};
        (engine == "firefox" ? markers.firefox : markers.chromium).push_back(marker);
    }
    return markers;
}

bool marksAsBrowser(BrowserEngine engine, const PrivateMarker& marker, std::string_view text) {
    if (!marker.after.empty()) return text.size() > marker.after.size() && text.ends_with(marker.after);
    if (marker.before.empty()) return false;
    if (engine != BrowserEngine::firefox) return text.size() > marker.before.size() && text.starts_with(marker.before);
    // Firefox joins the page's title, the profile and the marked brand with
    // " — ": the marker begins the title or follows a " — ", and no other
    // " — " follows it (a page titled with the marker is followed by one).
    constexpr std::string_view separator = " — ";
    const auto at = text.rfind(marker.before);
    if (at == std::string_view::npos || text.size() == at + marker.before.size()) return false;
    if (at != 0 && !text.substr(0, at).ends_with(separator)) return false;
    // A separator may end the marker itself ("Anonymní prohlížení — {brand}").
    const auto brandFrom = at + marker.before.size() + 1 - std::min(marker.before.size() + 1, separator.size());
    return text.find(separator, brandFrom) == std::string_view::npos;
}

const EngineMarkers& engineMarkers() {
    static const EngineMarkers markers = readEngineMarkers(BrowserTable::translatedMarkerData());
    return markers;
}

std::span<const PrivateMarker> privateMarkers(BrowserEngine engine) {
    switch (engine) {
    case BrowserEngine::firefox: return engineMarkers().firefox;
    case BrowserEngine::chromium: return engineMarkers().chromium;
    case BrowserEngine::none: break;
    }
    return {};
}

}  // namespace

std::span<const BrowserRow> BrowserTable::rows() { return kBrowsers; }

const BrowserRow* BrowserTable::find(std::string_view applicationId) {
    const auto* row = std::find_if(std::begin(kBrowsers), std::end(kBrowsers),
                                   [&](const BrowserRow& r) { return r.applicationId == applicationId; });
    return row == std::end(kBrowsers) ? nullptr : row;
}

const BrowserRow* BrowserTable::findByWindowClass(std::string_view lowerCaseClass) {
    for (const auto& row : kBrowsers) {
        if (std::find(row.windowClasses.begin(), row.windowClasses.end(), lowerCaseClass) != row.windowClasses.end())
            return &row;
    }
    return nullptr;
}

bool BrowserTable::marksPrivate(const BrowserRow& row, std::string_view text) {
    const auto anywhere = [text](std::string_view marker) { return text.find(marker) != std::string_view::npos; };
    const auto marked = [&](const PrivateMarker& marker) { return marksAsBrowser(row.engine, marker, text); };
    const auto markers = privateMarkers(row.engine);
    return std::any_of(row.ownPrivateMarkers.begin(), row.ownPrivateMarkers.end(), anywhere) ||
           std::any_of(markers.begin(), markers.end(), marked);
}

bool BrowserTable::startsPrivateProcess(const BrowserRow& row, std::span<const std::string> arguments) {
    // The program's own name is no argument.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (std::find(row.privateArguments.begin(), row.privateArguments.end(), argument) != row.privateArguments.end())
            return true;
    }
    return false;
}

}  // namespace tarnwick
