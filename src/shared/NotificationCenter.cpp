#include "shared/NotificationCenter.hpp"

namespace tarnwick {

NotificationCenter& NotificationCenter::standard() {
    static NotificationCenter center;
    return center;
}

Signal<const void*>& NotificationCenter::signal(std::string_view name) {
    std::lock_guard lock(mutex_);
    auto it = signals_.find(name);
    if (it == signals_.end()) it = signals_.emplace(std::string(name), std::make_unique<Signal<const void*>>()).first;
    return *it->second;  // never removed, so the reference stays valid
}

ScopedConnection NotificationCenter::observe(std::string_view name, Slot slot) {
    return signal(name).connect([slot = std::move(slot)](const void* const& object) { slot(object); });
}

void NotificationCenter::post(std::string_view name, const void* object) { signal(name).emit(object); }

}  // namespace tarnwick
