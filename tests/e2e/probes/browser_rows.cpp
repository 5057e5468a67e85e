// The window classes of the program's browser table, one a line, for the
// private window checks: the browser's name, the class, a private-window
// marker, "always" when every window is private (else "-"), an argument that
// starts a private process (else "-"), and "first" on the browser's first
// class (else "-"), separated by tabs. Browsers the desktop knows by no window
// class have no line.
#include <cstdio>
#include <string>

#include "vocabulary/BrowserTable.hpp"

int main() {
    for (const auto& row : tarnwick::BrowserTable::rows()) {
        if (row.windowClasses.empty()) continue;
        const auto markers = row.ownPrivateMarkers.empty() ? row.privateMarkers : row.ownPrivateMarkers;
        const std::string marker = markers.empty() ? "-" : std::string(markers.front());
        const std::string argument = row.privateArguments.empty() ? "-" : std::string(row.privateArguments.front());
        for (const auto& windowClass : row.windowClasses) {
            std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", std::string(row.name).c_str(), std::string(windowClass).c_str(),
                        marker.c_str(), row.alwaysPrivate ? "always" : "-", argument.c_str(),
                        windowClass == row.windowClasses.front() ? "first" : "-");
        }
    }
    return 0;
}
