#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarnwick {

// The browser whose words for a private window a browser's windows use.
enum class BrowserEngine { firefox, chromium, none };

// One web browser: the identifier the engine's tables use for it, the names
// its windows give on this desktop, and how a private window of it shows.
struct BrowserRow {
    std::string_view name;           // what the user calls it: "GNOME Web"
    std::string_view applicationId;  // the engine's identifier: "org.gnome.Epiphany"
    // Lower case: the WM_CLASS parts, desktop-file ids and Flatpak ids of its
    // windows. Empty for a browser that this desktop only knows by identifier.
    std::span<const std::string_view> windowClasses;
    // Whose translated markers its private windows carry.
    BrowserEngine engine = BrowserEngine::none;
    // Texts of its own of which one appears anywhere (case-sensitive) in the
    // title or the accessible name of a private window.
    std::span<const std::string_view> ownPrivateMarkers;
    // Command-line arguments that start a process whose every window is
    // private (some browsers run their private windows in a process of
    // their own and mark them nowhere else).
    std::span<const std::string_view> privateArguments;
    // Every window of it is private (a browser that has no other mode).
    bool alwaysPrivate = false;
};

// The browsers the program knows on this desktop, in one place: the window
// classes the application table resolves, the known browsers of private
// window detection and their private-window markers all come from here.
namespace BrowserTable {

std::span<const BrowserRow> rows();
// The row of `applicationId` (compared exactly), or null.
const BrowserRow* find(std::string_view applicationId);
// The row one of whose window classes is `lowerCaseClass`, or null.
const BrowserRow* findByWindowClass(std::string_view lowerCaseClass);
// Whether `text` (a window title or accessible name) carries one of the
// row's own markers, or one of its engine's where the browser puts it.
// Firefox ends a private window's title with its brand and the marker
// ("Start — Mozilla Firefox Private Browsing", "Start — Приватный просмотр
// Mozilla Firefox"); Chromium ends an incognito window's accessible name with
// it ("Start - Chromium (Incognito)"). An engine's marker counts only there,
// so a page's title that holds the words marks no ordinary window.
bool marksPrivate(const BrowserRow& row, std::string_view text);
// Whether one of `arguments` (a process's command line) starts the row's
// private-only process.
bool startsPrivateProcess(const BrowserRow& row, std::span<const std::string> arguments);
// The compiled-in table of the translations' markers, as the file has it.
std::string_view translatedMarkerData();

}  // namespace BrowserTable
}  // namespace tarnwick
