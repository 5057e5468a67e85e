#include "view_components/AppToastCenter.hpp"

#include <algorithm>
#include <limits>

#include "models/records/DrillRecords.hpp"
#include "shared/MainThreadExecutor.hpp"

namespace tarnwick {

AppToastCenter::AppToastCenter(BootClock& clock, MainThreadExecutor& mainThread)
    : clock_(clock), mainThread_(mainThread), self_(std::make_shared<AppToastCenter*>(this)) {}

AppToastCenter::~AppToastCenter() {
    for (const auto& [id, token] : dismissalTasks_) clock_.cancel(token);
}

void AppToastCenter::show(AppToast toast) {
    if (const auto task = dismissalTasks_.find(toast.id); task != dismissalTasks_.end()) {
        clock_.cancel(task->second);
        dismissalTasks_.erase(task);
    }
    std::erase_if(toasts_, [&](const AppToast& t) { return t.id == toast.id; });
    const std::uint64_t sequence = nextPresentationSequence_++;  // wraps after the largest value
    presentationOrder_[toast.id] = sequence;
    toasts_.push_back(toast);
    std::stable_sort(toasts_.begin(), toasts_.end(), [](const AppToast& a, const AppToast& b) {
        if (a.priority != b.priority) return a.priority > b.priority;
        return a.id < b.id;
    });
    changed.emit();
    while (toasts_.size() > kCapacity) evictEarliestShown();
    // An evicted newcomer (never the earliest shown) keeps no deadline.
    if (toast.autoDismissAfter && presentationSequence(toast.id) == sequence) startDeadline(toast, sequence);
}

void AppToastCenter::evictEarliestShown() {
    constexpr auto kUnshown = std::numeric_limits<std::uint64_t>::max();
    const AppToast* candidate = &toasts_.front();
    std::uint64_t candidateSequence = presentationSequence(candidate->id).value_or(kUnshown);
    for (const AppToast& toast : toasts_) {
        const std::uint64_t sequence = presentationSequence(toast.id).value_or(kUnshown);
        if (sequence < candidateSequence) {
            candidate = &toast;
            candidateSequence = sequence;
        }
    }
    dismiss(std::string(candidate->id), true);
}

void AppToastCenter::startDeadline(const AppToast& toast, std::uint64_t sequence) {
    const BootClock::Duration deadline = clock_.now() + *toast.autoDismissAfter;
    std::weak_ptr<AppToastCenter*> weak = self_;
    MainThreadExecutor* mainThread = &mainThread_;
    dismissalTasks_[toast.id] = clock_.scheduleAt(deadline, [weak, mainThread, id = toast.id, sequence] {
        mainThread->post([weak, id, sequence] {
            if (auto self = weak.lock()) (*self)->deadlinePassed(id, sequence);
        });
    });
}

void AppToastCenter::deadlinePassed(const std::string& id, std::uint64_t sequence) {
    // A toast shown again since has a newer sequence and a deadline of its own.
    if (presentationSequence(id) != sequence) return;
    dismiss(id, true);
}

void AppToastCenter::dismiss(const std::string& id, bool runOnDismiss) {
    const auto it = std::find_if(toasts_.begin(), toasts_.end(), [&](const AppToast& t) { return t.id == id; });
    if (it == toasts_.end()) return;
    const AppToast removed = *it;
    if (const auto task = dismissalTasks_.find(id); task != dismissalTasks_.end()) {
        clock_.cancel(task->second);
        dismissalTasks_.erase(task);
    }
    presentationOrder_.erase(id);
    std::erase_if(toasts_, [&](const AppToast& t) { return t.id == id; });
    changed.emit();
    if (runOnDismiss && removed.onDismiss) removed.onDismiss();
}

std::vector<AppToast> AppToastCenter::displayedToasts() const {
    std::vector<AppToast> displayed = toasts_;
    std::stable_sort(displayed.begin(), displayed.end(), [this](const AppToast& a, const AppToast& b) {
        return presentationSequence(a.id).value_or(0) < presentationSequence(b.id).value_or(0);
    });
    return displayed;
}

std::optional<std::uint64_t> AppToastCenter::presentationSequence(const std::string& id) const {
    const auto it = presentationOrder_.find(id);
    if (it == presentationOrder_.end()) return std::nullopt;
    return it->second;
}

AttributedText makeGraduationToastText(std::string formatted, const std::vector<DrillAttribution>& attributions) {
    AttributedText text(std::move(formatted));
    for (const DrillAttribution& attribution : attributions) {
        const std::string quoted = "\"" + attribution.pattern + "\"";
        const std::size_t at = text.text.find(quoted);
        if (at != std::string::npos) text.monospaced.push_back({at, quoted.size()});
    }
    return text;
}

}  // namespace tarnwick
