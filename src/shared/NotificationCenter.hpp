#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "shared/Signal.hpp"

namespace tarnwick {

// Names of the program's change notices, used exactly as written.
namespace Notifications {
inline constexpr std::string_view captureStatusDidChange = "Tarnwick.captureStatusDidChange";
inline constexpr std::string_view excludedAppsDidChange = "Tarnwick.excludedAppsDidChange";
inline constexpr std::string_view excludedDomainsDidChange = "Tarnwick.excludedDomainsDidChange";
inline constexpr std::string_view typingLanguagesDidChange = "Tarnwick.typingLanguagesDidChange";
}  // namespace Notifications

// The process-wide notice board: a named signal per notification, carrying the
// object that posted it (may be null). Observers run on the posting thread, in
// the order they subscribed. Safe from any thread.
class NotificationCenter {
public:
    using Slot = std::function<void(const void* object)>;

    static NotificationCenter& standard();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    [[nodiscard]] ScopedConnection observe(std::string_view name, Slot slot);
    void post(std::string_view name, const void* object = nullptr);

private:
    Signal<const void*>& signal(std::string_view name);

    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Signal<const void*>>, std::less<>> signals_;
};

}  // namespace tarnwick
