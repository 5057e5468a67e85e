#include "drills/DrillTextGeneration.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <unordered_map>

#include "diagnostics/CaughtError.hpp"
#include "drills/BuiltInDrillTexts.hpp"
#include "language/BlockedWords.hpp"
#include "language/WordList.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DrillTextQueries.hpp"
#include "models/db/DatabasePool.hpp"
#include "models/queries/ProblemWordQueries.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/KeyboardGeometry.hpp"

namespace tarnwick {

namespace q = drill_text_queries;

bool DrillTextReadContext::run(const std::function<void(Connection&)>& operation) const {
    try {
        if (runner) return runner(operation);
        if (pool) {
            pool->read([&](Connection& db) { operation(db); });
            return true;
        }
        if (manager) {
            manager->scheduledRead(
                label.then("read"), [&](Connection& db) { operation(db); }, intent);
            return true;
        }
    } catch (const std::exception& error) {
        logCaughtError("drill_text_generation.read", error);
    }
    return false;
}

namespace {

template <typename T, typename F>
std::optional<T> readValue(const DrillTextReadContext& reads, F&& body) {
    std::optional<T> value;
    if (!reads.run([&](Connection& db) { value = body(db); })) return std::nullopt;
    return value;
}

std::unordered_set<std::string> lowerSet(const std::vector<std::string>& words) {
    std::unordered_set<std::string> set;
    for (const auto& w : words) set.insert(text::lowercased(w));
    return set;
}

std::string firstCharacter(std::string_view text) {
    const auto chars = text::characters(text);
    return chars.empty() ? std::string() : chars.front();
}

}  // namespace

// --- word tests and shaping

namespace drill_words {

std::string folded(std::string_view value) { return text::lowercased(text::foldDiacritics(value)); }

std::optional<std::string> ruleLetter(std::string_view character) {
    if (!text::isLetter(character)) return std::nullopt;
    auto lower = text::lowercased(character);
    if (text::characterCount(lower) != 1 || !text::isLetter(lower)) return std::nullopt;
    return lower;
}

std::set<std::string> letterSet(const std::vector<std::string>& characters) {
    std::set<std::string> letters;
    for (const auto& c : characters) {
        if (auto letter = ruleLetter(c)) letters.insert(*letter);
    }
    return letters;
}

bool containsAllLetters(std::string_view word, const std::set<std::string>& letters) {
    if (letters.empty()) return false;
    const auto wordLetters = letterSet(text::characters(folded(word)));
    return std::all_of(letters.begin(), letters.end(), [&](const auto& l) { return wordLetters.contains(l); });
}

bool foldedContains(std::string_view word, std::string_view pattern) {
    if (pattern.empty()) return false;
    return folded(word).find(pattern) != std::string::npos;
}

bool foldedContainsTrigram(std::string_view word, std::string_view pattern) {
    if (text::characterCount(pattern) != 3) return false;
    return folded(word).find(pattern) != std::string::npos;
}

std::string bigramLettersText(std::string_view target) {
    std::string raw;
    if (auto pair = parseBigramLetters(target)) {
        raw = pair->first + pair->second;
    } else {
        raw = std::string(target);
        for (auto at = raw.find("\u2192"); at != std::string::npos; at = raw.find("\u2192")) raw.erase(at, 3);
    }
    std::string letters;
    for (const auto& c : text::characters(folded(raw))) {
        if (auto letter = ruleLetter(c)) letters += *letter;
    }
    return letters;
}

std::vector<std::string> cycleWords(const std::vector<std::string>& words, int count) {
    if (count < 1) return {};
    std::vector<std::string> cleaned;
    for (const auto& w : words) {
        if (auto t = text::trimmed(w); !t.empty()) cleaned.push_back(std::move(t));
    }
    cleaned = dedupeCaseInsensitive(cleaned);
    if (cleaned.empty()) return {};
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) result.push_back(cleaned[static_cast<std::size_t>(i) % cleaned.size()]);
    return result;
}

std::vector<std::string> interleaveRealWords(const std::vector<std::string>& base,
                                             const std::vector<std::string>& real, int count) {
    if (count < 1) return {};
    const auto used = std::vector<std::string>(
        real.begin(), real.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(real.size(), std::min(count, 6))));
    if (used.empty()) {
        return {base.begin(), base.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(base.size(), count))};
    }
    const auto realLower = lowerSet(used);
    std::vector<std::string> remaining;
    for (const auto& w : base) {
        if (!realLower.contains(text::lowercased(w))) remaining.push_back(w);
    }
    const int stride = std::max(count / (static_cast<int>(used.size()) + 1), 3);
    std::vector<std::string> result;
    std::size_t nextBase = 0, nextReal = 0;
    for (int i = 0; i < count; ++i) {
        if (i >= 1 && i % stride == 0 && nextReal < used.size()) result.push_back(used[nextReal++]);
        else if (nextBase < remaining.size()) result.push_back(remaining[nextBase++]);
        else if (nextReal < used.size()) result.push_back(used[nextReal++]);
    }
    while (static_cast<int>(result.size()) < count && nextBase < remaining.size()) result.push_back(remaining[nextBase++]);
    while (static_cast<int>(result.size()) < count && nextReal < used.size()) result.push_back(used[nextReal++]);
    if (static_cast<int>(result.size()) > count) result.resize(static_cast<std::size_t>(count));
    return result;
}

std::vector<std::string> newDistinctWords(const std::vector<std::string>& candidates,
                                          const std::vector<std::string>& existing) {
    auto seen = lowerSet(existing);
    std::vector<std::string> result;
    for (const auto& c : candidates) {
        if (seen.insert(text::lowercased(c)).second) result.push_back(c);
    }
    return result;
}

std::vector<std::string> splitWords(std::string_view value) {
    std::vector<std::string> words;
    std::string current;
    for (char c : value) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!current.empty()) words.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

std::string joinWords(const std::vector<std::string>& words) {
    std::string joined;
    for (const auto& w : words) {
        if (!joined.empty()) joined += ' ';
        joined += w;
    }
    return joined;
}

std::string withoutBlockedWords(WordList& list, const std::string& text, std::string_view fallback) {
    auto kept = tarnwick::withoutBlockedWords(text, list.drillLanguage());
    return splitWords(kept).empty() ? std::string(fallback) : kept;
}

std::optional<std::string> knownForm(WordList& list, std::string_view word) {
    const auto trimmedWord = text::trimNonLetterEdges(word);
    if (trimmedWord.empty()) return std::nullopt;
    return list.knownWord(trimmedWord);
}

bool passesSingleCharacterRule(WordList& list, std::string_view word, std::string_view pattern) {
    const auto chars = text::characters(pattern);
    const std::set<std::string> distinct(chars.begin(), chars.end());
    if (distinct.size() != 1) return true;
    return list.isBundledWord(word) || text::characterCount(word) >= 5;
}

bool withinLengths(std::string_view word, int minLength, int maxLength) {
    const auto length = static_cast<int>(text::characterCount(word));
    return length >= minLength && length <= maxLength;
}

namespace {

template <typename Accept>
void acceptCandidates(WordList& list, const std::vector<std::string>& candidates, const DrillPoolConfig& config,
                      int count, std::unordered_set<std::string>& excluded, std::vector<std::string>& accepted,
                      Accept&& accept) {
    for (const auto& candidate : candidates) {
        if (static_cast<int>(accepted.size()) >= count) return;
        auto known = knownForm(list, candidate);
        if (!known || !withinLengths(*known, config.minWordLength, config.maxWordLength)) continue;
        if (!accept(*known)) continue;
        if (!excluded.insert(text::lowercased(*known)).second) continue;
        accepted.push_back(*known);
    }
}
}  // namespace

std::vector<std::string> corpusWordsForLetters(WordList& list, const std::set<std::string>& letters,
                                               const DrillPoolConfig& config, int count,
                                               const std::vector<std::string>& excluding) {
    if (letters.empty() || count < 1) return {};
    auto excluded = lowerSet(excluding);
    const auto candidates = list.wordsForKeys(letters, std::max(12 * count, 200), std::nullopt,
                                              config.minWordLength, config.maxWordLength);
    std::vector<std::string> accepted;
    acceptCandidates(list, candidates, config, count, excluded, accepted,
                     [&](const std::string& w) { return containsAllLetters(w, letters); });
    return accepted;
}

std::vector<std::string> corpusWordsForPattern(WordList& list, const std::string& pattern,
                                               const DrillPoolConfig& config, int count,
                                               const std::vector<std::string>& excluding) {
    if (pattern.empty() || count < 1) return {};
    auto excluded = lowerSet(excluding);
    const auto candidates = list.corpusWords(pattern, std::max(12 * count, 200), std::nullopt,
                                             config.minWordLength, config.maxWordLength);
    std::vector<std::string> accepted;
    acceptCandidates(list, candidates, config, count, excluded, accepted, [&](const std::string& w) {
        return foldedContains(w, pattern) && knownForm(list, w) && passesSingleCharacterRule(list, w, pattern);
    });
    return accepted;
}

std::vector<std::string> corpusWordsForTrigram(WordList& list, const std::string& pattern,
                                               const DrillPoolConfig& config, int count,
                                               const std::vector<std::string>& excluding) {
    if (text::characterCount(pattern) != 3 || count < 1) return {};
    auto excluded = lowerSet(excluding);
    std::vector<std::string> accepted;
    auto accept = [&](const std::string& w) { return foldedContainsTrigram(w, pattern) && knownForm(list, w); };
    acceptCandidates(list,
                     list.corpusWords(pattern, std::max(12 * count, 200), std::nullopt, config.minWordLength,
                                      config.maxWordLength),
                     config, count, excluded, accepted, accept);
    if (static_cast<int>(accepted.size()) < count) {
        acceptCandidates(list, list.wordsContainingTrigram(pattern, std::max(4 * count, 80)), config, count, excluded,
                         accepted, accept);
    }
    return accepted;
}

std::string homeKeyFor(const std::string& letter) {
    const auto& geometry = KeyboardGeometry::qwerty();
    const auto found = geometry.fingerForKey.find(letter);
    if (found == geometry.fingerForKey.end()) return letter;
    switch (found->second) {
        case FingerID::leftPinky: return "a";
        case FingerID::leftRing: return "s";
        case FingerID::leftMiddle: return "d";
        case FingerID::leftIndex: return "f";
        case FingerID::rightIndex: return "j";
        case FingerID::rightMiddle: return "k";
        case FingerID::rightRing: return "l";
        case FingerID::rightPinky: return ";";
        default: return letter;
    }
}

}  // namespace drill_words

namespace dw = drill_words;

// --- generator

DrillTextGenerator::DrillTextGenerator(WordList& list, DrillTextReadContext reads,
                                       std::function<std::uint64_t()> nowMs)
    : list_(list), reads_(std::move(reads)), nowMs_(std::move(nowMs)),
      random_(nowMs_ ? nowMs_() : std::random_device{}()) {}

std::uint64_t DrillTextGenerator::seed() const {
    if (nowMs_) return nowMs_();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

std::unordered_set<std::string> DrillTextGenerator::fetchDrillOnlyWords(const std::vector<std::string>& patterns,
                                                                        const std::string& inputSourceId) {
    if (patterns.empty()) return {};
    auto words = readValue<std::vector<std::string>>(reads_, [&](Connection& db) {
        return q::drillOnlyWords(db, patterns, q::PatternJoin::any, inputSourceId, true);
    });
    if (!words) return {};
    return {words->begin(), words->end()};
}

std::vector<ScoredWord> DrillTextGenerator::tieredRead(const std::vector<std::string>& patterns,
                                                       const std::string& inputSourceId, std::int64_t minLength,
                                                       std::int64_t maxLength, std::int64_t minOccurrences,
                                                       bool allLetters, const std::set<std::string>& letters) {
    auto rows = readValue<std::vector<q::TieredWordRow>>(reads_, [&](Connection& db) {
        return q::tieredWords(db, patterns, allLetters ? q::PatternJoin::all : q::PatternJoin::any, inputSourceId,
                              minLength, maxLength, minOccurrences);
    });
    std::vector<ScoredWord> words;
    if (!rows) return words;
    for (const auto& row : *rows) {
        auto known = dw::knownForm(list_, row.word);
        if (!known) continue;
        if (allLetters && (!dw::withinLengths(*known, 3, 10) || !dw::containsAllLetters(*known, letters))) continue;
        const WordTier tier = row.tier == "problem"   ? WordTier::problem
                              : row.tier == "stretch" ? WordTier::stretch
                                                      : WordTier::strong;
        words.push_back({*known, tier, row.errorRate, row.frequency});
    }
    return words;
}

std::vector<std::string> DrillTextGenerator::corpusWords(CorpusSource source, const std::vector<std::string>& patterns,
                                                         int count) {
    std::vector<std::string> words;
    if (patterns.empty()) return words;
    switch (source) {
        case CorpusSource::byFirstLetter:
            for (const auto& pattern : patterns) {
                auto first = firstCharacter(text::lowercased(pattern));
                auto found = list_.wordsRepeatingPattern(first.empty() ? "a" : first, count);
                words.insert(words.end(), found.begin(), found.end());
            }
            break;
        case CorpusSource::forKeySet: {
            std::set<std::string> keys;
            for (const auto& pattern : patterns) {
                if (!pattern.empty()) keys.insert(firstCharacter(pattern));
            }
            words = list_.drillWordsCoveringKeys(keys, count);
            break;
        }
        case CorpusSource::containingPatterns:
            for (const auto& pattern : patterns) {
                auto found = list_.wordsContaining(pattern, count);
                words.insert(words.end(), found.begin(), found.end());
            }
            break;
    }
    return words;
}

std::string DrillTextGenerator::makeUserWordPoolText(const std::vector<std::string>& patterns,
                                                     const std::string& inputSourceId, const DrillPoolConfig& config,
                                                     std::string_view fallbackText, bool cycleToWordCount,
                                                     CorpusSource corpus) {
    const auto drillOnly = fetchDrillOnlyWords(patterns, inputSourceId);
    const int thin = config.thinThreshold();
    std::vector<ScoredWord> pool;
    if (!patterns.empty()) {
        const std::int64_t reads[4][3] = {
            {config.minWordLength, config.maxWordLength, 3},
            {std::max(config.minWordLength - 2, 2), config.maxWordLength + 2, 3},
            {2, 30, 3},
            {2, 30, 1},
        };
        for (const auto& read : reads) {
            pool = tieredRead(patterns, inputSourceId, read[0], read[1], read[2], false);
            if (static_cast<int>(pool.size()) >= thin) break;
        }
    }
    std::erase_if(pool, [&](const ScoredWord& w) { return drillOnly.contains(text::lowercased(w.word)); });

    auto fill = [&](const std::vector<std::string>& candidates) {
        auto excluded = drillOnly;
        for (const auto& w : pool) excluded.insert(text::lowercased(w.word));
        const int wanted = config.wordCount - static_cast<int>(pool.size());
        int added = 0;
        for (const auto& candidate : candidates) {
            if (added >= wanted) break;
            if (excluded.contains(text::lowercased(candidate))) continue;
            pool.push_back({candidate, WordTier::stretch, 0, 0});
            ++added;
        }
    };
    if (config.problemRatio < 1.0 && static_cast<int>(pool.size()) < thin) {
        fill(corpusWords(corpus, patterns, config.wordCount));
    }
    if (static_cast<int>(pool.size()) < thin) {
        const auto first = patterns.empty() ? std::string() : text::lowercased(patterns.front());
        fill(first.empty() ? std::vector<std::string>{}
                           : list_.commonWordsContaining(first, list_.drillLanguage(), config.wordCount,
                                                         config.minWordLength, config.maxWordLength));
    }

    std::vector<std::string> words;
    for (const auto& w : composeDrillWordList(pool, config, seed())) {
        if (auto known = dw::knownForm(list_, w)) words.push_back(*known);
    }
    if (cycleToWordCount && !words.empty() && static_cast<int>(words.size()) < config.wordCount) {
        const std::size_t base = words.size();
        for (std::size_t i = 0; static_cast<int>(words.size()) < config.wordCount; ++i) words.push_back(words[i % base]);
    }
    return words.empty() ? std::string(fallbackText) : dw::joinWords(words);
}

std::vector<std::string> DrillTextGenerator::fetchRealWordCandidates(const std::string& pattern,
                                                                     const std::string& inputSourceId,
                                                                     const DrillPoolConfig& config, int limit) {
    if (pattern.empty() || limit < 1) return {};
    auto rows = readValue<std::vector<std::string>>(reads_, [&](Connection& db) {
        return q::realWordCandidates(db, pattern, inputSourceId, config.minWordLength, limit);
    });
    if (!rows) return {};
    std::vector<std::string> accepted;
    for (const auto& row : *rows) {
        auto known = dw::knownForm(list_, row);
        if (!known || !dw::withinLengths(*known, config.minWordLength, 18)) continue;
        if (!dw::foldedContains(*known, pattern) || !dw::knownForm(list_, *known)) continue;
        if (!dw::passesSingleCharacterRule(list_, *known, pattern)) continue;
        accepted.push_back(*known);
    }
    return dedupeCaseInsensitive(accepted);
}

std::string DrillTextGenerator::weakerBigramOfTrigram(const std::string& pattern, const std::string& inputSourceId) {
    const auto chars = text::characters(pattern);
    if (chars.size() != 3) return {};
    const auto first = chars[0] + chars[1];
    const auto second = chars[1] + chars[2];
    if (inputSourceId.empty()) return first;
    auto rates = readValue<std::map<std::string, double>>(reads_, [&](Connection& db) {
        return q::trigramTransitionRates(db, inputSourceId, chars[0], chars[1], chars[2]);
    });
    if (!rates || rates->empty()) return first;
    const double rateSecond = rates->contains(second) ? rates->at(second) : 0.0;
    if (auto found = rates->find(first); found != rates->end()) return found->second < rateSecond ? second : first;
    return rateSecond > 0 ? second : first;
}

std::string DrillTextGenerator::makeFingerReachText(const std::string& from, const std::string& to,
                                                    const std::string& inputSourceId) {
    const auto config = drill_pool::fingerReach;
    const auto letters = dw::letterSet({from, to});
    const std::vector<std::string> ordered(letters.begin(), letters.end());
    std::unordered_set<std::string> drillOnly;
    if (!letters.empty()) {
        if (auto words = readValue<std::vector<std::string>>(reads_, [&](Connection& db) {
                return q::drillOnlyWords(db, ordered, q::PatternJoin::all, inputSourceId, false);
            })) {
            drillOnly.insert(words->begin(), words->end());
        }
    }
    std::vector<ScoredWord> tiered;
    if (!letters.empty()) {
        const std::int64_t reads[3][3] = {{3, 10, 3}, {2, 12, 3}, {2, 30, 1}};
        for (const auto& read : reads) {
            tiered = tieredRead(ordered, inputSourceId, read[0], read[1], read[2], true, letters);
            if (tiered.size() >= 10) break;
        }
    }
    std::erase_if(tiered, [&](const ScoredWord& w) { return drillOnly.contains(text::lowercased(w.word)); });
    if (tiered.size() < 20) {
        std::vector<std::string> excluding(drillOnly.begin(), drillOnly.end());
        for (const auto& w : tiered) excluding.push_back(w.word);
        for (auto& w : dw::corpusWordsForLetters(list_, letters, config, 20 - static_cast<int>(tiered.size()), excluding)) {
            tiered.push_back({std::move(w), WordTier::stretch, 0, 0});
        }
    }
    std::vector<std::string> words;
    for (const auto& w : composeDrillWordList(tiered, config, seed())) {
        auto known = dw::knownForm(list_, w);
        if (known && dw::withinLengths(*known, 3, 10) && dw::containsAllLetters(*known, letters)) words.push_back(*known);
    }
    words = dedupeCaseInsensitive(words);
    if (words.size() < 20) {
        auto excluding = words;
        excluding.insert(excluding.end(), drillOnly.begin(), drillOnly.end());
        auto more = dw::corpusWordsForLetters(list_, letters, config, 20 - static_cast<int>(words.size()), excluding);
        words.insert(words.end(), more.begin(), more.end());
    }
    const auto cycled = dw::cycleWords(words, 20);
    return cycled.empty() ? std::string(letterLPassage) : dw::joinWords(cycled);
}

std::string DrillTextGenerator::makeBigramFlowText(const std::string& bigram, const std::string& inputSourceId) {
    if (bigram.empty()) return std::string(bigramThPassage);
    const auto config = drill_pool::bigramFlow;
    const auto poolText = makeUserWordPoolText({bigram}, inputSourceId, config, "", false,
                                               CorpusSource::containingPatterns);
    const auto real = fetchRealWordCandidates(bigram, inputSourceId, config, 12);
    std::vector<std::string> words;
    for (const auto& w : dw::splitWords(poolText)) {
        auto known = dw::knownForm(list_, w);
        if (!known || !dw::withinLengths(*known, 3, 7) || !dw::foldedContains(*known, bigram)) continue;
        if (!dw::knownForm(list_, *known) || !dw::passesSingleCharacterRule(list_, *known, bigram)) continue;
        words.push_back(*known);
    }
    auto mixed = dw::interleaveRealWords(dedupeCaseInsensitive(words), real, 20);
    if (mixed.size() < 20) {
        // Words met only in drills stay out of the corpus fill as well.
        auto excluding = mixed;
        for (const auto& w : fetchDrillOnlyWords({bigram}, inputSourceId)) excluding.push_back(w);
        auto more = dw::corpusWordsForPattern(list_, bigram, config, 20 - static_cast<int>(mixed.size()), excluding);
        mixed.insert(mixed.end(), more.begin(), more.end());
    }
    if (lowerSet(mixed).size() < 4) return std::string(bigramThPassage);
    const auto cycled = dw::cycleWords(mixed, 20);
    return cycled.empty() ? std::string(bigramThPassage) : dw::joinWords(cycled);
}

std::vector<std::string> DrillTextGenerator::fetchErrorWeightedWords(const std::string& pattern, int limit,
                                                                     const std::string& inputSourceId,
                                                                     int minOccurrences) {
    auto rows = readValue<std::vector<q::WordErrorRate>>(
        reads_, [&](Connection& db) { return q::errorRateWords(db, pattern, inputSourceId, minOccurrences); });
    if (!rows || rows->empty()) return {};
    std::vector<std::string> words;
    for (const auto& row : *rows) {
        auto known = dw::knownForm(list_, row.word);
        if (!known) continue;
        const int times = std::max(1, static_cast<int>(std::ceil(row.errorRate * 5)));
        for (int i = 0; i < times; ++i) words.push_back(*known);
    }
    words = filterBlockedWords(words, list_.drillLanguage());
    std::shuffle(words.begin(), words.end(), random_);
    if (static_cast<int>(words.size()) > limit) words.resize(static_cast<std::size_t>(std::max(limit, 0)));
    return words;
}

std::vector<std::string> DrillTextGenerator::typedWords(const std::string& pattern, int count,
                                                        const std::string& inputSourceId, TypedWordsTopUp topUp,
                                                        const std::string& fallbackLetter) {
    const auto drillOnly = fetchDrillOnlyWords({pattern}, inputSourceId);
    auto words = fetchErrorWeightedWords(pattern, count, inputSourceId, 3);
    std::erase_if(words, [&](const std::string& w) { return drillOnly.contains(text::lowercased(w)); });
    auto topUpFromList = [&] {
        if (static_cast<int>(words.size()) >= count) return;
        const int missing = count - static_cast<int>(words.size());
        std::vector<std::string> more;
        switch (topUp) {
            case TypedWordsTopUp::trigram: more = list_.wordsContainingTrigram(pattern, missing); break;
            case TypedWordsTopUp::containing: more = list_.wordsContaining(pattern, missing); break;
            case TypedWordsTopUp::letter: {
                const auto first = firstCharacter(text::lowercased(pattern));
                more = list_.wordsRepeatingPattern(first.empty() ? fallbackLetter : first, missing);
                break;
            }
        }
        for (auto& w : more) {
            if (!drillOnly.contains(text::lowercased(w))) words.push_back(std::move(w));
        }
    };
    if (static_cast<int>(words.size()) < count / 2) {
        const auto current = lowerSet(words);
        for (auto& w : fetchErrorWeightedWords(pattern, count, inputSourceId, 1)) {
            const auto lower = text::lowercased(w);
            if (!current.contains(lower) && !drillOnly.contains(lower)) words.push_back(std::move(w));
        }
    }
    topUpFromList();
    if (static_cast<int>(words.size()) > count) words.resize(static_cast<std::size_t>(std::max(count, 0)));
    return words;
}

std::string DrillTextGenerator::makeTrigramDrillText(const std::string& trigram, const std::string& inputSourceId) {
    if (text::characterCount(trigram) != 3) return std::string(bigramThPassage);
    std::vector<std::string> words;
    for (const auto& w : typedWords(trigram, 18, inputSourceId, TypedWordsTopUp::trigram)) {
        auto known = dw::knownForm(list_, w);
        if (known && dw::withinLengths(*known, 4, 10) && dw::foldedContainsTrigram(*known, trigram)) words.push_back(*known);
    }
    words = dedupeCaseInsensitive(words);
    if (words.size() < 18) {
        auto excluding = words;
        for (const auto& w : fetchDrillOnlyWords({trigram}, inputSourceId)) excluding.push_back(w);
        auto more =
            dw::corpusWordsForTrigram(list_, trigram, drill_pool::trigram, 18 - static_cast<int>(words.size()), excluding);
        words.insert(words.end(), more.begin(), more.end());
    }
    if (lowerSet(words).size() < 3) {
        auto text = makeBigramFlowText(weakerBigramOfTrigram(trigram, inputSourceId), inputSourceId);
        return text.empty() ? std::string(bigramThPassage) : text;
    }
    return dw::joinWords(dw::cycleWords(words, 18));
}

std::string DrillTextGenerator::makeFrequentWordsText(const std::string& inputSourceId, const DrillPoolConfig& config,
                                                      std::string_view fallbackText) {
    std::vector<std::string> words;
    if (auto read = readValue<std::vector<std::string>>(reads_, [&](Connection& db) {
            return q::frequentOwnWords(db, inputSourceId, config.minWordLength, config.maxWordLength,
                                       config.wordCount * 2);
        })) {
        std::vector<std::string> cleaned;
        for (const auto& w : *read) {
            if (auto known = dw::knownForm(list_, w)) cleaned.push_back(*known);
        }
        words = dedupeCaseInsensitive(cleaned);
    }
    const int half = config.thinThreshold();
    if (static_cast<int>(words.size()) < half) {
        if (auto read = readValue<std::vector<std::string>>(reads_, [&](Connection& db) {
                return q::frequentOwnWords(db, inputSourceId, 2, 30, config.wordCount * 2);
            })) {
            std::vector<std::string> cleaned;
            for (const auto& w : *read) {
                if (auto known = dw::knownForm(list_, w)) cleaned.push_back(*known);
            }
            auto more = dw::newDistinctWords(cleaned, words);
            words.insert(words.end(), more.begin(), more.end());
        }
    }
    if (static_cast<int>(words.size()) < half) {
        auto more = dw::newDistinctWords(list_.topUpDrillWords({}, {}, config.preferShortWords, config.wordCount), words);
        words.insert(words.end(), more.begin(), more.end());
    }
    std::shuffle(words.begin(), words.end(), random_);
    if (static_cast<int>(words.size()) > config.wordCount) words.resize(static_cast<std::size_t>(config.wordCount));
    std::vector<std::string> cleaned;
    for (const auto& w : words) {
        if (auto known = dw::knownForm(list_, w)) cleaned.push_back(*known);
    }
    return cleaned.empty() ? std::string(fallbackText) : dw::joinWords(cleaned);
}

std::vector<std::string> DrillTextGenerator::fetchProblemWordList(int limit, const std::string& inputSourceId) {
    const auto allowed = list_.currentWordSet();
    const std::int64_t nowMs = static_cast<std::int64_t>(seed());
    static const std::unordered_set<std::string> kNone;
    const auto& allowedWords = allowed ? *allowed : kNone;
    const std::int64_t candidateLimit = std::max<std::int64_t>(std::int64_t{limit} * 20, 300);
    std::optional<std::vector<problem_word_queries::ProblemWord>> rows;
    if (!reads_.runner && reads_.pool && reads_.manager) {
        // The manager's read shares the window's attempts with the Words tab;
        // over the manager's word set, the ranking kept from the last launch
        // serves while nothing it ranks changed.
        try {
            if (allowed && allowed == reads_.manager->currentWordSet()) {
                rows = problem_word_queries::fetchProblemWords(*reads_.manager, inputSourceId, nowMs, limit,
                                                               candidateLimit);
            } else {
                rows = problem_word_queries::readProblemWords(*reads_.manager, *reads_.pool, allowedWords, limit,
                                                              candidateLimit, inputSourceId, nowMs);
            }
        } catch (const std::exception& error) {
            logCaughtError("drill_text_generation.problem_words", error);
            rows.reset();
        }
    } else {
        rows = readValue<std::vector<problem_word_queries::ProblemWord>>(reads_, [&](Connection& db) {
            return problem_word_queries::queryProblemWords(db, allowedWords, limit, candidateLimit, inputSourceId,
                                                           nowMs);
        });
    }
    std::vector<std::string> words;
    if (!rows) return words;
    std::unordered_set<std::string> taken;
    for (const auto& row : *rows) {
        auto known = dw::knownForm(list_, row.finalWord);
        if (!known || !taken.insert(text::lowercased(*known)).second) continue;
        words.push_back(*known);
    }
    return words;
}

std::vector<std::string> DrillTextGenerator::speedLadderWords(const std::vector<std::string>& words,
                                                              const std::string& letter, int count,
                                                              const std::string& inputSourceId) {
    auto normalized = dw::ruleLetter(letter);
    const std::string l = normalized ? *normalized : "e";
    // Words met only in drills never join, from any source.
    const auto drillOnly = fetchDrillOnlyWords({l}, inputSourceId);
    auto holds = [&](const std::string& w) {
        return dw::folded(w).find(l) != std::string::npos && !drillOnly.contains(text::lowercased(w));
    };
    auto appendHolding = [&](std::vector<std::string>& pool, const std::vector<std::string>& candidates) {
        std::vector<std::string> holding;
        std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(holding), holds);
        auto fresh = dw::newDistinctWords(holding, pool);
        pool.insert(pool.end(), fresh.begin(), fresh.end());
    };
    std::vector<std::string> holding;
    std::copy_if(words.begin(), words.end(), std::back_inserter(holding), holds);
    auto pool = dedupeCaseInsensitive(holding);
    if (static_cast<int>(pool.size()) < count) {
        appendHolding(pool, typedWords(l, 4 * count, inputSourceId, TypedWordsTopUp::letter, l));
        if (static_cast<int>(pool.size()) < count) appendHolding(pool, list_.wordsRepeatingPattern(l, 4 * count));
        if (static_cast<int>(pool.size()) < count) {
            appendHolding(pool, list_.commonWordsContaining(l, list_.drillLanguage(), 4 * count, 2, 12));
        }
        if (pool.empty()) {
            static const std::map<std::string, std::vector<std::string>> kLetterFallbackWords = {
                {"a", {"and", "about", "after", "always", "again"}},
                {"b", {"about", "below", "because", "between", "bright"}},
                {"c", {"can", "come", "could", "circle", "choice"}},
                {"d", {"did", "down", "during", "decide", "dream"}},
                {"e", {"the", "there", "every", "people", "before"}},
                {"f", {"for", "from", "first", "after", "coffee"}},
                {"g", {"good", "going", "great", "again", "group"}},
                {"h", {"the", "that", "with", "which", "through"}},
                {"i", {"in", "into", "inside", "while", "point"}},
                {"j", {"just", "join", "july", "major", "object"}},
                {"k", {"know", "kind", "keep", "taken", "market"}},
                {"l", {"like", "little", "place", "along", "people"}},
                {"m", {"more", "time", "almost", "family", "moment"}},
                {"n", {"and", "only", "under", "since", "never"}},
                {"o", {"for", "from", "more", "other", "people"}},
                {"p", {"people", "place", "point", "happy", "perhaps"}},
                {"q", {"quick", "quiet", "equal", "question", "request"}},
                {"r", {"are", "from", "great", "around", "right"}},
                {"s", {"was", "this", "some", "since", "story"}},
                {"t", {"the", "that", "with", "after", "time"}},
                {"u", {"you", "your", "around", "during", "usual"}},
                {"v", {"have", "every", "never", "value", "voice"}},
                {"w", {"with", "were", "will", "where", "while"}},
                {"x", {"example", "exact", "extra", "index", "next"}},
                {"y", {"you", "your", "they", "system", "young"}},
                {"z", {"zero", "zone", "amaze", "frozen", "puzzle"}},
            };
            const auto row = kLetterFallbackWords.find(l);
            pool = row != kLetterFallbackWords.end() ? row->second : kLetterFallbackWords.at("e");
        }
    }
    if (!pool.empty() && static_cast<int>(pool.size()) < count) {
        const std::size_t base = pool.size();
        for (std::size_t i = 0; static_cast<int>(pool.size()) < count; ++i) pool.push_back(pool[i % base]);
    }
    if (static_cast<int>(pool.size()) > count) pool.resize(static_cast<std::size_t>(std::max(count, 0)));
    return pool;
}

std::string DrillTextGenerator::makeWeightedText(const std::vector<WeightedTarget>& targets, int count,
                                                 std::string_view fallbackText, const std::string& inputSourceId,
                                                 bool bigrams) {
    if (targets.empty()) return std::string(fallbackText);
    std::vector<std::string> pool;
    for (const auto& share : allocateTargetCounts(targets, count)) {
        std::string name = share.name;
        if (bigrams) {
            for (auto at = name.find("\u2192"); at != std::string::npos; at = name.find("\u2192")) name.erase(at, 3);
        }
        const auto pattern = dw::folded(name);
        auto words = typedWords(pattern, 2 * share.count, inputSourceId,
                                bigrams ? TypedWordsTopUp::containing : TypedWordsTopUp::letter);
        pool.insert(pool.end(), words.begin(), words.end());
    }
    pool = dedupeCaseInsensitive(pool);
    std::shuffle(pool.begin(), pool.end(), random_);
    if (static_cast<int>(pool.size()) > count) pool.resize(static_cast<std::size_t>(std::max(count, 0)));
    std::vector<std::string> cleaned;
    for (const auto& w : fitWordCountToLines(pool, 20)) {
        if (auto known = dw::knownForm(list_, w)) cleaned.push_back(*known);
    }
    return cleaned.empty() ? std::string(fallbackText) : dw::joinWords(cleaned);
}

std::string DrillTextGenerator::wordReplayText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) {
    std::vector<std::string> items;
    const auto language = list_.drillLanguage();
    for (const auto& item : diagnosis.targets()) {
        auto word = text::trimmed(item);
        if (word.empty() || isDrillTextStopWord(word) || isBlockedWord(word, language)) continue;
        items.push_back(std::move(word));
    }
    std::vector<ScoredWord> scored;
    if (items.size() >= 2) {
        std::vector<std::string> words;
        for (const auto& item : items) {
            if (auto known = dw::knownForm(list_, item)) words.push_back(*known);
        }
        return words.empty() ? std::string(everydayProsePassage) : dw::joinWords(words);
    }
    if (items.size() == 1) {
        std::vector<std::string> list{items.front()};
        auto taken = lowerSet(list);
        for (const auto& word : fetchProblemWordList(20, inputSourceId)) {
            if (list.size() >= 5) break;
            if (taken.insert(text::lowercased(word)).second) list.push_back(word);
        }
        for (auto& w : list) scored.push_back({std::move(w), WordTier::problem, 0.5, 3});
    } else {
        const auto problems = fetchProblemWordList(15, inputSourceId);
        if (problems.size() < 5) return std::string(everydayProsePassage);
        for (const auto& w : problems) scored.push_back({w, WordTier::problem, 0.3, 3});
    }
    const auto composed = composeDrillWordList(scored, drill_pool::wordReplay, seed());
    return composed.empty() ? std::string(everydayProsePassage) : dw::joinWords(composed);
}

std::string DrillTextGenerator::generateDrillText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) {
    // Every route checks its words; this catches what a route takes as it is
    // (a replayed target, a built-in text).
    return dw::withoutBlockedWords(list_, generateUnfiltered(diagnosis, inputSourceId), "");
}

std::string DrillTextGenerator::generateUnfiltered(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) {
    const auto& target = diagnosis.target;
    const bool weighted = target.find(':') != std::string::npos;
    auto foldedTargets = [&] {
        std::vector<std::string> patterns;
        for (const auto& item : diagnosis.targets()) patterns.push_back(dw::folded(item));
        return patterns;
    };
    switch (diagnosis.drillType) {
        case DrillType::keyFocus:
            if (weighted) {
                return makeWeightedText(parseWeightedTargets(target), 20, letterLPassage, inputSourceId, false);
            }
            return makeUserWordPoolText(foldedTargets(), inputSourceId, drill_pool::keyFocus, letterLPassage, true,
                                        CorpusSource::byFirstLetter);
        case DrillType::bigramFlow: {
            if (weighted) {
                return makeWeightedText(parseWeightedTargets(target), 20, bigramThPassage, inputSourceId, true);
            }
            std::string name = target;
            for (auto at = name.find("\u2192"); at != std::string::npos; at = name.find("\u2192")) name.erase(at, 3);
            return makeBigramFlowText(dw::folded(name), inputSourceId);
        }
        case DrillType::trigramFlow: return makeTrigramDrillText(parseTrigramLetters(target), inputSourceId);
        case DrillType::wordReplay: return wordReplayText(diagnosis, inputSourceId);
        case DrillType::slowBurn:
            return makeFrequentWordsText(inputSourceId, drill_pool::slowBurn, everydayProsePassage);
        case DrillType::rhythmBuilder:
            return makeFrequentWordsText(inputSourceId, drill_pool::rhythmBuilder, fourLetterRhythmPassage);
        case DrillType::symbolDrill: return makeKeyPracticeText(target);
        case DrillType::codeDrill: {
            const auto snippets = list_.randomCodeSnippets(4);
            return snippets.empty() ? std::string(fallbackCodeLine) : dw::joinWords(snippets);
        }
        case DrillType::fingerDrill:
            return makeUserWordPoolText(foldedTargets(), inputSourceId, drill_pool::fingerDrill, letterLPassage, true,
                                        CorpusSource::forKeySet);
        case DrillType::fingerReach: {
            if (auto pair = parseBigramLetters(target)) return makeFingerReachText(pair->first, pair->second, inputSourceId);
            const auto letter = firstFoldedLetter(target).value_or("q");
            return makeFingerReachText(dw::homeKeyFor(letter), letter, inputSourceId);
        }
        case DrillType::speedLadder: {
            const auto letter = firstFoldedLetter(target).value_or("e");
            const auto pool = makeUserWordPoolText({letter}, inputSourceId, drill_pool::speedLadder, letterLPassage,
                                                   true, CorpusSource::byFirstLetter);
            return dw::joinWords(speedLadderWords(dw::splitWords(pool), letter, 30, inputSourceId));
        }
        case DrillType::contrast: {
            std::vector<std::string> patterns;
            const auto whole = dw::folded(target);
            std::size_t start = 0;
            while (start <= whole.size()) {
                const auto end = whole.find('/', start);
                auto part = whole.substr(start, end == std::string::npos ? std::string::npos : end - start);
                if (!part.empty()) patterns.push_back(std::move(part));
                if (end == std::string::npos) break;
                start = end + 1;
            }
            if (patterns.empty()) patterns.push_back(whole);
            return makeUserWordPoolText(patterns, inputSourceId, drill_pool::contrast, letterLPassage, true,
                                        CorpusSource::containingPatterns);
        }
        case DrillType::onboarding: return std::string(everydayProsePassage);
    }
    return {};
}

}  // namespace tarnwick
