#include "vocabulary/BrowserTable.hpp"

#include <algorithm>

namespace tarnwick {
namespace {

// Chromium puts its marker into the accessible name of an incognito window
// ("Inbox - Google Chrome (Incognito)"), not into the window title, in the
// language of the browser; Chinese builds write it with full-width brackets.
constexpr std::string_view kChromium[] = {
    "(Incognito)", "(Inkognito)", "(Incógnito)", "(Navigation privée)", "(Navigazione in incognito)", "(シークレット)",
    "(시크릿)", "(无痕)", "(無痕式)", "（无痕）", "（無痕式）", "（シークレット）"};
// What browsers made from Chromium say in words of their own: Brave calls its
// incognito windows private ones (over Tor too), Edge "InPrivate".
constexpr std::string_view kBrave[] = {"(Private)", "Private with Tor"};
constexpr std::string_view kEdge[] = {"InPrivate"};
constexpr std::string_view kOperaVivaldi[] = {"(Private)", "Private Browsing", "Private browsing"};
// Firefox and the browsers made from it end a private window's title with
// their brand and "Private Browsing" ("Start — LibreWolf Private Browsing");
// older and other-language builds put the words in brackets.
constexpr std::string_view kFirefox[] = {
    "Private Browsing", "(Privater Modus)", "(Navegación privada)", "(Navigation privée)", "(Navigazione anonima)",
    "(プライベートブラウジング)", "(사생활 보호 모드)", "(隐私浏览)", "(隱私瀏覽)", "Privater Modus",
    "Navegación privada", "Navigation privée", "Navigazione anonima"};
// The desktop's own browsers (WebKit and Qt WebEngine) title a private
// window in their own words, where they mark it at all.
constexpr std::string_view kDesktopBrowsers[] = {"Private Browsing", "Private browsing", "Incognito", "[Private Mode]"};

constexpr std::string_view kEpiphanyArguments[] = {"--incognito-mode"};
constexpr std::string_view kFalkonArguments[] = {"--private-browsing", "-i"};
constexpr std::string_view kMidoriArguments[] = {"--private"};
// qutebrowser set to private browsing from its command line ("-s content.private_browsing true").
constexpr std::string_view kQutebrowserArguments[] = {"content.private_browsing"};

constexpr std::string_view kFirefoxClasses[] = {"firefox", "firefox-esr", "org.mozilla.firefox"};
constexpr std::string_view kFirefoxDeveloperClasses[] = {"firefox-developer-edition", "firefoxdeveloperedition"};
constexpr std::string_view kFirefoxNightlyClasses[] = {"firefox-nightly"};
constexpr std::string_view kLibreWolfClasses[] = {"librewolf", "io.gitlab.librewolf-community"};
constexpr std::string_view kTorBrowserClasses[] = {"tor browser", "torbrowser", "tor-browser",
                                                   "torbrowser-launcher", "org.torproject.torbrowser-launcher"};
constexpr std::string_view kChromeClasses[] = {"google-chrome", "com.google.chrome", "chromium", "chromium-browser",
                                               "org.chromium.chromium"};
constexpr std::string_view kChromeBetaClasses[] = {"google-chrome-beta"};
constexpr std::string_view kChromeDevClasses[] = {"google-chrome-unstable"};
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

// Chromium takes Chrome's identifier, as the closest in kind.
constexpr BrowserRow kBrowsers[] = {
    {"Firefox", "org.mozilla.firefox", kFirefoxClasses, kFirefox, kNoTexts, kNoTexts},
    {"Firefox Developer Edition", "org.mozilla.firefoxdeveloperedition", kFirefoxDeveloperClasses, kFirefox, kNoTexts, kNoTexts},
    {"Firefox Nightly", "org.mozilla.nightly", kFirefoxNightlyClasses, kFirefox, kNoTexts, kNoTexts},
    {"LibreWolf", "io.gitlab.librewolf-community", kLibreWolfClasses, kFirefox, kNoTexts, kNoTexts},
    {"Tor Browser", "org.torproject.torbrowser", kTorBrowserClasses, kFirefox, kNoTexts, kNoTexts, true},
    {"Google Chrome", "com.google.Chrome", kChromeClasses, kChromium, kNoTexts, kNoTexts},
    {"Google Chrome Beta", "com.google.Chrome.beta", kChromeBetaClasses, kChromium, kNoTexts, kNoTexts},
    {"Google Chrome Dev", "com.google.Chrome.dev", kChromeDevClasses, kChromium, kNoTexts, kNoTexts},
    {"Google Chrome Canary", "com.google.Chrome.canary", kNoTexts, kChromium, kNoTexts, kNoTexts},
    {"Brave", "com.brave.Browser", kBraveClasses, kChromium, kBrave, kNoTexts},
    {"Brave Beta", "com.brave.Browser.beta", kBraveBetaClasses, kChromium, kBrave, kNoTexts},
    {"Brave Dev", "com.brave.Browser.dev", kNoTexts, kChromium, kBrave, kNoTexts},
    {"Brave Nightly", "com.brave.Browser.nightly", kBraveNightlyClasses, kChromium, kBrave, kNoTexts},
    {"Microsoft Edge", "com.microsoft.edgemac", kEdgeClasses, kChromium, kEdge, kNoTexts},
    {"Microsoft Edge Beta", "com.microsoft.edgemac.Beta", kEdgeBetaClasses, kChromium, kEdge, kNoTexts},
    {"Microsoft Edge Dev", "com.microsoft.edgemac.Dev", kEdgeDevClasses, kChromium, kEdge, kNoTexts},
    {"Microsoft Edge Canary", "com.microsoft.edgemac.Canary", kNoTexts, kChromium, kEdge, kNoTexts},
    {"Opera", "com.operasoftware.Opera", kOperaClasses, kChromium, kOperaVivaldi, kNoTexts},
    {"Vivaldi", "com.vivaldi.Vivaldi", kVivaldiClasses, kChromium, kOperaVivaldi, kNoTexts},
    {"GNOME Web", "org.gnome.Epiphany", kEpiphanyClasses, kDesktopBrowsers, kNoTexts, kEpiphanyArguments},
    {"Falkon", "org.kde.falkon", kFalkonClasses, kDesktopBrowsers, kNoTexts, kFalkonArguments},
    {"Konqueror", "org.kde.konqueror", kKonquerorClasses, kDesktopBrowsers, kNoTexts, kNoTexts},
    {"qutebrowser", "org.qutebrowser.qutebrowser", kQutebrowserClasses, kDesktopBrowsers, kNoTexts, kQutebrowserArguments},
    {"Midori", "org.midori-browser.midori", kMidoriClasses, kDesktopBrowsers, kNoTexts, kMidoriArguments},
};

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
    const auto in = [text](std::string_view marker) { return text.find(marker) != std::string_view::npos; };
    return std::any_of(row.privateMarkers.begin(), row.privateMarkers.end(), in) ||
           std::any_of(row.ownPrivateMarkers.begin(), row.ownPrivateMarkers.end(), in);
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
