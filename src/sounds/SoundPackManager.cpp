#include "sounds/SoundPackManager.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "diagnostics/AppLog.hpp"
#include "shared/Preferences.hpp"
#include "shared/RegularFile.hpp"
#include "shared/ResourceDirectory.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

constexpr std::uintmax_t kMaxConfigBytes = 1024 * 1024;

std::mutex& sharedCatalogueMutex() {
    static std::mutex mutex;
    return mutex;
}

struct SharedCatalogue {
    std::optional<SoundPackManager::Dependencies> dependencies;
    std::unique_ptr<SoundPackManager> catalogue;
};

SharedCatalogue& sharedCatalogue() {
    static SharedCatalogue shared;
    return shared;
}

std::string readConfigFile(const std::filesystem::path& file) {
    try {
        return readRegularFile(file, kMaxConfigBytes);
    } catch (const RegularFileError& error) {
        throw SoundPackConfigError(error.kind() == RegularFileError::Kind::tooLarge ? "the file is too large"
                                                                                    : "it is not a regular file");
    }
}

}  // namespace

SoundPackManager::SoundPackManager(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
    // Read directly: nothing is written back for a value that was only read.
    selectedPackId_ = preferences().string(kSelectedPackKey).value_or(kDefaultPackId);
    discoverPacks(dependencies_.resourceDirectory.empty() ? resourceDirectory() : dependencies_.resourceDirectory);
}

void SoundPackManager::configureShared(Dependencies dependencies) {
    std::lock_guard lock(sharedCatalogueMutex());
    sharedCatalogue().dependencies = std::move(dependencies);
    sharedCatalogue().catalogue.reset();
}

SoundPackManager& SoundPackManager::shared() {
    std::lock_guard lock(sharedCatalogueMutex());
    SharedCatalogue& shared = sharedCatalogue();
    if (!shared.dependencies) throw std::logic_error("SoundPackManager::shared() before configureShared");
    if (!shared.catalogue) shared.catalogue = std::make_unique<SoundPackManager>(*shared.dependencies);
    return *shared.catalogue;
}

void SoundPackManager::releaseShared() {
    std::unique_ptr<SoundPackManager> catalogue;
    std::lock_guard lock(sharedCatalogueMutex());
    catalogue = std::move(sharedCatalogue().catalogue);
    sharedCatalogue().dependencies.reset();
}

Preferences& SoundPackManager::preferences() const {
    return dependencies_.preferences ? *dependencies_.preferences : Preferences::standard();
}

std::optional<SoundPackInfo> SoundPackManager::readPack(const std::filesystem::path& folder) {
    SoundPackConfig config;
    try {
        config = SoundPackConfig::decode(readConfigFile(folder / "config.json"));
    } catch (const std::exception&) {
        AppLog::error(AppLog::EventID::soundPackManagerSoundpackmanagerFailedToParseConfig);
        return std::nullopt;
    }
    const std::string id = folder.filename().string();
    SoundPackInfo info{id, config.metadata.name, config.metadata.brand, config.metadata.author,
                       config.metadata.supportsKeyUp, folder};
    configCache_[id] = std::move(config);
    return info;
}

void SoundPackManager::discoverPacks(const std::filesystem::path& resourceDirectory) {
    const std::filesystem::path folder = resourceDirectory / kSoundPacksFolder;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        AppLog::error(AppLog::EventID::soundPackManagerSoundpackmanagerSoundpacksDirectoryNotFoundInBundle);
        return;
    }
    std::vector<std::filesystem::path> entries;
    std::filesystem::directory_iterator listing(folder, error);
    for (; !error && listing != std::filesystem::directory_iterator(); listing.increment(error)) {
        const std::filesystem::path& entry = listing->path();
        if (entry.filename().string().starts_with('.')) continue;  // hidden
        entries.push_back(entry);
    }
    if (error) {
        AppLog::error(AppLog::EventID::soundPackManagerSoundpackmanagerCouldNotListSoundpacksDirectory);
        return;
    }
    // The directory's own order differs between file systems; the folder name
    // settles ties between packs of equal brand and name the same way everywhere.
    std::sort(entries.begin(), entries.end());

    std::vector<SoundPackInfo> packs;
    for (const std::filesystem::path& entry : entries) {
        if (!std::filesystem::is_directory(entry, error)) continue;
        if (auto info = readPack(entry)) packs.push_back(std::move(*info));
    }
    std::stable_sort(packs.begin(), packs.end(), [](const SoundPackInfo& a, const SoundPackInfo& b) {
        // Canonically equal texts sort alike: compared composed, by code point.
        return text::composed(a.brand + " " + a.name) < text::composed(b.brand + " " + b.name);
    });
    availablePacks_ = std::move(packs);

    if (const SoundPackInfo* selected = findPack(selectedPackId_)) {
        activePack_ = *selected;
    } else if (!availablePacks_.empty()) {
        activePack_ = availablePacks_.front();
    }
    AppLog::info(AppLog::EventID::soundPackManagerSoundpackmanagerDiscoveredSoundPacksActive);
}

const SoundPackInfo* SoundPackManager::findPack(const std::string& id) const {
    const auto found = std::find_if(availablePacks_.begin(), availablePacks_.end(),
                                    [&id](const SoundPackInfo& pack) { return pack.id == id; });
    return found == availablePacks_.end() ? nullptr : &*found;
}

void SoundPackManager::setSelectedPackId(std::string id) {
    selectedPackId_ = std::move(id);
    preferences().set(kSelectedPackKey, selectedPackId_);
    if (const SoundPackInfo* pack = findPack(selectedPackId_)) activePack_ = *pack;
    changed_.emit();
}

void SoundPackManager::selectPack(const std::string& id) {
    setSelectedPackId(id);
    const SoundPackInfo* pack = findPack(id);
    if (!pack) return;
    const auto config = configCache_.find(id);
    if (config == configCache_.end() || !dependencies_.loadSoundPack) return;
    dependencies_.loadSoundPack(config->second, pack->directoryURL);
}

void SoundPackManager::applySavedChoice() {
    if (findPack(selectedPackId_) || availablePacks_.empty()) {
        selectPack(selectedPackId_);
    } else {
        selectPack(availablePacks_.front().id);
    }
}

}  // namespace tarnwick
