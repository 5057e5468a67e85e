#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillTargetText.hpp"
#include "drills/DrillWordComposer.hpp"
#include "models/DatabaseQueryIntent.hpp"

namespace tarnwick {

class Connection;

class DatabaseManager;
class DatabasePool;
class WordList;

// Where the reads of one text generation go: the pool of the caller's counted
// operation when there is one, else scheduled reads of the manager with the
// intent. `label` names the generation ("drill_text.<type>") in the manager's
// slow-read reports, before the read's own label. A failed read is an absent result; nothing is logged.
struct DrillTextReadContext {
    DatabasePool* pool = nullptr;
    DatabaseManager* manager = nullptr;
    DatabaseQueryIntent intent = DatabaseQueryIntent::background;
    AppLogName label = "drill_text";

    // Runs `operation(connection)`; none on any failure.
    std::function<bool(const std::function<void(Connection&)>&)> runner;  // tests: a fake database
    bool run(const std::function<void(Connection&)>& operation) const;
};

// --- word tests and shaping shared by the generators (pure over the word lists)
namespace drill_words {

// Diacritics dropped, then lower-cased.
std::string folded(std::string_view text);
// The lower-case letter of a character under the letter rule, or none.
std::optional<std::string> ruleLetter(std::string_view character);
std::set<std::string> letterSet(const std::vector<std::string>& characters);
bool containsAllLetters(std::string_view word, const std::set<std::string>& letters);
bool foldedContains(std::string_view word, std::string_view pattern);
bool foldedContainsTrigram(std::string_view word, std::string_view pattern);
std::string bigramLettersText(std::string_view target);
std::vector<std::string> cycleWords(const std::vector<std::string>& words, int count);
std::vector<std::string> interleaveRealWords(const std::vector<std::string>& base,
                                             const std::vector<std::string>& real, int count);
std::vector<std::string> newDistinctWords(const std::vector<std::string>& candidates,
                                          const std::vector<std::string>& existing);
std::vector<std::string> splitWords(std::string_view text);
std::string joinWords(const std::vector<std::string>& words);
// `text` without the words blocked in the drill language; `fallback` when
// none is left.
std::string withoutBlockedWords(WordList& list, const std::string& text, std::string_view fallback);

// `text::trimNonLetterEdges`, then the drill language's known lower-case word.
std::optional<std::string> knownForm(WordList& list, std::string_view word);
// A single-character pattern admits a short word only from the drill list.
bool passesSingleCharacterRule(WordList& list, std::string_view word, std::string_view pattern);
bool withinLengths(std::string_view word, int minLength, int maxLength);

std::vector<std::string> corpusWordsForLetters(WordList& list, const std::set<std::string>& letters,
                                               const DrillPoolConfig& config, int count,
                                               const std::vector<std::string>& excluding);
std::vector<std::string> corpusWordsForPattern(WordList& list, const std::string& pattern,
                                               const DrillPoolConfig& config, int count,
                                               const std::vector<std::string>& excluding);
std::vector<std::string> corpusWordsForTrigram(WordList& list, const std::string& pattern,
                                               const DrillPoolConfig& config, int count,
                                               const std::vector<std::string>& excluding);

// The home key of the finger that types `letter` on the built-in keyboard.
std::string homeKeyFor(const std::string& letter);

}  // namespace drill_words

// The symbol drill's text: phrases around the key, twice, each copy shuffled.
std::string makeKeyPracticeText(std::string_view key);

// The texts that need no database: `makeInstantDrillText` from the word lists
// and built-in texts, `makeFallbackDrillText` what a launch shows at once.
std::string makeInstantDrillText(const DrillDiagnosis& diagnosis, WordList& list);
std::string makeFallbackDrillText(const DrillDiagnosis& diagnosis, WordList& list);

// Builds drill texts from the user's own typing history. Every read goes
// through the read context; a failed read counts as empty and every route
// ends in a built-in text. Runs on the caller's thread (a pool task); holds
// no state between calls but its random source.
class DrillTextGenerator {
public:
    enum class CorpusSource { byFirstLetter, forKeySet, containingPatterns };

    // `nowMs` (tests: a fixed clock) seeds the composer and the shuffles.
    DrillTextGenerator(WordList& list, DrillTextReadContext reads,
                       std::function<std::uint64_t()> nowMs = {});

    // The text of a drill request; empty only when nothing could be built.
    // Never holds a word blocked in the drill language.
    std::string generateDrillText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId);

    std::unordered_set<std::string> fetchDrillOnlyWords(const std::vector<std::string>& patterns,
                                                        const std::string& inputSourceId);
    std::string makeUserWordPoolText(const std::vector<std::string>& patterns, const std::string& inputSourceId,
                                     const DrillPoolConfig& config, std::string_view fallbackText,
                                     bool cycleToWordCount, CorpusSource corpus);
    std::string makeFingerReachText(const std::string& from, const std::string& to, const std::string& inputSourceId);
    std::string makeBigramFlowText(const std::string& bigram, const std::string& inputSourceId);
    std::string makeTrigramDrillText(const std::string& trigram, const std::string& inputSourceId);
    std::string makeFrequentWordsText(const std::string& inputSourceId, const DrillPoolConfig& config,
                                      std::string_view fallbackText);
    std::vector<std::string> fetchProblemWordList(int limit, const std::string& inputSourceId);
    std::vector<std::string> fetchRealWordCandidates(const std::string& pattern, const std::string& inputSourceId,
                                                     const DrillPoolConfig& config, int limit);
    std::string weakerBigramOfTrigram(const std::string& pattern, const std::string& inputSourceId);
    std::vector<std::string> fetchErrorWeightedWords(const std::string& pattern, int limit,
                                                     const std::string& inputSourceId, int minOccurrences);

    enum class TypedWordsTopUp { trigram, letter, containing };
    std::vector<std::string> typedWords(const std::string& pattern, int count, const std::string& inputSourceId,
                                        TypedWordsTopUp topUp, const std::string& fallbackLetter = "a");
    std::vector<std::string> speedLadderWords(const std::vector<std::string>& words, const std::string& letter,
                                              int count, const std::string& inputSourceId);
    std::string makeWeightedText(const std::vector<WeightedTarget>& targets, int count, std::string_view fallbackText,
                                 const std::string& inputSourceId, bool bigrams);

private:
    std::vector<ScoredWord> tieredRead(const std::vector<std::string>& patterns, const std::string& inputSourceId,
                                       std::int64_t minLength, std::int64_t maxLength, std::int64_t minOccurrences,
                                       bool allLetters, const std::set<std::string>& letters = {});
    std::vector<std::string> corpusWords(CorpusSource source, const std::vector<std::string>& patterns, int count);
    std::string wordReplayText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId);
    std::string generateUnfiltered(const DrillDiagnosis& diagnosis, const std::string& inputSourceId);
    std::uint64_t seed() const;

    WordList& list_;
    DrillTextReadContext reads_;
    std::function<std::uint64_t()> nowMs_;
    std::mt19937_64 random_;
};

}  // namespace tarnwick
