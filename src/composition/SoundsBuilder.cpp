#include "composition/SoundsBuilder.hpp"

#include "platform/linux/SdlAudioOutput.hpp"
#include "sounds/KeypressSoundEngine.hpp"
#include "sounds/SoundPackManager.hpp"
#include "ui/shared/QtKeyReleaseMonitor.hpp"

namespace tarnwick {

void configureSounds(Preferences& preferences) {
    KeypressSoundEngine::Dependencies sounds;
    sounds.output = std::make_shared<SdlAudioOutput>();
    sounds.keyReleaseMonitor = std::make_shared<QtKeyReleaseMonitor>();
    sounds.preferences = &preferences;
    KeypressSoundEngine::configureShared(std::move(sounds));
    SoundPackManager::configureShared(
        {&preferences, {}, [](const SoundPackConfig& config, const std::filesystem::path& folder) {
             KeypressSoundEngine::shared().loadSoundPack(config, folder);
         }});
}

void releaseSounds() {
    SoundPackManager::releaseShared();
    KeypressSoundEngine::releaseShared();
}

}  // namespace tarnwick
