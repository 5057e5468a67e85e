// Drill word selection of `WordList`: corpus searches with English fallbacks,
// and random picks from the current drill list.
#include <algorithm>
#include <random>
#include <stop_token>

#include "language/BlockedWords.hpp"
#include "language/WordList.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

std::mt19937_64& randomSource() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

template <typename T>
void shuffle(std::vector<T>& items) {
    std::shuffle(items.begin(), items.end(), randomSource());
}

std::size_t wanted(std::int64_t count) { return count < 1 ? 0 : static_cast<std::size_t>(count); }

bool withinBounds(std::size_t length, std::int64_t minLength, std::int64_t maxLength) {
    const auto n = static_cast<std::int64_t>(length);
    return n >= minLength && n <= maxLength;
}

// The letters of a word: characters of its folded, lower-cased form that are
// single letters after folding and lower-casing them one by one.
std::unordered_set<std::string> lettersOf(const std::string& word) {
    std::unordered_set<std::string> letters;
    for (const auto& c : text::characters(text::lowercased(text::foldDiacritics(word)))) {
        const auto folded = text::lowercased(text::foldDiacritics(c));
        if (text::characterCount(folded) == 1 && text::isLetter(folded)) letters.insert(folded);
    }
    return letters;
}

// Splits at non-overlapping occurrences: the number of occurrences.
std::size_t occurrences(const std::string& word, const std::string& pattern) {
    if (pattern.empty()) return 0;
    std::size_t count = 0;
    for (std::size_t at = word.find(pattern); at != std::string::npos; at = word.find(pattern, at + pattern.size())) {
        ++count;
    }
    return count;
}

}  // namespace

std::vector<std::string> WordList::corpusWordsIn(const std::string& folded, std::int64_t count,
                                                 const std::string& language, std::int64_t minLength,
                                                 std::int64_t maxLength, bool& fromPatternMap) {
    std::vector<std::string> result;
    const std::size_t limit = wanted(count);
    fromPatternMap = false;
    if (text::characterCount(folded) < 4) {
        const auto map = drillCorpusPatternWords(language);
        // The map lists every corpus word under each of its short pieces: a
        // piece it lacks is in no word.
        if (map) fromPatternMap = true;
        if (const auto indexes = map ? map->find(folded) : std::nullopt) {
            for (const auto index : *indexes) {
                if (result.size() >= limit) break;
                const auto word = map->word(index);
                if (withinBounds(text::characterCount(word), minLength, maxLength)) result.emplace_back(word);
            }
        }
        if (map) return result;
    }
    if (limit == 0) return result;
    std::stop_source enough;
    std::string characters;
    visitCorpusWords(
        language, enough.get_token(),
        [&](std::size_t length) { return length >= 3 && withinBounds(length, minLength, maxLength); },
        [&](std::string word, const std::vector<std::string>& wordFolded) {
            characters.clear();
            for (const auto& character : wordFolded) characters += character;
            if (characters.find(folded) == std::string::npos) return;
            result.push_back(std::move(word));
            if (result.size() >= limit) enough.request_stop();
        });
    return result;
}

std::vector<std::string> WordList::corpusWords(std::string_view pattern, std::int64_t count,
                                               const std::optional<std::string>& language, std::int64_t minLength,
                                               std::int64_t maxLength) {
    const std::string folded = fold(pattern);
    if (folded.empty() || count < 1) return {};
    const std::string lang = language.value_or(drillLanguage());
    bool fromMap = false;
    auto result = corpusWordsIn(folded, count, lang, minLength, maxLength, fromMap);
    if (!result.empty()) return result;
    if (lang == "en" || containsNonASCII(folded)) return result;
    return corpusWordsIn(folded, count, "en", minLength, maxLength, fromMap);
}

bool WordList::hasCorpusCoverage(std::string_view pattern, std::int64_t minimumWords,
                                 const std::optional<std::string>& language, std::int64_t minLength,
                                 std::int64_t maxLength) {
    const std::int64_t minimum = std::max<std::int64_t>(minimumWords, 1);
    const std::string folded = fold(pattern);
    if (text::characterCount(folded) != 2) {
        return static_cast<std::int64_t>(corpusWords(pattern, minimum, language, minLength, maxLength).size()) >=
               minimum;
    }
    // A pair's count only grows with the common list: one the drill list
    // alone covers is covered without waiting for the common list's reading.
    const auto covers = [&](const std::string& lang) {
        const auto covered = [&](const std::shared_ptr<const BigramCoverage>& coverage) {
            const auto it = coverage->find(folded);
            return it != coverage->end() && it->second >= minimum;
        };
        return covered(drillListBigramCoverage(lang, minLength, maxLength)) ||
               covered(drillCorpusBigramCoverage(lang, minLength, maxLength));
    };
    const std::string lang = language.value_or(drillLanguage());
    if (covers(lang)) return true;
    return lang != "en" && !containsNonASCII(folded) && covers("en");
}

std::vector<std::string> WordList::wordsForKeyLettersIn(const std::vector<std::string>& keyLetters,
                                                        std::int64_t count, const std::string& language,
                                                        std::int64_t minLength, std::int64_t maxLength) {
    std::vector<std::string> result;
    const std::size_t limit = wanted(count);
    // The corpus words holding the rarest of the letters, in corpus order: the
    // pattern map holds each acceptable word of 3 characters or more once.
    const auto map = drillCorpusPatternWords(language);
    if (!map) return result;
    std::optional<PatternWords::Indexes> rarest;
    for (const auto& letter : keyLetters) {
        const auto indexes = map->find(letter);
        if (!indexes) return result;
        if (!rarest || indexes->size() < rarest->size()) rarest = indexes;
    }
    for (const auto index : *rarest) {
        if (result.size() >= limit) break;
        std::string word(map->word(index));
        if (!withinBounds(text::characterCount(word), minLength, maxLength)) continue;
        const auto letters = lettersOf(word);
        if (!std::all_of(keyLetters.begin(), keyLetters.end(), [&](const auto& k) { return letters.contains(k); })) {
            continue;
        }
        result.push_back(std::move(word));
    }
    return result;
}

std::vector<std::string> WordList::wordsForKeys(const std::set<std::string>& keys, std::int64_t count,
                                                const std::optional<std::string>& language, std::int64_t minLength,
                                                std::int64_t maxLength) {
    std::vector<std::string> keyLetters;
    for (const auto& key : keys) {
        const std::string folded = text::lowercased(text::foldDiacritics(key));
        if (text::characterCount(folded) == 1 && text::isLetter(folded) &&
            std::find(keyLetters.begin(), keyLetters.end(), folded) == keyLetters.end()) {
            keyLetters.push_back(folded);
        }
    }
    if (keyLetters.empty() || count < 1) return {};
    const std::string lang = language.value_or(drillLanguage());
    auto result = wordsForKeyLettersIn(keyLetters, count, lang, minLength, maxLength);
    if (!result.empty() || lang == "en") return result;
    if (std::any_of(keyLetters.begin(), keyLetters.end(), [](const auto& k) { return containsNonASCII(k); })) {
        return result;
    }
    return wordsForKeyLettersIn(keyLetters, count, "en", minLength, maxLength);
}

std::vector<std::string> WordList::commonWordsContaining(std::string_view pattern, const std::string& language,
                                                         std::int64_t limit, std::int64_t minLength,
                                                         std::int64_t maxLength) {
    const std::string needle = text::trimmed(text::lowercased(pattern));
    if (needle.empty() || limit < 1) return {};
    const Words common = commonWords(language);
    std::vector<std::string> result;
    std::unordered_set<std::string> taken;
    for (const auto& word : *common) {
        if (result.size() >= wanted(limit)) break;
        if (word.find(needle) == std::string::npos) continue;
        if (!withinBounds(text::characterCount(word), minLength, maxLength) || taken.contains(word)) continue;
        if (!isAcceptableWord(word, language)) continue;
        taken.insert(word);
        result.push_back(word);
    }
    return result;
}

std::vector<std::string> WordList::wordsContaining(std::string_view pattern, std::int64_t limit) {
    const std::string needle = text::lowercased(pattern);
    if (needle.empty() || limit < 1) return {};
    const Words words = currentWords();
    std::vector<std::pair<std::size_t, const std::string*>> matches;
    for (const auto& word : *words) {
        if (text::lowercased(word).find(needle) != std::string::npos) {
            matches.emplace_back(text::characterCount(word), &word);
        }
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> result;
    for (const auto& match : matches) {
        if (result.size() >= wanted(limit)) break;
        result.push_back(*match.second);
    }
    return filterBlockedWords(result, drillLanguage());
}

std::vector<std::string> WordList::wordsContainingTrigram(std::string_view pattern, std::int64_t limit) {
    if (text::characterCount(text::lowercased(pattern)) != 3) return {};
    return wordsContaining(pattern, limit);
}

std::vector<std::string> WordList::wordsRepeatingPattern(std::string_view pattern, std::int64_t count) {
    const std::string needle = text::lowercased(pattern);
    if (needle.empty() || count < 1) return {};
    std::vector<std::string> repeating;
    std::vector<std::string> single;
    for (const auto& word : *currentWords()) {
        const auto n = occurrences(text::lowercased(word), needle);
        if (n >= 2) {
            repeating.push_back(word);
        } else if (n == 1) {
            single.push_back(word);
        }
    }
    const std::size_t total = wanted(count);
    const auto repeatingShare = static_cast<std::size_t>(static_cast<double>(count) * 0.4);
    shuffle(repeating);
    shuffle(single);
    std::vector<std::string> result(repeating.begin(),
                                    repeating.begin() + static_cast<std::ptrdiff_t>(std::min(repeatingShare, repeating.size())));
    const std::size_t rest = std::min(total - result.size(), single.size());
    result.insert(result.end(), single.begin(), single.begin() + static_cast<std::ptrdiff_t>(rest));
    shuffle(result);
    if (result.size() > total) result.resize(total);
    return filterBlockedWords(result, drillLanguage());
}

std::vector<std::string> WordList::drillWordsCoveringKeys(const std::set<std::string>& keys, std::int64_t count) {
    std::unordered_set<std::string> keySet;
    for (const auto& key : keys) keySet.insert(text::lowercased(key));
    if (count < 1) return {};
    std::vector<std::string> rich;
    std::vector<std::string> pairs;
    for (const auto& word : *currentWords()) {
        std::unordered_set<std::string> found;
        for (const auto& c : text::characters(text::lowercased(word))) {
            if (keySet.contains(c)) found.insert(c);
        }
        if (found.size() >= 3) {
            rich.push_back(word);
        } else if (found.size() == 2) {
            pairs.push_back(word);
        }
    }
    const std::size_t total = wanted(count);
    shuffle(rich);
    std::vector<std::string> result(rich.begin(), rich.begin() + static_cast<std::ptrdiff_t>(std::min(total, rich.size())));
    if (result.size() < total) {
        shuffle(pairs);
        const std::size_t missing = std::min(total - result.size(), pairs.size());
        result.insert(result.end(), pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(missing));
    }
    shuffle(result);
    if (result.size() > total) result.resize(total);
    return filterBlockedWords(result, drillLanguage());
}

std::vector<std::string> WordList::topUpDrillWords(const std::vector<std::string>& existing,
                                                   const std::vector<std::string>& patterns, bool shortWordsOnly,
                                                   std::int64_t count) {
    const std::size_t total = wanted(count);
    std::vector<std::string> result = filterBlockedWords(existing, drillLanguage());
    if (result.size() >= total) {
        shuffle(result);
        result.resize(total);
        return result;
    }
    std::vector<std::string> pool;
    for (const auto& word : *currentWords()) {
        if (!shortWordsOnly) {
            pool.push_back(word);
            continue;
        }
        const auto length = text::characterCount(word);
        if (length >= 4 && length <= 6) pool.push_back(word);
    }
    std::unordered_set<std::string> inResult(result.begin(), result.end());
    auto addShuffled = [&](std::vector<std::string> candidates) {
        shuffle(candidates);
        for (auto& word : candidates) {
            if (result.size() >= total) break;
            inResult.insert(word);
            result.push_back(std::move(word));
        }
    };
    if (!patterns.empty()) {
        std::vector<std::string> lowered;
        for (const auto& p : patterns) lowered.push_back(text::lowercased(p));
        std::vector<std::string> matching;
        std::unordered_set<std::string> collected;
        for (const auto& word : pool) {
            if (inResult.contains(word) || collected.contains(word)) continue;
            const std::string lower = text::lowercased(word);
            if (std::any_of(lowered.begin(), lowered.end(),
                            [&](const auto& p) { return !p.empty() && lower.find(p) != std::string::npos; })) {
                collected.insert(word);
                matching.push_back(word);
            }
        }
        addShuffled(std::move(matching));
    }
    if (result.size() < total) {
        std::vector<std::string> rest;
        for (const auto& word : pool) {
            if (!inResult.contains(word)) rest.push_back(word);
        }
        addShuffled(std::move(rest));
    }
    shuffle(result);
    if (result.size() > total) result.resize(total);
    return result;
}

std::vector<std::string> WordList::randomCodeSnippets(std::int64_t count) {
    std::vector<std::string> lines = *codeSnippets();
    shuffle(lines);
    if (lines.size() > wanted(count)) lines.resize(wanted(count));
    return lines;
}

}  // namespace tarnwick
