#include "shared/StatusChipCenter.hpp"

#include <algorithm>

namespace tarnwick {

StatusChipCenter& StatusChipCenter::shared() {
    static StatusChipCenter center;
    return center;
}

void StatusChipCenter::post(StatusChip chip) {
    std::erase_if(chips_, [&](const StatusChip& c) { return c.id == chip.id; });
    chips_.push_back(std::move(chip));
    changed.emit();
}

void StatusChipCenter::dismiss(const std::string& id) {
    if (std::erase_if(chips_, [&](const StatusChip& c) { return c.id == id; }) > 0) changed.emit();
}

}  // namespace tarnwick
