#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// The desktop's system log: syslog(3) under the identity "tarnwick", which
// reaches the systemd journal. Lines are written on a thread of their own, so a
// slow or stalled log daemon never holds up the caller; when that thread falls
// far behind, the oldest waiting lines are dropped.
class SystemLog {
public:
    enum class Type { info, error };

    SystemLog() = delete;

    // Queues "[<category>] <message>" at `type` and returns at once. Any thread.
    static void write(std::string_view category, Type type, std::string message);
};

}  // namespace tarnwick
