#pragma once

#include <cstdint>
#include <exception>

#include "diagnostics/AppLogField.hpp"

namespace tarnwick {

// The trace a handled failure leaves. Code that catches an exception and goes
// on (an empty result, a default, a later retry) calls this in its catch block
// with the name of the place: the event "diagnostics.caught_error.handled_at_label"
// is logged at the error level with the place and the error's type, domain and
// code (never its message), once per place and cause for the life of the
// process, so a failing disk or a corrupt page that fails every row is seen
// once, not per row, and never silently.
//
//   } catch (const DatabaseError& error) {
//       logCaughtError("training_snapshot.watchlist_totals", error);
//       totals.clear();
//   }
//
// Any thread may call it; it never throws and never waits for the disk.
void logCaughtError(AppLogName site, const std::exception& error) noexcept;
// The exception being handled, for a `catch (...)` at a thread's or a
// callback's end, where any type may arrive.
void logCaughtError(AppLogName site, std::exception_ptr error = std::current_exception()) noexcept;
// How many failures have been handled so far on any thread, repeats included:
// work that falls back quietly can tell whether it ran whole.
std::uint64_t handledErrorCount() noexcept;

}  // namespace tarnwick
