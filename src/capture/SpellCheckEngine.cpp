#include "capture/SpellCheckEngine.hpp"

#include <algorithm>

#include "capture/LearnedWordStore.hpp"
#include "capture/TypingLanguageSource.hpp"
#include "diagnostics/CaughtError.hpp"
#include "language/WordList.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/ApostropheFreeContractions.hpp"

namespace tarnwick {

SpellCheckEngine::SpellCheckEngine(SpellChecker& checker, WordList& words, const TypingLanguageSource& languages,
                                   LearnedWordStore& learnedWords)
    : checker_(checker),
      words_(words),
      languages_(languages),
      learnedWords_(learnedWords),
      spellDocumentTag_(checker.uniqueDocumentTag()) {}

std::optional<SpellCheckEngine::Verdict> SpellCheckEngine::checkWord(std::string_view word, bool alreadyRealWord) {
    const std::string key = text::lowercased(word);
    std::optional<CachedWordResult> cached;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = wordCache_.find(key); it != wordCache_.end()) cached = it->second;
    }
    if (cached) {
        switch (cached->kind) {
            case CachedKind::matched:
                return Verdict{true, cached->language};
            case CachedKind::rescued:
                return Verdict{true, std::nullopt};
            case CachedKind::miss:
                if (alreadyRealWord) return Verdict{true, std::nullopt};
                // A word learned since its miss was cached counts at once.
                if (isSystemWord(key)) return Verdict{true, std::nullopt};
                return Verdict{isLearnedWord(key), std::nullopt};
        }
    }
    if (!reservePendingBatch()) return std::nullopt;
    Classified result;
    try {
        result = checkUncached(word);
    } catch (...) {
        releasePendingBatch();
        throw;
    }
    {
        std::lock_guard lock(mutex_);
        storeCachedWordLocked(key, result.verdict, result.version);
    }
    releasePendingBatch();
    return result.verdict;
}

SpellCheckEngine::Classified SpellCheckEngine::checkUncached(std::string_view word) {
    auto snapshot = languages_.typingLanguages();
    if (snapshot.languages.empty()) snapshot.languages.push_back(LanguageCode::english());
    return {classifyWord(word, snapshot.languages), snapshot.version};
}

SpellCheckEngine::Verdict SpellCheckEngine::classifyWord(std::string_view word,
                                                         const std::vector<LanguageCode>& languages) {
    if (auto language = firstAcceptingLanguage(word, languages)) return {true, std::move(language)};
    const std::string key = text::lowercased(word);
    if (isSystemWord(key)) return {true, std::nullopt};
    return {isLearnedWord(key), std::nullopt};
}

bool SpellCheckEngine::isSystemWord(const std::string& lowercasedWord) {
    return words_.dictionarySet()->contains(lowercasedWord);
}

std::vector<LanguageCode> SpellCheckEngine::effectiveTypingLanguages() const {
    auto languages = languages_.typingLanguages().languages;
    if (languages.empty()) languages.push_back(LanguageCode::english());
    return languages;
}

std::optional<LanguageCode> SpellCheckEngine::firstAcceptingLanguage(std::string_view word,
                                                                     const std::vector<LanguageCode>& languages) {
    for (const auto& language : languages) {
        // A language without a dictionary accepts nothing.
        if (checker_.checkWord(word, language.rawValue(), spellDocumentTag_) == true) return language;
    }
    return std::nullopt;
}

void SpellCheckEngine::prewarm(const std::vector<LanguageCode>& languages) {
    for (const auto& language : languages) checker_.checkWord("test", language.rawValue(), spellDocumentTag_);
}

bool SpellCheckEngine::isLearnedWord(const std::string& lowercasedWord) const {
    std::lock_guard lock(mutex_);
    return learnedWordsCache_.contains(lowercasedWord);
}

void SpellCheckEngine::addLearnedWord(std::string_view word) {
    std::string key = text::lowercased(word);
    std::lock_guard lock(mutex_);
    learnedWordsCache_.insert(std::move(key));
}

void SpellCheckEngine::trackAppWord(const std::optional<std::string>& bundleId, std::string_view word) {
    if (!bundleId || word.empty()) return;
    std::string key = text::lowercased(word);
    std::lock_guard lock(mutex_);
    auto& words = appWords_[*bundleId];
    if (auto it = words.find(key); it != words.end()) {
        ++it->second;
    } else if (words.size() < kTrackedWordsPerApp) {
        words.emplace(std::move(key), 1);
    }
}

std::int64_t SpellCheckEngine::trackedAppWordCount(const std::string& bundleId,
                                                   const std::string& lowercasedWord) const {
    std::lock_guard lock(mutex_);
    const auto app = appWords_.find(bundleId);
    if (app == appWords_.end()) return 0;
    const auto it = app->second.find(lowercasedWord);
    return it == app->second.end() ? 0 : it->second;
}

void SpellCheckEngine::reloadLearnedWords() {
    std::unordered_set<std::string> loaded;
    try {
        for (const auto& word : learnedWords_.fetchLearnedWords()) loaded.insert(text::lowercased(word));
    } catch (const std::exception& error) {
        logCaughtError("spell_check_engine.learned_words", error);
        return;  // the previous set stays
    }
    std::lock_guard lock(mutex_);
    learnedWordsCache_ = std::move(loaded);
}

void SpellCheckEngine::invalidateCache(std::int64_t version) {
    std::lock_guard lock(mutex_);
    wordCache_.clear();
    wordCacheInsertionOrder_.clear();
    wordCacheEvictionCursor_ = 0;
    cacheVersion_ = version;
}

void SpellCheckEngine::storeCachedWordLocked(const std::string& key, const Verdict& verdict, std::int64_t version) {
    // Computed for typing languages that have changed since: not kept.
    if (version != cacheVersion_) return;
    CachedWordResult value;
    if (verdict.language) {
        value = {CachedKind::matched, verdict.language};
    } else {
        value.kind = verdict.accepted ? CachedKind::rescued : CachedKind::miss;
    }
    // First in, first out: a stored key keeps its place.
    if (const auto it = wordCache_.find(key); it != wordCache_.end()) {
        it->second = std::move(value);
    } else {
        wordCacheInsertionOrder_.push_back(key);
        wordCache_.emplace(key, std::move(value));
    }
    evictOldestCachedWordsLocked();
}

void SpellCheckEngine::evictOldestCachedWordsLocked() {
    while (wordCache_.size() > kCacheCapacity) {
        if (wordCacheEvictionCursor_ >= wordCacheInsertionOrder_.size()) break;
        wordCache_.erase(wordCacheInsertionOrder_[wordCacheEvictionCursor_]);
        ++wordCacheEvictionCursor_;
    }
    // The consumed prefix is dropped only in large steps, so eviction stays
    // constant time per word.
    if (wordCacheEvictionCursor_ >= kCompactionThreshold) {
        wordCacheInsertionOrder_.erase(wordCacheInsertionOrder_.begin(),
                                       wordCacheInsertionOrder_.begin() +
                                           static_cast<std::ptrdiff_t>(wordCacheEvictionCursor_));
        wordCacheEvictionCursor_ = 0;
    }
}

bool SpellCheckEngine::reservePendingBatch() {
    std::lock_guard lock(mutex_);
    if (pendingBatchCount_ >= kMaxPendingBatches) return false;
    ++pendingBatchCount_;
    return true;
}

void SpellCheckEngine::releasePendingBatch() {
    std::lock_guard lock(mutex_);
    pendingBatchCount_ = std::max(0, pendingBatchCount_ - 1);
}

bool SpellCheckEngine::looksLikeIdentifier(std::string_view word) {
    if (word.find_first_of("_./") != std::string_view::npos) return true;
    const auto chars = text::characters(word);
    if (chars.empty()) return false;
    auto isLower = [](const std::string& c) { return text::isLetter(c) && text::lowercased(c) == c && text::uppercased(c) != c; };
    auto isUpper = [](const std::string& c) { return text::isLetter(c) && text::uppercased(c) == c && text::lowercased(c) != c; };
    if (!isLower(chars.front())) return false;
    return std::any_of(chars.begin() + 1, chars.end(), isUpper);
}

bool SpellCheckEngine::isWordJoiner(char32_t c) {
    return std::find(wordJoinerCharacters.begin(), wordJoinerCharacters.end(), c) != wordJoinerCharacters.end();
}

const std::unordered_set<std::string>& SpellCheckEngine::apostropheFreeContractions() {
    return tarnwick::apostropheFreeContractions();
}

std::size_t SpellCheckEngine::cachedWordCount() const {
    std::lock_guard lock(mutex_);
    return wordCache_.size();
}

bool SpellCheckEngine::isCached(const std::string& lowercasedWord) const {
    std::lock_guard lock(mutex_);
    return wordCache_.contains(lowercasedWord);
}

std::int64_t SpellCheckEngine::cacheVersion() const {
    std::lock_guard lock(mutex_);
    return cacheVersion_;
}

}  // namespace tarnwick
