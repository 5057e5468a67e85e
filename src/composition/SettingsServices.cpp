#include "composition/SettingsServices.hpp"

#include "composition/ReScoreSlot.hpp"
#include "shared/MainThreadExecutor.hpp"

namespace tarnwick {

SettingsServices::SettingsServices(Preferences& preferences, const ReScoreSlot& reScore)
    : store_(dependencies(preferences, loginItem_, reScore)) {
    SettingsStore::installShared(&store_);
}

SettingsStore::Dependencies SettingsServices::dependencies(Preferences& preferences, LoginItemService& loginItem,
                                                           const ReScoreSlot& reScore) {
    SettingsStore::Dependencies settings;
    settings.preferences = &preferences;
    settings.loginItem = &loginItem;
    settings.mainThread = &MainThreadExecutor::current();
    settings.startLanguageReScore = [&reScore](std::vector<LanguageCode> languages, std::int64_t version) {
        return reScore.reScore(std::move(languages), version);
    };
    return settings;
}

}  // namespace tarnwick
