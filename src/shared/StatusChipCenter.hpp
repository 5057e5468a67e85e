#pragma once

#include <string>
#include <vector>

#include "shared/Signal.hpp"
#include "shared/StatusChip.hpp"

namespace tarnwick {

// The status chips on show, in the order they were posted. Main thread only.
class StatusChipCenter {
public:
    // The process-wide instance.
    static StatusChipCenter& shared();

    // Removes every chip with the chip's id, then adds it.
    void post(StatusChip chip);
    // Removes every chip with `id`.
    void dismiss(const std::string& id);

    const std::vector<StatusChip>& chips() const { return chips_; }
    // Emitted after every post and every dismiss that removed a chip.
    Signal<> changed;

private:
    std::vector<StatusChip> chips_;
};

}  // namespace tarnwick
