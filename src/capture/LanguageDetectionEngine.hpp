#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/SpellChecker.hpp"
#include "shared/SerialQueue.hpp"
#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {

class Preferences;
class TypingLanguageSource;

// Notices that the user types in a language that is not among the typing
// languages, and names the one language to propose. It keeps a window of the
// last 20 words that no typing language accepted, asks every other installed
// spell-checker language whether it accepts them, scores the languages over
// the window and hands a language that clearly leads to `onSuggest`.
//
// All state lives on the engine's own serial queue; the public operations post
// to it (`observeUnmatchedWord`) or run on it and wait. `onSuggest` and
// `onObserve` run on that queue and may call the engine back.
class LanguageDetectionEngine {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    struct Hooks {
        // A language that qualifies for a suggestion.
        std::function<void(const LanguageCode&)> onSuggest;
        // Called first at every observation (expiry of a stale suggestion).
        std::function<void()> onObserve;
    };

    static constexpr std::size_t kWindowSize = 20;
    static constexpr std::int64_t kMinimumScore = 12;
    static constexpr std::int64_t kMinimumLead = 4;
    static constexpr std::chrono::seconds kIdleReset{300};
    static constexpr const char* kDismissedLanguagesKey = "dismissedDetectionLanguages";

    // Probes the installed languages once and loads the declined languages.
    // The references are borrowed and must outlive the engine.
    LanguageDetectionEngine(SpellChecker& checker, const TypingLanguageSource& typingLanguages,
                            Preferences& preferences, Hooks hooks, Clock clock = std::chrono::system_clock::now);
    ~LanguageDetectionEngine();
    LanguageDetectionEngine(const LanguageDetectionEngine&) = delete;
    LanguageDetectionEngine& operator=(const LanguageDetectionEngine&) = delete;

    // A committed word that no typing language accepted, with the application
    // it was typed in. Returns at once; the word is judged on the engine's queue.
    void observeUnmatchedWord(std::string word, std::optional<std::string> bundleId);

    std::set<LanguageCode> candidateLanguages();
    // The typing languages, the keyboard input source or the declined
    // languages ("dismissedDetectionLanguages", read again) changed.
    void invalidateCandidateCache();
    void resetWindow();
    // Re-reads the checker's languages; probes them when the list changed, or
    // always when forced (a locale change).
    void refreshInstalledSpellCheckLanguages(bool force);
    // The languages the user declined (read from "dismissedDetectionLanguages").
    std::set<LanguageCode> dismissedLanguages();

    // Waits until every posted observation has been handled.
    void waitUntilIdle();

    // For tests and diagnostics.
    std::map<LanguageCode, std::int64_t> candidateCounts();
    std::vector<std::string> windowWords();
    std::set<LanguageCode> installedSpellCheckLanguages();
    std::int64_t candidateLanguagesBuildCount();
    std::int64_t installedSpellCheckLanguageProbeCount();

    // Inner steps, exposed for their tests.
    struct Ranked {
        LanguageCode language;
        std::int64_t score;
    };
    struct TopCandidates {
        std::optional<Ranked> best;
        std::optional<Ranked> runnerUp;
    };
    static TopCandidates topCandidates(const std::map<LanguageCode, std::int64_t>& scores,
                                       const std::set<LanguageCode>& excluding);
    static bool isEligibleWord(std::string_view word);
    // "latin" when at least 80 % of the letters of the window and the new word
    // are Latin letters (or there are no letters); "other" otherwise.
    static std::string dominantScript(const std::vector<std::string>& windowWords, std::string_view newWord);

private:
    struct WindowEntry {
        std::string word;
        std::chrono::system_clock::time_point timestamp;
        std::set<LanguageCode> accepters;
    };

    void observeOnQueue(const std::string& word, const std::optional<std::string>& bundleId);
    std::set<LanguageCode> candidateLanguagesOnQueue();
    void loadDismissedLanguages();
    void resetWindowOnQueue();
    void recheckWindow(const std::set<LanguageCode>& newCandidates);
    std::set<LanguageCode> acceptingLanguages(const std::string& word, const std::set<LanguageCode>& candidates);
    std::set<LanguageCode> probeInstalledSpellCheckLanguages(const std::vector<std::string>& identifiers);
    static std::size_t languageListFingerprint(const std::vector<std::string>& identifiers);

    SpellChecker& checker_;
    const TypingLanguageSource& typingLanguages_;
    Preferences& preferences_;
    const Hooks hooks_;
    const Clock clock_;
    const SpellChecker::DocumentTag spellDocumentTag_;

    // Queue state.
    std::vector<WindowEntry> window_;
    std::map<LanguageCode, std::int64_t> candidateCounts_;
    std::optional<std::set<LanguageCode>> cachedCandidateLanguages_;
    std::int64_t candidateLanguagesBuildCount_ = 0;
    std::set<LanguageCode> previousCandidateSet_;
    std::set<LanguageCode> installedSpellCheckLanguages_;
    std::size_t installedSpellCheckLanguagesHash_ = 0;
    bool isRefreshingInstalledSpellCheckLanguages_ = false;
    std::int64_t installedSpellCheckLanguageProbeCount_ = 0;
    std::optional<std::string> lastBundleId_;
    std::chrono::system_clock::time_point lastActivityTime_;
    std::set<LanguageCode> dismissedLanguages_;

    SerialQueue queue_;  // last: stops before the state above goes
};

}  // namespace tarnwick
