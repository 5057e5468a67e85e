#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shared/BootClock.hpp"
#include "shared/Signal.hpp"
#include "view_components/AppToast.hpp"

namespace tarnwick {

class MainThreadExecutor;
struct DrillAttribution;

// The toasts of one window: at most three, stored by priority (then id),
// shown in the order they were presented. A toast goes when it is dismissed,
// replaced by one with its id (silently), evicted by a fourth toast (the one
// shown earliest goes, with notification) or when its auto-dismiss deadline
// on the boot clock passes (with notification), unless it was shown again
// since. Main thread only; deadlines are handed to the main thread through
// the executor and never reach a center that is gone.
class AppToastCenter {
public:
    static constexpr std::size_t kCapacity = 3;

    // Both references are borrowed and must outlive the center.
    AppToastCenter(BootClock& clock, MainThreadExecutor& mainThread);
    ~AppToastCenter();
    AppToastCenter(const AppToastCenter&) = delete;
    AppToastCenter& operator=(const AppToastCenter&) = delete;

    // Adds `toast` or replaces the one with its id (without its `onDismiss`),
    // evicts down to the capacity and starts the toast's deadline.
    void show(AppToast toast);
    // Removes the toast with `id`, if held; then runs its `onDismiss` when
    // `runOnDismiss` is true.
    void dismiss(const std::string& id, bool runOnDismiss);

    // Stored order: priority descending, then id ascending.
    const std::vector<AppToast>& toasts() const { return toasts_; }
    // Display order: earliest shown first.
    std::vector<AppToast> displayedToasts() const;
    // The presentation sequence of a held toast's id.
    std::optional<std::uint64_t> presentationSequence(const std::string& id) const;

    // Emitted after the toasts or their presentation order changed.
    Signal<> changed;

private:
    void startDeadline(const AppToast& toast, std::uint64_t sequence);
    void deadlinePassed(const std::string& id, std::uint64_t sequence);
    void evictEarliestShown();

    BootClock& clock_;
    MainThreadExecutor& mainThread_;
    std::vector<AppToast> toasts_;
    std::map<std::string, BootClock::Token> dismissalTasks_;
    std::map<std::string, std::uint64_t> presentationOrder_;
    std::uint64_t nextPresentationSequence_ = 0;
    // Deadlines hold this weakly: a center that is gone is never reached.
    std::shared_ptr<AppToastCenter*> self_;
};

// `formatted` (the curriculum's sentence about the attributions) with the
// first occurrence of each attribution's pattern in straight double quotes
// set monospaced; patterns the sentence does not mention change nothing.
AttributedText makeGraduationToastText(std::string formatted, const std::vector<DrillAttribution>& attributions);

}  // namespace tarnwick
