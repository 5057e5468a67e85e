#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "ui/update/QtManifestFetcher.hpp"
#include "ui/update/UpdateCommands.hpp"
#include "update/FeedUpdater.hpp"
#include "update/UpdaterController.hpp"

namespace tarnwick {

class Preferences;

// Update checks, which only notify, and only once a feed address is set: the
// feed's manifest fetcher over Qt's network, the updater that accepts only
// manifests signed with `publicKey` (base64 of the Ed25519 key) and refuses
// downgrades, its controller (the schedule, and the cache folder
// $XDG_CACHE_HOME/tarnwick), and the "Check for Updates" command over it.
// Needs the preferences, which outlive the services. Main thread.
class UpdateServices {
public:
    UpdateServices(Preferences& preferences, std::string publicKey);
    UpdateServices(const UpdateServices&) = delete;
    UpdateServices& operator=(const UpdateServices&) = delete;

    UpdaterController& controller() { return controller_; }
    UpdateCommands& commands() { return commands_; }

private:
    const std::optional<std::filesystem::path> cachesFolder_;
    QtManifestFetcher fetcher_;
    FeedUpdater updater_;
    UpdaterController controller_;
    UpdateCommands commands_;
};

}  // namespace tarnwick
