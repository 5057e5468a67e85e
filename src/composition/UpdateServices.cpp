#include "composition/UpdateServices.hpp"

#include "shared/BuildInfo.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "update/UpdateError.hpp"
#include "update/UpdaterCacheHardener.hpp"

namespace tarnwick {

namespace {

constexpr const char* kApplicationCacheName = "tarnwick";  // $XDG_CACHE_HOME/tarnwick

std::unique_ptr<OneShotTimer> makeUpdateTimer() { return std::make_unique<QtOneShotTimer>(); }

}  // namespace

UpdateServices::UpdateServices(Preferences& preferences, std::string publicKey)
    : cachesFolder_(UpdaterCacheHardener::userCachesDirectory()),
      updater_({.fetcher = &fetcher_,
                .preferences = &preferences,
                .publicKey = std::move(publicKey),
                .runningVersion = build::kApplicationVersion,
                .cacheFolder = cachesFolder_ ? std::optional(*cachesFolder_ / kApplicationCacheName /
                                                             std::string(kUpdaterIdentifier))
                                             : std::nullopt,
                .makeTimer = &makeUpdateTimer}),
      controller_({.updater = &updater_,
                   .bundleIdentifier = kApplicationCacheName,
                   .cachesDirectory = cachesFolder_,
                   .makeTimer = &makeUpdateTimer}),
      commands_(controller_, QString::fromUtf8(build::kApplicationVersion)) {}

}  // namespace tarnwick
