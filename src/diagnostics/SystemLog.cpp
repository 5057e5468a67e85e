#include "diagnostics/SystemLog.hpp"

#include <syslog.h>

#include <chrono>
#include <cstdlib>

#include "shared/PendingBatch.hpp"
#include "shared/SerialQueue.hpp"

namespace tarnwick {

namespace {

struct PendingLine {
    std::string_view category;  // one of the event log's static category texts
    SystemLog::Type type;
    std::string message;
};

constexpr std::size_t kMaxPendingLines = 1024;

class SystemLogWriter {
public:
    void write(std::string_view category, SystemLog::Type type, std::string message) {
        if (pending_.push({category, type, std::move(message)})) queue_.async([this] { drain(); });
    }
    void finishForExit() { queue_.finishOnCallers(std::chrono::seconds(2)); }

private:
    void drain() {
        if (!opened_) {
            ::openlog("tarnwick", LOG_PID, LOG_USER);
            opened_ = true;
        }
        for (const auto& line : pending_.take()) {
            const int priority = line.type == SystemLog::Type::error ? LOG_ERR : LOG_INFO;
            ::syslog(priority, "[%.*s] %s", static_cast<int>(line.category.size()), line.category.data(),
                     line.message.c_str());
        }
    }

    PendingBatch<PendingLine> pending_{kMaxPendingLines};
    bool opened_ = false;  // touched only by the queue's work
    SerialQueue queue_{"Tarnwick.SystemLog"};
};

// Never released: lines may be logged until the process ends. At its exit the
// thread is left idle and later lines are written by their callers, so exit
// tears the process down with no line being written beside it.
SystemLogWriter& writer() {
    static auto* const instance = [] {
        auto* log = new SystemLogWriter();
        std::atexit([] { writer().finishForExit(); });
        return log;
    }();
    return *instance;
}

}  // namespace

void SystemLog::write(std::string_view category, Type type, std::string message) {
    writer().write(category, type, std::move(message));
}

}  // namespace tarnwick
