#include "capture/LanguageSuggestionChip.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "capture/PreferencesTypingLanguages.hpp"
#include "capture/TypingLanguageSource.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "view_components/StatusChipCenter.hpp"

namespace tarnwick {

using Kind = LanguageSuggestionChip::ChipState::Kind;

std::shared_ptr<LanguageSuggestionChip> LanguageSuggestionChip::create(Dependencies deps) {
    return std::shared_ptr<LanguageSuggestionChip>(new LanguageSuggestionChip(std::move(deps)));
}

LanguageSuggestionChip::LanguageSuggestionChip(Dependencies deps) : deps_(std::move(deps)) {
    if (!deps_.timerClock) deps_.timerClock = &BootClock::system();
    if (!deps_.mainThread) deps_.mainThread = &MainThreadExecutor::current();
    for (const auto& text : deps_.preferences->stringArray(LanguageDetectionEngine::kDismissedLanguagesKey)) {
        if (auto code = LanguageCode::make(text)) dismissedLanguages_.insert(*code);
    }
}

LanguageSuggestionChip::~LanguageSuggestionChip() {
    if (expiryTimer_) deps_.timerClock->cancel(expiryTimer_);
}

LanguageDetectionEngine::Hooks LanguageSuggestionChip::engineHooks() {
    std::weak_ptr<LanguageSuggestionChip> weak = weak_from_this();
    MainThreadExecutor* mainThread = deps_.mainThread;
    LanguageDetectionEngine::Hooks hooks;
    hooks.onSuggest = [weak, mainThread](const LanguageCode& language) {
        mainThread->post([weak, language] {
            if (auto self = weak.lock()) self->suggest(language);
        });
    };
    hooks.onObserve = [weak, mainThread] {
        mainThread->post([weak] {
            if (auto self = weak.lock()) self->expireSuggestionIfStale();
        });
    };
    return hooks;
}

void LanguageSuggestionChip::startExpiryTimer() {
    if (!expiryTimer_) scheduleExpiryTick();
}

void LanguageSuggestionChip::scheduleExpiryTick() {
    std::weak_ptr<LanguageSuggestionChip> weak = weak_from_this();
    MainThreadExecutor* mainThread = deps_.mainThread;
    const auto deadline = deps_.timerClock->now() + std::chrono::duration_cast<BootClock::Duration>(kExpiryInterval);
    expiryTimer_ = deps_.timerClock->scheduleAt(deadline, [weak, mainThread] {
        mainThread->post([weak] {
            if (auto self = weak.lock()) {
                self->scheduleExpiryTick();
                self->expireSuggestionIfStale();
            }
        });
    });
}

// --- the state machine

void LanguageSuggestionChip::setChipState(ChipState state) {
    chipState_ = std::move(state);
    refreshChip();
}

void LanguageSuggestionChip::suggest(const LanguageCode& language) {
    if (dismissedLanguages_.contains(language)) return;
    if (chipState_.kind == Kind::none) {
        setChipState({Kind::suggesting, language, deps_.now()});
    } else {
        enqueue(language);
    }
    if (deps_.resetWindow) deps_.resetWindow();
}

void LanguageSuggestionChip::enqueue(const LanguageCode& language) {
    if (queuedLanguageSet_.contains(language) || chipState_.language == language) return;
    queuedLanguages_.push_back(language);
    queuedLanguageSet_.insert(language);
}

void LanguageSuggestionChip::showNextQueued() {
    if (chipState_.kind != Kind::none) return;
    pruneQueue();
    if (queuedLanguages_.empty()) return;
    const LanguageCode next = queuedLanguages_.front();
    queuedLanguages_.erase(queuedLanguages_.begin());
    queuedLanguageSet_.erase(next);
    setChipState({Kind::suggesting, next, deps_.now()});
}

void LanguageSuggestionChip::pruneQueue() {
    const auto typing = typingLanguages();
    std::erase_if(queuedLanguages_, [&](const LanguageCode& language) {
        return dismissedLanguages_.contains(language) ||
               std::find(typing.begin(), typing.end(), language) != typing.end() || chipState_.language == language;
    });
    queuedLanguageSet_ = {queuedLanguages_.begin(), queuedLanguages_.end()};
}

void LanguageSuggestionChip::removeFromQueue(const LanguageCode& language) {
    queuedLanguageSet_.erase(language);
    std::erase(queuedLanguages_, language);
}

void LanguageSuggestionChip::acceptSuggestion() {
    if (chipState_.kind != Kind::suggesting) return;
    const LanguageCode language = *chipState_.language;
    auto languages = typingLanguages();
    if (std::find(languages.begin(), languages.end(), language) == languages.end()) {
        languages.push_back(language);
        writeTypingLanguages(std::move(languages));
    }
    removeFromQueue(language);
    setChipState({Kind::accepted, language, {}});
}

void LanguageSuggestionChip::undoAcceptance() {
    if (chipState_.kind != Kind::accepted) return;
    const LanguageCode language = *chipState_.language;
    auto languages = typingLanguages();
    std::erase(languages, language);
    writeTypingLanguages(std::move(languages));
    setChipState({});
    showNextQueued();
}

void LanguageSuggestionChip::dismissChip() {
    if (chipState_.kind == Kind::suggesting) addDismissed(*chipState_.language);
    if (chipState_.kind == Kind::none) return;
    setChipState({});
    showNextQueued();
}

void LanguageSuggestionChip::addDismissed(const LanguageCode& language) {
    dismissedLanguages_.insert(language);
    nlohmann::json codes = nlohmann::json::array();
    for (const auto& code : dismissedLanguages_) codes.push_back(code.rawValue());
    deps_.preferences->set(LanguageDetectionEngine::kDismissedLanguagesKey, std::move(codes));
    invalidateCandidateCache();
    removeFromQueue(language);
}

void LanguageSuggestionChip::invalidateCandidateCache() {
    if (deps_.invalidateCandidateCache) deps_.invalidateCandidateCache();
}

void LanguageSuggestionChip::expireSuggestionIfStale() {
    if (chipState_.kind != Kind::suggesting) return;
    if (deps_.now() - chipState_.since <= kSuggestionLifetime) return;
    setChipState({});
    showNextQueued();
}

void LanguageSuggestionChip::setTrainingActive(bool active) {
    if (active == isTrainingActive_) return;
    isTrainingActive_ = active;
    refreshChip();
}

void LanguageSuggestionChip::refreshChip() {
    StatusChipCenter& chips = *deps_.chips;
    if (isTrainingActive_ || chipState_.kind == Kind::none) {
        chips.dismiss(kChipId);
        return;
    }
    const std::string name = chipState_.language->displayName();
    const bool suggesting = chipState_.kind == Kind::suggesting;
    std::weak_ptr<LanguageSuggestionChip> weak = weak_from_this();
    StatusChip chip;
    chip.id = kChipId;
    chip.text = name + (suggesting ? " detected" : " added");
    chip.tone = suggesting ? TWStatusTone::info : TWStatusTone::success;
    chip.icon = suggesting ? "info.circle.fill" : "checkmark.circle.fill";
    StatusChip::Action action;
    action.label = suggesting ? "Add" : "Undo";
    action.help = suggesting ? "New language detected: " + name + ". Activate to add." : name + " added. Activate to undo.";
    if (suggesting) action.systemImage = "plus";
    action.handler = [weak, suggesting] {
        auto self = weak.lock();
        if (!self) return;
        if (suggesting) self->acceptSuggestion();
        else self->undoAcceptance();
    };
    chip.action = std::move(action);
    chip.onDismiss = [weak] {
        if (auto self = weak.lock()) self->dismissChip();
    };
    chip.lane = StatusChip::Lane::exclusive;
    chip.weight = StatusChip::Weight::suggestion;
    chip.priority = 40;
    chips.post(std::move(chip));
}

// --- the settings

std::vector<LanguageCode> LanguageSuggestionChip::typingLanguages() const {
    return deps_.typingLanguages->typingLanguages().languages;
}

void LanguageSuggestionChip::writeTypingLanguages(std::vector<LanguageCode> languages) {
    auto normalized = normalizedTypingLanguages(std::move(languages));
    if (deps_.assignTypingLanguages) {
        deps_.assignTypingLanguages(std::move(normalized));
        return;
    }
    nlohmann::json codes = nlohmann::json::array();
    for (const auto& code : normalized) codes.push_back(code.rawValue());
    deps_.preferences->set(PreferencesTypingLanguages::kTypingLanguagesKey, std::move(codes));
}

}  // namespace tarnwick
