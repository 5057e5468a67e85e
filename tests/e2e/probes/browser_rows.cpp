// The window classes of the program's browser table, one a line, for the
// private window checks: the browser's name, the class, a private-window
// marker that ends a title, "always" when every window is private (else "-"),
// an argument that starts a private process (else "-"; the short form where
// the browser has one), and "first" on the browser's first class (else "-"), separated by tabs.
// Browsers the desktop knows by no window class have no line.
#include <cstdio>
#include <string>

#include "vocabulary/BrowserTable.hpp"

int main() {
    using namespace tarnwick;
    for (const auto& row : BrowserTable::rows()) {
        if (row.windowClasses.empty()) continue;
        // Its own marker, else its engine's English one.
        std::string marker = row.engine == BrowserEngine::firefox ? "Private Browsing" : "(Incognito)";
        if (!row.ownPrivateMarkers.empty()) marker = row.ownPrivateMarkers.front();
        const std::string argument = row.privateArguments.empty() ? "-" : std::string(row.privateArguments.front());
        for (const auto& windowClass : row.windowClasses) {
            std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", std::string(row.name).c_str(), std::string(windowClass).c_str(),
                        marker.c_str(), row.alwaysPrivate ? "always" : "-", argument.c_str(),
                        windowClass == row.windowClasses.front() ? "first" : "-");
        }
    }
    return 0;
}
