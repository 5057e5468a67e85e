#include "capture/LanguageDetectionObservers.hpp"

#include "capture/InputSourceManager.hpp"
#include "capture/LanguageDetectionEngine.hpp"
#include "shared/NotificationCenter.hpp"

namespace tarnwick {

LanguageDetectionObservers::LanguageDetectionObservers(LanguageDetectionEngine& engine,
                                                       InputSourceManager& inputSources,
                                                       NotificationCenter& notifications, Runner run)
    : engine_(engine), run_(std::move(run)) {
    auto forgetCandidates = [this] {
        run_([this] { engine_.invalidateCandidateCache(); });
    };
    connections_.push_back(
        notifications.observe(Notifications::typingLanguagesDidChange, [forgetCandidates](const void*) {
            forgetCandidates();
        }));
    connections_.push_back(inputSources.currentLayoutIDChanged.connect(forgetCandidates));
}

void LanguageDetectionObservers::localeChanged() {
    run_([this] { engine_.refreshInstalledSpellCheckLanguages(true); });
}

void LanguageDetectionObservers::applicationBecameActive() {
    run_([this] { engine_.refreshInstalledSpellCheckLanguages(false); });
}

}  // namespace tarnwick
