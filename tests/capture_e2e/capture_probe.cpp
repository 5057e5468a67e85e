// Runs the capture platform layer on the desktop it finds and prints what it
// sees, one line per observation, until standard input closes or SIGTERM.
//   capture_probe [--keys-only]
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/linux/X11KeyEventSource.hpp"

using namespace tarnwick;

namespace {

std::mutex printMutex;

void print(const std::string& line) {
    std::lock_guard lock(printMutex);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

const char* typeName(RawInputEvent::Type type) {
    switch (type) {
    case RawInputEvent::Type::keyDown: return "down";
    case RawInputEvent::Type::keyUp: return "up";
    case RawInputEvent::Type::flagsChanged: return "flags";
    case RawInputEvent::Type::mouseDown: return "mouse";
    case RawInputEvent::Type::sourceDisabled: return "disabled";
    }
    return "?";
}

std::atomic<bool> quit{false};
void onSignal(int) { quit = true; }

}  // namespace

int main() {
    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);

    X11KeyEventSource keys;
    auto started = keys.start([](const RawInputEvent& e) {
        char head[160];
        std::snprintf(head, sizeof head, "key %s code=%u native=%u repeat=%d flags=0x%llx pid=%d text=", typeName(e.type),
                      e.keyCode, e.nativeKeyCode, e.isAutorepeat ? 1 : 0, static_cast<unsigned long long>(e.flags),
                      e.targetProcessId);
        print(head + quoted(e.text));
    });
    if (!started.started) {
        print("capture unavailable: " + started.reason);
        return 2;
    }
    print("ready");
    char buffer[256];
    while (!quit) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) break;
    }
    keys.stop();
    print("stopped");
    return 0;
}
