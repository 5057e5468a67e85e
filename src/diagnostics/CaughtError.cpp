#include "diagnostics/CaughtError.hpp"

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

std::mutex causesMutex;
std::set<Cause>& causes() {
    static std::set<Cause> seen;
    return seen;
}

// Whether this place and cause is new (and remembers it).
bool firstTime(const AppLogName& site, const AppLog::ErrorClassification& error) {
    Cause cause{site.text(), error.typeIndex, error.domainIndex, error.code};
    const std::lock_guard lock(causesMutex);
    auto& seen = causes();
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
