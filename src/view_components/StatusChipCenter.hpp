#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shared/Signal.hpp"
#include "view_components/StatusChip.hpp"

namespace tarnwick {

// The status chips on show, ordered by priority (higher first), then by id
// (byte order), one per id. Services post and dismiss by id; the window shows
// the exclusive lane's first chip and every independent chip. No timers:
// a chip stays until its poster takes it back. Main thread only.
class StatusChipCenter {
public:
    // The process-wide instance, made on first use.
    static StatusChipCenter& shared();

    // Replaces any chip with the chip's id and puts the chip where its
    // priority and id place it.
    void post(StatusChip chip);
    // Removes the chip with `id`, if any. Never runs its `onDismiss`.
    void dismiss(const std::string& id);

    const std::vector<StatusChip>& chips() const { return chips_; }
    // Stores `chips` as given (no sorting, no de-duplication); `changed` is
    // emitted only when the list differs from the current one.
    void setChips(std::vector<StatusChip> chips);

    // The first exclusive chip: the one of highest priority, then smallest id.
    std::optional<StatusChip> exclusiveChip() const;
    // The independent chips in the order of `chips()`.
    std::vector<StatusChip> independentChips() const;

    // Emitted after `chips()` changed.
    Signal<> changed;

private:
    std::vector<StatusChip> chips_;
};

}  // namespace tarnwick
