#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarnwick {

class Preferences;

// The source of drill words: per-language drill and common word lists read
// from the resource folder (filtered, de-duplicated, cached for the process),
// the system's English word list, code lines, the current drill language with its
// auto-switch between English and Russian, and two precomputed corpus maps
// per language. Every operation may be called from any thread and never fails
// towards the caller: a missing resource falls back, then yields an empty list.
//
// Lengths count characters (grapheme clusters); lower-casing is the Unicode
// default mapping; folding removes "→", drops diacritics, trims, lower-cases.
class WordList {
public:
    using Words = std::shared_ptr<const std::vector<std::string>>;
    using WordSet = std::shared_ptr<const std::unordered_set<std::string>>;

    // A word list's words in sorted order, for lookups alone: an index into
    // the list it holds, a fifth of the memory of a hash set of its words.
    class SortedWords {
    public:
        explicit SortedWords(Words words);
        bool contains(std::string_view word) const;
        std::size_t size() const { return order_.size(); }

    private:
        Words words_;
        std::vector<std::uint32_t> order_;  // positions in `words_`, by word
    };
    using SortedWordSet = std::shared_ptr<const SortedWords>;
    using BigramCoverage = std::unordered_map<std::string, std::int64_t>;

    // Words of a corpus (drill list, then common list) under each folded
    // substring of 1 to 3 characters, in corpus order, each word once per list.
    // Kept for the process, so kept small: the words in one text, and each
    // pattern's word numbers as the gaps between them in 7-bit groups (most
    // patterns are in many words, so most gaps take one byte).
    class PatternWords {
    public:
        // The ascending corpus numbers of one pattern's words, decoded as read.
        class Indexes {
        public:
            class iterator {
            public:
                using iterator_category = std::input_iterator_tag;
                using value_type = std::uint32_t;
                using difference_type = std::ptrdiff_t;
                using pointer = const std::uint32_t*;
                using reference = std::uint32_t;

                iterator() = default;
                iterator(const std::uint8_t* at, std::uint32_t left) : at_(at), left_(left) { decode(true); }
                std::uint32_t operator*() const { return value_; }
                iterator& operator++() {
                    --left_;
                    decode(false);
                    return *this;
                }
                void operator++(int) { ++*this; }
                bool operator==(const iterator& other) const { return left_ == other.left_; }

            private:
                void decode(bool first);
                const std::uint8_t* at_ = nullptr;
                std::uint32_t left_ = 0;
                std::uint32_t value_ = 0;
            };

            Indexes(const std::uint8_t* data, std::uint32_t count) : data_(data), count_(count) {}
            iterator begin() const { return {data_, count_}; }
            iterator end() const { return {}; }
            std::size_t size() const { return count_; }

        private:
            const std::uint8_t* data_;
            std::uint32_t count_;
        };

        // Takes the words in corpus order, each with its folded characters, and
        // encodes as it goes: the build never holds the plain lists.
        class Builder {
        public:
            // The word goes under each run of one to three of `characters`.
            void add(std::string word, const std::vector<std::string>& characters);
            PatternWords build() &&;

        private:
            struct List {
                std::vector<std::uint8_t> gaps;
                std::uint32_t count = 0;
                std::uint32_t next = 0;  // the least the following number can be
            };
            std::uint32_t listOf(std::string_view pattern);

            std::string text_;
            std::vector<std::uint32_t> starts_;
            std::vector<List> lists_;
            std::vector<std::string> patterns_;  // by list
            // A pattern's list: most patterns fit in seven bytes and are
            // looked up as one number (its length in the top byte, so never
            // 0), in a table open-addressed by that number: a corpus asks it
            // some two million times.
            struct PackedSlot {
                std::uint64_t key = 0;  // 0: free
                std::uint32_t list = 0;
            };
            std::uint32_t* packedList(std::uint64_t key, std::uint32_t next);
            std::vector<PackedSlot> packedLists_;
            std::size_t packedCount_ = 0;
            std::unordered_map<std::string, std::uint32_t> longLists_;
            // Scratch of `add`: the word's folded text, its characters' ends,
            // and the lists of its patterns.
            std::string folded_;
            std::vector<std::uint32_t> ends_;
            std::vector<std::uint32_t> wordLists_;
        };

        std::size_t size() const { return starts_.size() - 1; }
        std::string_view word(std::uint32_t index) const {
            return std::string_view(text_).substr(starts_[index], starts_[index + 1] - starts_[index]);
        }
        // The corpus words under `pattern`, or none when there is no entry.
        std::optional<Indexes> find(const std::string& pattern) const;

    private:
        PatternWords() = default;
        struct Range {
            std::uint32_t offset = 0;
            std::uint32_t count = 0;
        };
        std::string text_;
        std::vector<std::uint32_t> starts_;  // one more than the words: the end of the last
        std::vector<std::uint8_t> gaps_;
        std::unordered_map<std::string, Range> ranges_;
    };

    // Where the system's dictionaries are: the word lists named by language
    // (american-english, ngerman, ...; never their `words` link, which the
    // distribution points at whichever installed list it likes) and the
    // Hunspell dictionaries.
    struct DictionaryFolders {
        std::filesystem::path wordLists;
        std::vector<std::filesystem::path> hunspell;

        // /usr/share/dict, or the folder TARNWICK_DICTIONARY_DIR names; the
        // Hunspell folders of the distribution.
        static DictionaryFolders standard();
    };

    static constexpr std::size_t kDrillListLimit = 10'000;
    static constexpr std::size_t kCommonListLimit = 75'000;

    // `resources` holds wordlist-<l>.txt, common-<l>-top75k.txt and
    // code-<l>.txt; the drill language settings are read from `preferences`,
    // which must outlive this object.
    WordList(std::filesystem::path resources, Preferences& preferences,
             DictionaryFolders dictionaries = DictionaryFolders::standard());
    WordList(const WordList&) = delete;
    WordList& operator=(const WordList&) = delete;

    // The process's word lists: the resource folder of `resourceDirectory()`
    // and the standard preferences.
    static WordList& shared();

    // Reads every list and map the first drill of `language` (or of the drill
    // language) needs, and English's too. A stop request ends it between two
    // lists or inside a corpus map, which is then not kept.
    void prewarm(const std::optional<std::string>& language = std::nullopt, std::stop_token stop = {});

    Words currentWords();
    WordSet currentWordSet();
    Words bundledWords(const std::string& language);
    WordSet bundledWordSet(const std::string& language);
    Words commonWords(const std::string& language);
    SortedWordSet commonWordSet(const std::string& language);

    bool isBundledWord(std::string_view word, const std::optional<std::string>& language = std::nullopt);
    // The trimmed, lower-cased word when it is acceptable and a drill or common
    // word of the language.
    std::optional<std::string> knownWord(std::string_view word,
                                         const std::optional<std::string>& language = std::nullopt);

    // Exact membership in the system word set (callers lower-case first).
    bool isDictionaryWord(const std::string& word);
    // The system word set: the first readable of /usr/share/dict's
    // american-english and british-english and the English Hunspell
    // dictionaries' words, read on first use (the entries whose first
    // character is lower case; which one was read is logged). Never replaced
    // once read, so callers may test against it without holding anything.
    WordSet dictionarySet();

    Words codeSnippets();
    void observeTypedWord(std::string_view word);
    void setDrillLanguage(const std::string& language);
    std::string drillLanguage() const;
    // The code drills' language setting, "javascript" when unset.
    std::string codeLanguageSetting() const { return codeLanguage(); }

    // Built on first use and kept; null only when `stop` ended the build. A
    // caller asking while another builds the same map waits for that build.
    std::shared_ptr<const PatternWords> drillCorpusPatternWords(const std::string& language,
                                                                const std::stop_token& stop = {});
    std::shared_ptr<const BigramCoverage> drillCorpusBigramCoverage(const std::string& language,
                                                                    std::int64_t minLength,
                                                                    std::int64_t maxLength,
                                                                    const std::stop_token& stop = {});

    // The real-word set for the schema migration that marks real words: the
    // current drill-word set, or none when no drill list could be read.
    std::optional<std::unordered_set<std::string>> currentWordSetForMigration();

    // Drill word selection.
    bool hasCorpusCoverage(std::string_view pattern, std::int64_t minimumWords,
                           const std::optional<std::string>& language, std::int64_t minLength,
                           std::int64_t maxLength);
    std::vector<std::string> corpusWords(std::string_view pattern, std::int64_t count,
                                         const std::optional<std::string>& language, std::int64_t minLength,
                                         std::int64_t maxLength);
    std::vector<std::string> wordsForKeys(const std::set<std::string>& keys, std::int64_t count,
                                          const std::optional<std::string>& language, std::int64_t minLength,
                                          std::int64_t maxLength);
    std::vector<std::string> commonWordsContaining(std::string_view pattern, const std::string& language,
                                                   std::int64_t limit, std::int64_t minLength,
                                                   std::int64_t maxLength);
    std::vector<std::string> wordsContainingTrigram(std::string_view pattern, std::int64_t limit);
    std::vector<std::string> wordsContaining(std::string_view pattern, std::int64_t limit);
    std::vector<std::string> wordsRepeatingPattern(std::string_view pattern, std::int64_t count);
    std::vector<std::string> drillWordsCoveringKeys(const std::set<std::string>& keys, std::int64_t count);
    std::vector<std::string> topUpDrillWords(const std::vector<std::string>& existing,
                                             const std::vector<std::string>& patterns, bool shortWordsOnly,
                                             std::int64_t count);
    std::vector<std::string> randomCodeSnippets(std::int64_t count);

    // The drill-word filter: whether `word` (trimmed and lower-cased by the
    // caller) may be shown as a drill word of `language` ("en", "ru", ...).
    static bool isAcceptableWord(std::string_view word, std::string_view language);
    static bool looksLikeJunk(std::string_view word);
    static bool containsNonAlphabetic(std::string_view text);
    static bool containsNonCyrillic(std::string_view text);
    static bool containsNonLatin(std::string_view text);
    static bool containsNonASCII(std::string_view text);

    // "→" removed, diacritics dropped, trimmed, lower-cased.
    static std::string fold(std::string_view text);

    // Whether `language` may name a resource file: [a-z0-9_+-], 1 to 32 bytes.
    static bool isValidResourceLanguage(std::string_view language);

private:
    // A corpus map per key, built once: a caller that asks while another
    // builds it waits for that build rather than making a second copy (each
    // is megabytes, and the drill texts and the warm-up ask at once at start-up).
    template <typename Map>
    struct CorpusMaps {
        std::unordered_map<std::string, std::shared_ptr<const Map>> built;
        std::unordered_map<std::string, std::shared_future<std::shared_ptr<const Map>>> building;
    };

    struct CacheState {
        Words words;
        WordSet wordSet;
        WordSet dictionarySet;
        std::unordered_map<std::string, Words> bundledWordsByLanguage;
        std::unordered_map<std::string, WordSet> bundledWordSetsByLanguage;
        std::unordered_map<std::string, Words> commonWordsByLanguage;
        std::unordered_map<std::string, SortedWordSet> commonWordSetsByLanguage;
        // The language whose rules filtered each cached list: its own, or the
        // fallback's when it ships no file.
        std::unordered_map<std::string, std::string> bundledFilterLanguages;
        std::unordered_map<std::string, std::string> commonFilterLanguages;
        CorpusMaps<BigramCoverage> drillCorpusBigramCoverage;  // by language and lengths
        CorpusMaps<BigramCoverage> drillListBigramCoverage;    // the drill list's alone, likewise
        CorpusMaps<PatternWords> drillCorpusPatternWords;      // by language
        std::optional<std::string> loadedLanguage;
        Words codeSnippets;
        std::optional<std::string> loadedCodeLanguage;
        std::int64_t consecutiveLatinWords = 0;
        std::int64_t consecutiveCyrillicWords = 0;
    };

    struct Lines {
        std::vector<std::string> lines;
        std::string language;
    };

    std::optional<std::filesystem::path> resourceFile(const std::string& prefix, const std::string& language,
                                                      const std::string& suffix) const;
    std::optional<Lines> loadBundledLines(const std::string& prefix, const std::string& language,
                                          const std::string& fallback, const std::string& suffix) const;
    static std::vector<std::string> normalizedWords(const std::vector<std::string>& lines,
                                                    const std::string& language, std::size_t limit);
    struct FilteredWords {
        Words words;
        std::string filterLanguage;
    };
    FilteredWords readDrillList(const std::string& language) const;
    // Caches a drill list read for `language`; under the lock.
    Words storeDrillListLocked(const std::string& language, FilteredWords list);
    WordSet loadDictionarySetLocked();
    std::string codeLanguage() const;
    // The corpus of a language: drill list, then common list, each marked
    // when the rules of that language filtered it already. The common list
    // is left empty (and unread) for `drillListOnly`.
    struct CorpusList {
        Words words;
        bool filtered = false;
    };
    std::array<CorpusList, 2> corpus(const std::string& language, bool drillListOnly = false);
    // The map of `key` from `maps`, built by `build` unless built or being
    // built; null (and not kept) when `build` returns null, stopped.
    template <typename Map>
    std::shared_ptr<const Map> builtOnce(CorpusMaps<Map>& maps, const std::string& key,
                                         const std::function<std::shared_ptr<const Map>()>& build);
    // Visits the corpus words drills may show, each once and in corpus order:
    // trimmed, lower-cased, of a character count `keepLength` takes, with
    // their folded characters (never none); the drill list's alone for
    // `drillListOnly`. False when `stop` ended the walk.
    bool visitCorpusWords(const std::string& language, const std::stop_token& stop,
                          const std::function<bool(std::size_t characters)>& keepLength,
                          const std::function<void(std::string word, const std::vector<std::string>& folded)>& visit,
                          bool drillListOnly = false);
    std::shared_ptr<const PatternWords> buildDrillCorpusPatternWords(const std::string& language,
                                                                     const std::stop_token& stop);
    // Over the whole corpus, or over its drill list alone (ready long before
    // the common list is read).
    std::shared_ptr<const BigramCoverage> buildDrillCorpusBigramCoverage(const std::string& language,
                                                                         std::int64_t minLength,
                                                                         std::int64_t maxLength,
                                                                         const std::stop_token& stop,
                                                                         bool drillListOnly);
    std::shared_ptr<const BigramCoverage> drillListBigramCoverage(const std::string& language, std::int64_t minLength,
                                                                  std::int64_t maxLength);
    std::vector<std::string> corpusWordsIn(const std::string& folded, std::int64_t count,
                                           const std::string& language, std::int64_t minLength,
                                           std::int64_t maxLength, bool& fromPatternMap);
    std::vector<std::string> wordsForKeyLettersIn(const std::vector<std::string>& keyLetters,
                                                  std::int64_t count, const std::string& language,
                                                  std::int64_t minLength, std::int64_t maxLength);

    const std::filesystem::path resources_;
    Preferences& preferences_;
    const DictionaryFolders dictionaries_;

    // The word-list lock: held for short reads and stores of `state_`, and for
    // the whole reading of a common list or of the system word list.
    std::mutex mutex_;
    CacheState state_;
};

}  // namespace tarnwick
