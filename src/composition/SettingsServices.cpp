#include "composition/SettingsServices.hpp"

#include "rescoring/ReScoreEngine.hpp"

namespace tarnwick {

SettingsServices::SettingsServices(Preferences& preferences, const std::unique_ptr<ReScoreEngine>& reScoreEngine)
    : store_(dependencies(preferences, loginItem_, reScoreEngine)) {
    SettingsStore::installShared(&store_);
}

SettingsStore::Dependencies SettingsServices::dependencies(Preferences& preferences, LoginItemService& loginItem,
                                                           const std::unique_ptr<ReScoreEngine>& reScoreEngine) {
    SettingsStore::Dependencies settings;
    settings.preferences = &preferences;
    settings.loginItem = &loginItem;
    settings.startLanguageReScore = [&reScoreEngine](std::vector<LanguageCode> languages, std::int64_t version) {
        if (!reScoreEngine) return TaskHandle<void>();
        return reScoreEngine->reScore(std::move(languages), version);
    };
    return settings;
}

}  // namespace tarnwick
