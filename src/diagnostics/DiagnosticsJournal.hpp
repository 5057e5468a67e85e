#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/PendingBatch.hpp"
#include "shared/SerialQueue.hpp"

namespace tarnwick {

// A small on-disk record of each run that outlives it, in the diagnostics
// folder: "session-state.json" (when this run started, its last sign of life,
// whether it ended cleanly), "last-unclean-session.json" (the newest run that
// never recorded a clean exit, noticed at the next start) and "breadcrumbs.log"
// (the newest event-log lines, sanitised against the event log's allow-lists).
//
// All state and every file belong to one serial queue. Nothing the journal does
// is reported to a caller or logged: file failures are swallowed.
class DiagnosticsJournal {
public:
    struct SessionState {
        std::string sessionID;
        std::string launchedAtISO8601;
        std::string updatedAtISO8601;
        bool didExitCleanly = false;
        std::optional<std::string> cleanExitAtISO8601;
    };

    struct UncleanSessionSnapshot {
        std::string sessionID;
        std::string launchedAtISO8601;
        std::string lastUpdateAtISO8601;
        std::string detectedAtISO8601;
    };

    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::size_t kMaxJournalEntries = 600;  // lines a trim or a bootstrap keeps
    static constexpr int kTrimEveryAppends = 25;
    static constexpr std::chrono::seconds kStateFlushInterval{15};
    // Lines waiting for the queue; a flood beyond this drops the oldest.
    static constexpr std::size_t kMaxPendingBreadcrumbs = 1024;

    // The process-wide journal in `defaultFolder()` as it is at the first call.
    static DiagnosticsJournal& shared();

    // The diagnostics folder: "Diagnostics" in the state folder of `AppPaths`,
    // or in "<temporary folder>/tarnwick" when there is no home folder.
    static std::filesystem::path defaultFolder();

    // A journal in `folder` (none: `defaultFolder()`, found at bootstrap),
    // stamping times with `clock`.
    explicit DiagnosticsJournal(std::optional<std::filesystem::path> folder = std::nullopt,
                                WallClock clock = std::chrono::system_clock::now);
    ~DiagnosticsJournal();  // finishes the queued work
    DiagnosticsJournal(const DiagnosticsJournal&) = delete;
    DiagnosticsJournal& operator=(const DiagnosticsJournal&) = delete;

    // Notes an unclean end of the previous run and starts this run's session.
    // Returns at once; runs once, on the queue. Every other operation that
    // touches the files bootstraps first when needed.
    void bootstrap();

    // Appends one event-log journal line (no line end). Returns at once.
    void appendBreadcrumb(std::string line);

    // At the process's exit: waits (at most `kExitWaitLimit`) for the queued
    // work, after which every operation runs on its caller. `shared()` calls
    // it from an exit handler, so static objects and libraries are torn down
    // with no journal work running beside them.
    void finishForExit();
    static constexpr std::chrono::seconds kExitWaitLimit{2};

    // Records this run's clean exit and returns once it is on disk. Blocks:
    // call it from the shutdown handler's worker, never from the GUI thread.
    void markCleanShutdown();

    // The indented session-health lines of the diagnostic report. Blocks while
    // the queue catches up; it sees every line appended before the call.
    std::string sessionHealthText();

    // The newest `limit` sanitised breadcrumbs, oldest first. Blocks like
    // `sessionHealthText`.
    std::vector<std::string> recentBreadcrumbs(int limit);

    // Written as each run's state and snapshot files hold them.
    static std::string encode(const SessionState& state);
    static std::string encode(const UncleanSessionSnapshot& snapshot);
    // None when a key is missing, a value has the wrong type or the text is not JSON.
    static std::optional<SessionState> decodeSessionState(const std::string& text);
    static std::optional<UncleanSessionSnapshot> decodeUncleanSessionSnapshot(const std::string& text);

private:
    // Each runs on the queue.
    void bootstrapIfNeeded();
    void prepareFiles();
    void sanitizeExistingJournal();
    void detectUncleanExit();
    void drainBreadcrumbs();
    void appendOne(const std::string& line);
    void trimJournal();
    void heartbeat();
    void writeSessionState(bool force);
    void recordCleanShutdown();
    std::string timestamp() const;
    bool flushIntervalPassed() const;

    std::optional<std::filesystem::path> configuredFolder_;
    WallClock clock_;

    // Touched only on the queue.
    int appendCountSinceTrim_ = 0;
    bool hasBootstrapped_ = false;
    std::optional<SessionState> sessionState_;
    std::optional<std::chrono::system_clock::time_point> lastStateFlushAt_;  // none: never written
    std::optional<std::filesystem::path> diagnosticsDir_;
    std::optional<std::filesystem::path> journalPath_;
    std::optional<std::filesystem::path> sessionStatePath_;
    std::optional<std::filesystem::path> lastUncleanSessionPath_;

    PendingBatch<std::string> pendingBreadcrumbs_{kMaxPendingBreadcrumbs};
    SerialQueue queue_{"com.tarnwick.app.diagnostics-journal"};  // last: drained before the rest goes
};

}  // namespace tarnwick
