#pragma once

#include <optional>
#include <string>

#include "shared/Signal.hpp"
#include "update/UpdateError.hpp"

namespace tarnwick {

// The update a check found, as the updater reports it.
struct UpdateItem {
    std::string displayVersion;  // the version shown to users
    std::string version;         // the machine version
    bool operator==(const UpdateItem&) const = default;
};

// Kinds of update check, numbered as the updater numbers them.
namespace UpdateCheckKind {
inline constexpr int updates = 0;     // a check the user started
inline constexpr int background = 1;  // a scheduled check
inline constexpr int info = 2;        // an information-only check
}  // namespace UpdateCheckKind

// The software updater the application wraps. It only finds out whether a newer
// version exists; it never downloads, installs or runs one. Main thread only:
// every signal is emitted on the main thread.
class Updater {
public:
    virtual ~Updater() = default;

    // Whether the updater would accept a check now.
    virtual bool canCheckForUpdates() const = 0;
    // Starts a check that the user asked for (kind `UpdateCheckKind::updates`).
    virtual void checkForUpdates() = 0;

    // A valid update was found; none when the report carries no update item.
    Signal<std::optional<UpdateItem>> didFindValidUpdate;
    // A check found nothing newer.
    Signal<> didNotFindUpdate;
    // The application is about to restart into an update (never emitted by an
    // updater that only notifies).
    Signal<> willRestart;
    // An update was abandoned with this error.
    Signal<UpdateErrorPtr> didAbort;
    // A check of this kind ended, with an error when it failed.
    Signal<int, UpdateErrorPtr> didFinishUpdateCycle;
    // `canCheckForUpdates()` changed.
    Signal<bool> canCheckForUpdatesChanged;
};

}  // namespace tarnwick
