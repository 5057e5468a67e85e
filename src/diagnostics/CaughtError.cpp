#include "diagnostics/CaughtError.hpp"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "diagnostics/AppLog.hpp"
#include "shared/ConcurrentQueue.hpp"

namespace tarnwick {

namespace {

using Cause = std::tuple<std::string, std::uint8_t, std::uint8_t, std::int64_t>;

// Past this many places and causes every further one is still logged, once
// each time: the set never grows without bound.
constexpr std::size_t kRememberedCauses = 1024;

// Never released: the event log's threads may trace an error while the
// process exits, after static objects made later than they were are gone.
struct Causes {
    std::mutex mutex;
    std::set<Cause> seen;
};
Causes& causes() {
    static auto* const instance = new Causes();
    return *instance;
}

std::atomic<std::uint64_t> handledErrors{0};

// Whether this place and cause is new (and remembers it).
bool firstTime(const AppLogName& site, const AppLog::ErrorClassification& error) {
    handledErrors.fetch_add(1, std::memory_order_relaxed);
    Cause cause{site.text(), error.typeIndex, error.domainIndex, error.code};
    auto& causesSeen = causes();
    const std::lock_guard lock(causesSeen.mutex);
    auto& seen = causesSeen.seen;
    if (seen.size() >= kRememberedCauses) return !seen.contains(cause);
    return seen.insert(std::move(cause)).second;
}

void logEscapedWorkError(std::exception_ptr error) noexcept { logCaughtError("concurrent_queue.escaped_work", error); }

// Work on every queue is traced from the start: this file is in every program
// that logs a caught error.
[[maybe_unused]] const bool escapedWorkErrorsLogged = [] {
    setEscapedWorkErrorHandler(logEscapedWorkError);
    return true;
}();

}  // namespace

std::uint64_t handledErrorCount() noexcept { return handledErrors.load(std::memory_order_relaxed); }

void logCaughtError(AppLogName site, const std::exception& error) noexcept {
    try {
        if (!firstTime(site, AppLog::classifyError(error))) return;
        AppLog::error(AppLog::EventID::caughtErrorHandledAtLabel,
                      {AppLog::Field::name(AppLog::FieldKey::label, site)}, error);
    } catch (const std::bad_alloc&) {
        // Out of memory while tracing a failure: the failure itself is still handled by the caller.
    }
}

void logCaughtError(AppLogName site, std::exception_ptr error) noexcept {
    try {
        if (!firstTime(site, AppLog::classifyError(error))) return;
        AppLog::error(AppLog::EventID::caughtErrorHandledAtLabel,
                      {AppLog::Field::name(AppLog::FieldKey::label, site)}, error);
    } catch (const std::bad_alloc&) {
        // As above.
    }
}

}  // namespace tarnwick
