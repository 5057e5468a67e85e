#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "capture/LanguageDetectionEngine.hpp"
#include "shared/BootClock.hpp"
#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {

class MainThreadExecutor;
class Preferences;
class StatusChipCenter;
class TypingLanguageSource;

// The suggestion side of language detection: the one "language" status chip
// that offers to add a detected language to the typing languages, to undo
// that, or to decline the language for good ("dismissedDetectionLanguages",
// the codes the detection engine also reads). Further suggestions wait in a
// queue; an unanswered one goes after 7 days; the chip is withdrawn while a
// drill is on screen. The state and the queue live for the run only.
//
// Main thread only. The detection engine reaches it through `engineHooks()`,
// which hand over to the main thread; the engine calls it makes
// (`resetWindow`, `invalidateCandidateCache`) must not block the main thread.
class LanguageSuggestionChip : public std::enable_shared_from_this<LanguageSuggestionChip> {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    struct ChipState {
        enum class Kind { none, suggesting, accepted };
        Kind kind = Kind::none;
        std::optional<LanguageCode> language;
        std::chrono::system_clock::time_point since;  // when the suggestion was made

        bool operator==(const ChipState&) const = default;
    };

    struct Dependencies {
        StatusChipCenter* chips = nullptr;                       // required
        Preferences* preferences = nullptr;                      // required: declined and typing languages
        const TypingLanguageSource* typingLanguages = nullptr;  // required
        // Assigns a new (normalised) typing-language list through the settings
        // store, which announces it; empty: written to the preferences directly.
        std::function<void(std::vector<LanguageCode>)> assignTypingLanguages;
        std::function<void()> resetWindow;                       // the engine's, without waiting
        std::function<void()> invalidateCandidateCache;          // the engine's, without waiting
        Clock now = std::chrono::system_clock::now;
        BootClock* timerClock = nullptr;  // the expiry timer's; default: the system boot clock
        MainThreadExecutor* mainThread = nullptr;  // default: the installed one
    };

    static constexpr std::chrono::seconds kSuggestionLifetime{604800};
    static constexpr std::chrono::seconds kExpiryInterval{60};
    static constexpr const char* kChipId = "language";

    static std::shared_ptr<LanguageSuggestionChip> create(Dependencies deps);
    ~LanguageSuggestionChip();
    LanguageSuggestionChip(const LanguageSuggestionChip&) = delete;
    LanguageSuggestionChip& operator=(const LanguageSuggestionChip&) = delete;

    // `onSuggest` and `onObserve` for the detection engine: they run on its
    // queue and hand the call to the main thread, where it reaches this chip
    // while it lives.
    LanguageDetectionEngine::Hooks engineHooks();
    // Checks for a stale suggestion every 60 s from now on.
    void startExpiryTimer();

    // A language that qualified.
    void suggest(const LanguageCode& language);
    void expireSuggestionIfStale();
    // Posts the chip of the current state, or withdraws it (no state, or training).
    void refreshChip();
    // Whether a drill or its results are on screen; a change refreshes the chip.
    void setTrainingActive(bool active);

    // The chip's buttons.
    void acceptSuggestion();
    void undoAcceptance();
    void dismissChip();

    const ChipState& chipState() const { return chipState_; }
    const std::vector<LanguageCode>& queuedLanguages() const { return queuedLanguages_; }
    const std::set<LanguageCode>& dismissedLanguages() const { return dismissedLanguages_; }
    bool isTrainingActive() const { return isTrainingActive_; }

private:
    explicit LanguageSuggestionChip(Dependencies deps);

    void setChipState(ChipState state);
    void enqueue(const LanguageCode& language);
    void showNextQueued();
    void pruneQueue();
    void removeFromQueue(const LanguageCode& language);
    void addDismissed(const LanguageCode& language);
    void writeTypingLanguages(std::vector<LanguageCode> languages);
    std::vector<LanguageCode> typingLanguages() const;
    void scheduleExpiryTick();
    void invalidateCandidateCache();

    Dependencies deps_;
    ChipState chipState_;
    bool isTrainingActive_ = false;
    std::vector<LanguageCode> queuedLanguages_;
    std::set<LanguageCode> queuedLanguageSet_;
    std::set<LanguageCode> dismissedLanguages_;
    BootClock::Token expiryTimer_ = 0;
};

}  // namespace tarnwick
