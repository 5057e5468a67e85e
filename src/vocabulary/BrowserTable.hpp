#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarnwick {

// One web browser: the identifier the engine's tables use for it, the names
// its windows give on this desktop, and how a private window of it shows.
struct BrowserRow {
    std::string_view name;           // what the user calls it: "GNOME Web"
    std::string_view applicationId;  // the engine's identifier: "org.gnome.Epiphany"
    // Lower case: the WM_CLASS parts, desktop-file ids and Flatpak ids of its
    // windows. Empty for a browser that this desktop only knows by identifier.
    std::span<const std::string_view> windowClasses;
    // Texts of which one appears (case-sensitive) in the title or the
    // accessible name of a private window: those of the engine it is made
    // from, and its own.
    std::span<const std::string_view> privateMarkers;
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
// row's private-window markers.
bool marksPrivate(const BrowserRow& row, std::string_view text);
// Whether one of `arguments` (a process's command line) starts the row's
// private-only process.
bool startsPrivateProcess(const BrowserRow& row, std::span<const std::string> arguments);

}  // namespace BrowserTable
}  // namespace tarnwick
