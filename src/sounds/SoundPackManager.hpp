#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shared/Signal.hpp"
#include "sounds/SoundPackConfig.hpp"

namespace tarnwick {

class Preferences;

// One sound pack the program ships.
struct SoundPackInfo {
    std::string id;  // the pack folder's name
    std::string name;
    std::string brand;
    std::string author;
    bool supportsKeyUp = false;
    std::filesystem::path directoryURL;

    bool operator==(const SoundPackInfo&) const = default;
};

// The catalogue of the shipped sound packs: scans the "SoundPacks" resource
// folder once at creation, keeps the packs sorted by brand and name for the
// settings picker, remembers the user's choice ("selectedSoundPack") and hands
// the chosen pack to the keypress sound engine. A pack whose "config.json"
// cannot be read or decoded is logged and left out.
//
// Main thread only.
class SoundPackManager {
public:
    struct Dependencies {
        Preferences* preferences = nullptr;  // null: `Preferences::standard()`
        // The folder holding "SoundPacks"; empty: the program's resource folder.
        std::filesystem::path resourceDirectory;
        // Loads a pack into the engine (`KeypressSoundEngine::loadSoundPack`).
        std::function<void(const SoundPackConfig&, const std::filesystem::path&)> loadSoundPack;
    };

    static constexpr const char* kSelectedPackKey = "selectedSoundPack";
    // The choice before the user made one: our own soft tactile pack.
    static constexpr const char* kDefaultPackId = "tarnwick_soft_tactile";
    static constexpr const char* kSoundPacksFolder = "SoundPacks";

    explicit SoundPackManager(Dependencies dependencies);
    SoundPackManager(const SoundPackManager&) = delete;
    SoundPackManager& operator=(const SoundPackManager&) = delete;

    // The process's catalogue, created (and the packs scanned) on the first
    // `shared()` by whichever caller comes first; `configureShared` (the
    // composition root) gives what it is created with.
    static void configureShared(Dependencies dependencies);
    static SoundPackManager& shared();
    static void releaseShared();

    const std::vector<SoundPackInfo>& availablePacks() const { return availablePacks_; }
    const std::optional<SoundPackInfo>& activePack() const { return activePack_; }
    const std::map<std::string, SoundPackConfig>& configCache() const { return configCache_; }
    const std::string& selectedPackId() const { return selectedPackId_; }

    // Stores the choice and shows the pack as active; does not load it.
    void setSelectedPackId(std::string id);
    // Stores the choice and loads the pack into the engine. An id that names
    // no pack changes only the stored choice.
    void selectPack(const std::string& id);
    // At start-up: loads the saved choice; when it names no pack (any more),
    // the first pack is chosen, saved and loaded instead, so keys never stay
    // silent while another pack shows as active.
    void applySavedChoice();

    // After any change of the properties above.
    Signal<>& changed() { return changed_; }

private:
    void discoverPacks(const std::filesystem::path& resourceDirectory);
    std::optional<SoundPackInfo> readPack(const std::filesystem::path& folder);
    const SoundPackInfo* findPack(const std::string& id) const;
    Preferences& preferences() const;

    Dependencies dependencies_;
    std::vector<SoundPackInfo> availablePacks_;
    std::optional<SoundPackInfo> activePack_;
    std::map<std::string, SoundPackConfig> configCache_;
    std::string selectedPackId_;
    Signal<> changed_;
};

}  // namespace tarnwick
