#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Linux application ids (WM_CLASS parts, desktop-file ids, Flatpak ids) of
// well-known programs, mapped to the identifiers the engine's application
// tables use (editors, terminals, chat, password managers, and the browsers of
// `BrowserTable`). Keys are lower case.
struct ApplicationIdRow {
    std::string_view desktopId;
    std::string_view applicationId;
};

namespace ApplicationIdTable {

inline constexpr std::string_view ownApplicationId = "com.tarnwick.app";

// The rows of the programs that are not browsers.
std::span<const ApplicationIdRow> rows();
// The engine identifier for the first of `candidates` (most specific first)
// that the table knows, compared without case and without a ".desktop"
// suffix; otherwise the first non-empty candidate unchanged; empty when all
// are empty.
std::string resolve(std::span<const std::string> candidates);
// The other way: the desktop ids that resolve to `applicationId`, in table
// order, then `applicationId` itself (an id the table does not know is the
// program's own class name or desktop id). Empty for an empty id.
std::vector<std::string> desktopIds(std::string_view applicationId);

}  // namespace ApplicationIdTable
}  // namespace tarnwick
