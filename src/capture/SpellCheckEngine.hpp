#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/SpellChecker.hpp"
#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {

class LearnedWordStore;
class SpellBackfillStore;
class TypingLanguageSource;
class WordList;

// Decides whether a committed word is a correctly spelled word of one of the
// user's typing languages, and in which; keeps a bounded cache of verdicts by
// lower-cased word, stamped with the typing languages' version, and the
// user's learned words. Also the misspelling test for rejected words and the
// one-time repairs of the stored misspelling flags.
//
// Thread-safe. The state sits behind one mutex that is held only for short
// steps and never while the spell checker or the database is asked.
class SpellCheckEngine {
public:
    struct Verdict {
        bool accepted = false;
        std::optional<LanguageCode> language;
        friend bool operator==(const Verdict&, const Verdict&) = default;
    };

    static constexpr std::size_t kCacheCapacity = 10'000;
    static constexpr std::size_t kCompactionThreshold = 1'025;
    static constexpr int kMaxPendingBatches = 3;
    static constexpr std::size_t kTrackedWordsPerApp = 10'000;
    // Apostrophe, hyphen-minus and right single quotation mark: part of a word.
    static constexpr std::array<char32_t, 3> wordJoinerCharacters{U'\'', U'-', U'\u2019'};

    // All references are borrowed and must outlive the engine. The learned
    // words start empty: the owner calls `reloadLearnedWords()` once, off the
    // GUI thread.
    SpellCheckEngine(SpellChecker& checker, WordList& words, const TypingLanguageSource& languages,
                     LearnedWordStore& learnedWords);
    SpellCheckEngine(const SpellCheckEngine&) = delete;
    SpellCheckEngine& operator=(const SpellCheckEngine&) = delete;

    // The verdict for a word as typed. None when the word is not cached and
    // three checks are already in flight: the caller leaves its record as is.
    // `alreadyRealWord`: the caller's record already counts it as a real word.
    std::optional<Verdict> checkWord(std::string_view word, bool alreadyRealWord);

    bool isLearnedWord(const std::string& lowercasedWord) const;
    void addLearnedWord(std::string_view word);
    // Replaces the learned words with the stored ones; a failed read keeps them.
    void reloadLearnedWords();
    // Notes a committed word in the per-application word tracker; nothing
    // without an application. Each application keeps at most
    // `kTrackedWordsPerApp` distinct lower-cased words, in memory only.
    void trackAppWord(const std::optional<std::string>& bundleId, std::string_view word);
    // How often the lower-cased word was noted in the application.
    std::int64_t trackedAppWordCount(const std::string& bundleId, const std::string& lowercasedWord) const;
    // Empties the verdict cache for a new typing-language version.
    void invalidateCache(std::int64_t version);

    // The first language, in order, whose dictionary accepts the whole word.
    std::optional<LanguageCode> firstAcceptingLanguage(std::string_view word,
                                                       const std::vector<LanguageCode>& languages);
    // Loads the dictionaries with one check each.
    void prewarm(const std::vector<LanguageCode>& languages);
    // Camel case after a lower-case start, or any of "_", "." and "/".
    static bool looksLikeIdentifier(std::string_view word);
    static bool isWordJoiner(char32_t c);
    // English contractions written without their apostrophe ("dont", "im").
    static const std::unordered_set<std::string>& apostropheFreeContractions();

    // The misspelling test: false for a word the chosen language's or a typing
    // language's dictionary accepts; otherwise whether one of the checker's
    // first 8 guesses for the trimmed word (3 characters or more) lies within
    // two edits of it.
    bool hasCloseGuess(std::string_view word);
    // The verdict in the chosen language, or correct when a typing language's
    // dictionary accepts the word; none for a Cyrillic word that no
    // dictionary can judge.
    std::optional<bool> isSpelledCorrectly(std::string_view word);
    // The checker language for a word: the first typing language whose script
    // matches the word, then (Cyrillic words) Russian, then the drill language.
    std::optional<std::string> spellCheckLanguage(std::string_view word);
    // Optimal string alignment distance over characters, or maxDistance + 1
    // as soon as it is known to exceed maxDistance.
    static std::int64_t boundedEditDistance(std::string_view a, std::string_view b, std::int64_t maxDistance);

    // The one-time repairs; each runs until it has written its marker. They
    // walk the history in short pages, save their progress with each write
    // and resume from it; a stop request ends them after the current page.
    void runMisspellingBackfill(SpellBackfillStore& store, std::stop_token stop = {});
    void runFalsePositiveBackfill(SpellBackfillStore& store, const std::string& markerKey,
                                  std::stop_token stop = {});
    // The false-positive repair under each of `markerKeys` not yet done, in
    // one walk: once a walk ends under unchanged typing languages, it has
    // cleared every flag a later one would, whose markers it then writes.
    void runFalsePositiveBackfills(SpellBackfillStore& store, const std::vector<std::string>& markerKeys,
                                   std::stop_token stop = {});
    // All of them, as the start-up runs them: the misspelling repair, then
    // the false-positive repair under each of `falsePositiveMarkers`. With
    // the first two pending they are done in one walk of the history.
    void runBackfills(SpellBackfillStore& store, const std::vector<std::string>& falsePositiveMarkers,
                      std::stop_token stop = {});
    // The settings key of a repair's progress (the last event id judged).
    static std::string backfillProgressKey(const std::string& markerKey);
    // That of the one walk of the misspelling and the first false-positive repair.
    static constexpr const char* kBackfillsTogetherProgressKey = "spell_backfill_v1_v2_progress";
    static const std::vector<std::string>& codeEditorBundleIdentifiers();

    // For tests and diagnostics.
    std::size_t cachedWordCount() const;
    bool isCached(const std::string& lowercasedWord) const;
    std::int64_t cacheVersion() const;

private:
    enum class CachedKind { matched, rescued, miss };
    struct CachedWordResult {
        CachedKind kind = CachedKind::miss;
        std::optional<LanguageCode> language;
    };

    struct Classified {
        Verdict verdict;
        std::int64_t version = 0;
    };

    Classified checkUncached(std::string_view word);
    Verdict classifyWord(std::string_view word, const std::vector<LanguageCode>& languages);
    // Whether the misspelling repair marks a stored word (trimmed).
    bool isRejectedForBackfill(const std::string& word, const std::vector<LanguageCode>& languages);
    bool isSystemWord(const std::string& lowercasedWord);
    std::vector<LanguageCode> effectiveTypingLanguages() const;
    // Whether the dictionary of `language`, or one of a typing language, accepts `word`.
    bool acceptedByADictionary(const std::string& word, const std::optional<std::string>& language);
    void storeCachedWordLocked(const std::string& key, const Verdict& verdict, std::int64_t version);
    void evictOldestCachedWordsLocked();
    bool reservePendingBatch();
    void releasePendingBatch();

    SpellChecker& checker_;
    WordList& words_;
    const TypingLanguageSource& languages_;
    LearnedWordStore& learnedWords_;
    // The engine's own checking context with the spell checker.
    const SpellChecker::DocumentTag spellDocumentTag_;

    mutable std::mutex mutex_;
    std::unordered_set<std::string> learnedWordsCache_;
    std::unordered_map<std::string, std::unordered_map<std::string, std::int64_t>> appWords_;
    std::unordered_map<std::string, CachedWordResult> wordCache_;
    // Keys in order of first insertion; entries before the cursor are evicted.
    std::vector<std::string> wordCacheInsertionOrder_;
    std::size_t wordCacheEvictionCursor_ = 0;
    std::int64_t cacheVersion_ = 0;
    int pendingBatchCount_ = 0;
};

}  // namespace tarnwick
