#include "view_components/StatusChipCenter.hpp"

#include <algorithm>

namespace tarnwick {

StatusChipCenter& StatusChipCenter::shared() {
    static StatusChipCenter center;
    return center;
}

void StatusChipCenter::post(StatusChip chip) {
    std::vector<StatusChip> next;
    next.reserve(chips_.size() + 1);
    for (const auto& c : chips_) {
        if (c.id != chip.id) next.push_back(c);
    }
    next.push_back(std::move(chip));
    // Ids are unique, so this order is total and independent of posting order.
    std::stable_sort(next.begin(), next.end(), [](const StatusChip& p, const StatusChip& q) {
        if (p.priority != q.priority) return p.priority > q.priority;
        return p.id < q.id;
    });
    setChips(std::move(next));
}

void StatusChipCenter::dismiss(const std::string& id) {
    std::vector<StatusChip> next = chips_;
    std::erase_if(next, [&](const StatusChip& c) { return c.id == id; });
    setChips(std::move(next));
}

void StatusChipCenter::setChips(std::vector<StatusChip> chips) {
    // An equal list still takes the new closures, silently.
    const bool same = chips == chips_;
    chips_ = std::move(chips);
    if (!same) changed.emit();
}

std::optional<StatusChip> StatusChipCenter::exclusiveChip() const {
    for (const auto& chip : chips_) {
        if (chip.lane == StatusChip::Lane::exclusive) return chip;
    }
    return std::nullopt;
}

std::vector<StatusChip> StatusChipCenter::independentChips() const {
    std::vector<StatusChip> independent;
    for (const auto& chip : chips_) {
        if (chip.lane == StatusChip::Lane::independent) independent.push_back(chip);
    }
    return independent;
}

}  // namespace tarnwick
