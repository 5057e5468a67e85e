#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "shared/SerialQueue.hpp"

namespace tarnwick {

class DatabaseManager;

// Records in `layout_resolution_log` every keyboard input-source id for which
// the layout resolver found no supported layout family (first and last seen,
// how often), and stamps such an id resolved when the resolver maps it later
// in the same run. Bookkeeping lives on one serial queue; each request is
// written at once through the database manager, waiting for the write at most
// `writeTimeout`. Failures are logged as events and never reach a caller.
class LayoutResolutionLog {
public:
    using WallClockMs = std::function<std::int64_t()>;
    static constexpr std::chrono::seconds kDefaultWriteTimeout{30};

    // The process-wide log, bound to `DatabaseManager::shared()` on first use.
    static LayoutResolutionLog& shared();

    // `clock` gives milliseconds since 1970 (wall clock).
    explicit LayoutResolutionLog(std::shared_ptr<DatabaseManager> database, WallClockMs clock = defaultClock(),
                                 std::chrono::milliseconds writeTimeout = kDefaultWriteTimeout);
    ~LayoutResolutionLog();  // handles what is queued
    LayoutResolutionLog(const LayoutResolutionLog&) = delete;
    LayoutResolutionLog& operator=(const LayoutResolutionLog&) = delete;

    // `inputSourceID` has no supported layout. Returns at once; an empty id is ignored.
    void recordObservation(const std::string& inputSourceID);
    // `inputSourceID` maps to a layout family now. Returns at once; only an id
    // observed as unmapped in this process is ever stamped.
    void markResolved(const std::string& inputSourceID);

    // Returns once every request handed over before the call has been written or dropped.
    void waitUntilIdle();

    static WallClockMs defaultClock();

private:
    // Each runs on `queue_`.
    void observe(const std::string& id, std::int64_t t);
    void resolve(const std::string& id);
    void flush();

    std::shared_ptr<DatabaseManager> database_;
    WallClockMs clock_;
    std::chrono::milliseconds writeTimeout_;

    // Touched only on `queue_`.
    std::set<std::string> seenThisSession_;
    std::map<std::string, std::int64_t> pendingIncrements_;   // observations not yet handed to a write
    std::map<std::string, std::int64_t> pendingFirstSeen_;    // first observation in this process, until flushed
    std::map<std::string, std::int64_t> pendingLastSeen_;     // latest pending observation
    std::map<std::string, std::int64_t> persistedOccurrences_;  // observations handed to writes
    std::set<std::string> resolvedSet_;                       // stamped in this process
    std::set<std::string> pendingResolves_;                   // waiting to be stamped

    SerialQueue queue_{"com.tarnwick.layout-resolution-log"};  // last: drained before the rest goes
};

}  // namespace tarnwick
