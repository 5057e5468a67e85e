// What a Grant button does: the capture permission's one request function,
// which switches the desktop's accessibility bus on.
//   grant_accessibility     prints "before off|on", then "after on|off"
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/linux/AtspiAccessibilityMonitor.hpp"
#include "platform/linux/DesktopCapturePermission.hpp"

using namespace tarnwick;

int main() {
    AtspiAccessibilityMonitor accessibility;
    DesktopCapturePermission permission(accessibility);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the monitor's first reading
    std::printf("before %s\n", permission.isTrusted() ? "on" : "off");
    permission.requestAccess();
    for (int i = 0; i < 50 && !permission.isTrusted(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("after %s\n", permission.isTrusted() ? "on" : "off");
    return 0;
}
