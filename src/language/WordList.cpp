#include "language/WordList.hpp"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <iterator>
#include <numeric>
#include <system_error>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "language/HunspellWords.hpp"
#include "shared/Preferences.hpp"
#include "shared/RegularFile.hpp"
#include "shared/ResourceDirectory.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {
namespace {

// A coverage map's key: its language and word lengths.
std::string coverageKey(const std::string& language, std::int64_t minLength, std::int64_t maxLength) {
    return language + "|" + std::to_string(minLength) + "|" + std::to_string(maxLength);
}

constexpr const char* kDrillLanguageKey = "drillLanguage";
constexpr const char* kCodeLanguageKey = "drillCodeLanguage";

// The largest system word lists are a few megabytes.
constexpr std::uintmax_t kMaxWordListBytes = 32 * 1024 * 1024;

// The list's text; none when it is missing, not a regular file or too large.
std::optional<std::string> readText(const std::filesystem::path& path) {
    try {
        return readRegularFile(path, kMaxWordListBytes);
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::no_such_file_or_directory) logCaughtError("word_list.read", error);
        return std::nullopt;
    }
}

template <typename T>
std::shared_ptr<const T> share(T value) {
    return std::make_shared<const T>(std::move(value));
}

WordList::WordSet setOf(const WordList::Words& words) {
    return share(std::unordered_set<std::string>(words->begin(), words->end()));
}

// The word of a "word<TAB>rank" line; the whole line otherwise.
std::string_view wordBeforeTab(std::string_view line) {
    const auto tab = line.find('\t');
    return tab == std::string_view::npos ? line : line.substr(0, tab);
}

// The system's English word lists, the first readable one taken: the word
// lists by name, then the Hunspell dictionaries' words.
struct SystemWordListSource {
    const char* file;
    bool hunspell;
    AppLogName logName;
};
constexpr SystemWordListSource kEnglishSystemWordLists[] = {
    {"american-english", false, "american_english"},
    {"british-english", false, "british_english"},
    {"en_US.dic", true, "hunspell_en_us"},
    {"en_GB.dic", true, "hunspell_en_gb"},
};

// The lines of the first readable list of `kEnglishSystemWordLists`, and which it was.
std::optional<std::pair<std::vector<std::string>, AppLogName>> readEnglishSystemWordList(
    const WordList::DictionaryFolders& folders) {
    for (const auto& source : kEnglishSystemWordLists) {
        if (!source.hunspell) {
            if (auto content = readText(folders.wordLists / source.file)) {
                return std::pair{text::splitLines(*content), source.logName};
            }
            continue;
        }
        for (const auto& folder : folders.hunspell) {
            if (auto words = hunspellDictionaryWords(folder / source.file)) {
                return std::pair{std::move(*words), source.logName};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

WordList::DictionaryFolders WordList::DictionaryFolders::standard() {
    DictionaryFolders folders{"/usr/share/dict", {"/usr/share/hunspell", "/usr/share/myspell/dicts", "/usr/share/myspell"}};
    if (const char* moved = std::getenv("TARNWICK_DICTIONARY_DIR"); moved != nullptr && *moved != '\0') {
        folders.wordLists = moved;
    }
    return folders;
}

std::uint32_t* WordList::PatternWords::Builder::packedList(std::uint64_t key, std::uint32_t next) {
    // Kept under half full; grown by doubling, every slot placed anew.
    if (2 * (packedCount_ + 1) > packedLists_.size()) {
        std::vector<PackedSlot> old(std::max<std::size_t>(1024, 2 * packedLists_.size()));
        old.swap(packedLists_);
        packedCount_ = 0;
        for (const auto& slot : old) {
            if (slot.key != 0) *packedList(slot.key, slot.list) = slot.list;
        }
    }
    const std::size_t mask = packedLists_.size() - 1;
    for (std::size_t at = (key * 0x9E3779B97F4A7C15ULL) >> 32 & mask;; at = (at + 1) & mask) {
        auto& slot = packedLists_[at];
        if (slot.key == key) return &slot.list;
        if (slot.key == 0) {
            slot = {key, next};
            ++packedCount_;
            return &slot.list;
        }
    }
}

std::uint32_t WordList::PatternWords::Builder::listOf(std::string_view pattern) {
    const auto next = static_cast<std::uint32_t>(lists_.size());
    std::uint32_t* list = nullptr;
    if (pattern.size() <= 7) {
        std::uint64_t key = static_cast<std::uint64_t>(pattern.size()) << 56;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            key |= static_cast<std::uint64_t>(static_cast<unsigned char>(pattern[i])) << (8 * i);
        }
        list = packedList(key, next);
    } else {
        list = &longLists_.try_emplace(std::string(pattern), next).first->second;
    }
    if (*list == next) {  // a new pattern
        lists_.emplace_back();
        patterns_.emplace_back(pattern);
    }
    return *list;
}

void WordList::PatternWords::Builder::add(std::string word, const std::vector<std::string>& characters) {
    const auto number = static_cast<std::uint32_t>(starts_.size());
    starts_.push_back(static_cast<std::uint32_t>(text_.size()));
    text_ += word;
    folded_.clear();
    ends_.clear();
    for (const auto& character : characters) {
        folded_ += character;
        ends_.push_back(static_cast<std::uint32_t>(folded_.size()));
    }
    wordLists_.clear();
    const std::string_view folded(folded_);
    for (std::size_t start = 0; start < ends_.size(); ++start) {
        const std::uint32_t from = start == 0 ? 0 : ends_[start - 1];
        for (std::size_t last = start; last < start + 3 && last < ends_.size(); ++last) {
            wordLists_.push_back(listOf(folded.substr(from, ends_[last] - from)));
        }
    }
    // Each word once per list, however often its pattern recurs in it.
    std::sort(wordLists_.begin(), wordLists_.end());
    wordLists_.erase(std::unique(wordLists_.begin(), wordLists_.end()), wordLists_.end());
    for (const auto index : wordLists_) {
        List& list = lists_[index];
        std::uint32_t gap = number - list.next;
        while (gap >= 0x80) {
            list.gaps.push_back(static_cast<std::uint8_t>(gap | 0x80));
            gap >>= 7;
        }
        list.gaps.push_back(static_cast<std::uint8_t>(gap));
        ++list.count;
        list.next = number + 1;
    }
}

WordList::PatternWords WordList::PatternWords::Builder::build() && {
    PatternWords map;
    starts_.push_back(static_cast<std::uint32_t>(text_.size()));
    starts_.shrink_to_fit();
    text_.shrink_to_fit();
    map.starts_ = std::move(starts_);
    map.text_ = std::move(text_);
    std::size_t bytes = 0;
    for (const auto& list : lists_) bytes += list.gaps.size();
    map.gaps_.reserve(bytes);
    map.ranges_.reserve(lists_.size());
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        auto& list = lists_[i];
        map.ranges_.emplace(std::move(patterns_[i]), Range{static_cast<std::uint32_t>(map.gaps_.size()), list.count});
        map.gaps_.insert(map.gaps_.end(), list.gaps.begin(), list.gaps.end());
        list.gaps = {};
    }
    lists_.clear();
    patterns_.clear();
    packedLists_ = {};
    packedCount_ = 0;
    longLists_.clear();
    return map;
}

void WordList::PatternWords::Indexes::iterator::decode(bool first) {
    if (left_ == 0) return;
    std::uint32_t gap = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = *at_++;
        gap |= static_cast<std::uint32_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) break;
    }
    value_ = first ? gap : value_ + 1 + gap;
}

std::optional<WordList::PatternWords::Indexes> WordList::PatternWords::find(const std::string& pattern) const {
    const auto it = ranges_.find(pattern);
    if (it == ranges_.end()) return std::nullopt;
    return Indexes(gaps_.data() + it->second.offset, it->second.count);
}

WordList::WordList(std::filesystem::path resources, Preferences& preferences, DictionaryFolders dictionaries)
    : resources_(std::move(resources)), preferences_(preferences), dictionaries_(std::move(dictionaries)) {}

WordList& WordList::shared() {
    static WordList list(resourceDirectory(), Preferences::standard());
    return list;
}

std::string WordList::drillLanguage() const { return preferences_.string(kDrillLanguageKey).value_or("en"); }

std::string WordList::codeLanguage() const { return preferences_.string(kCodeLanguageKey).value_or("javascript"); }

bool WordList::isValidResourceLanguage(std::string_view language) {
    if (language.empty() || language.size() > 32) return false;
    for (char c : language) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<std::filesystem::path> WordList::resourceFile(const std::string& prefix, const std::string& language,
                                                            const std::string& suffix) const {
    // The language comes from the settings: only a plain code may name a file,
    // and the file must lie inside the resource folder (no symbolic link out).
    if (!isValidResourceLanguage(language)) return std::nullopt;
    std::error_code error;
    const auto folder = std::filesystem::canonical(resources_, error);
    if (error) return std::nullopt;
    const auto file = std::filesystem::canonical(folder / (prefix + "-" + language + suffix + ".txt"), error);
    if (error || file.parent_path() != folder) return std::nullopt;
    return file;
}

std::optional<WordList::Lines> WordList::loadBundledLines(const std::string& prefix, const std::string& language,
                                                          const std::string& fallback,
                                                          const std::string& suffix) const {
    for (const std::string* candidate : {&language, &fallback}) {
        if (candidate == &fallback && fallback == language) break;
        if (const auto file = resourceFile(prefix, *candidate, suffix)) {
            if (auto text = readText(*file)) return Lines{text::splitLines(*text), *candidate};
        }
    }
    return std::nullopt;
}

std::vector<std::string> WordList::normalizedWords(const std::vector<std::string>& lines,
                                                   const std::string& language, std::size_t limit) {
    // `taken` views the words kept: reserved up front, they never move.
    const std::size_t most = std::min(lines.size(), limit);
    std::vector<std::string> words;
    words.reserve(most);
    std::unordered_set<std::string_view> taken;
    taken.reserve(most);
    for (const auto& line : lines) {
        if (words.size() >= limit) break;
        std::string word = text::lowercased(text::trimmed(wordBeforeTab(line)));
        if (word.empty() || taken.contains(word)) continue;
        if (!isAcceptableWord(word, language)) continue;
        words.push_back(std::move(word));
        taken.insert(words.back());
    }
    words.shrink_to_fit();  // kept for the process: a 75,000-word list would carry room for 56,000 more
    return words;
}

WordList::FilteredWords WordList::readDrillList(const std::string& language) const {
    const auto lines = loadBundledLines("wordlist", language, "en", "");
    if (!lines) return {share(std::vector<std::string>{}), language};
    return {share(normalizedWords(lines->lines, lines->language, kDrillListLimit)), lines->language};
}

WordList::Words WordList::storeDrillListLocked(const std::string& language, FilteredWords list) {
    state_.bundledFilterLanguages[language] = std::move(list.filterLanguage);
    state_.bundledWordsByLanguage[language] = list.words;
    return list.words;
}

WordList::Words WordList::bundledWords(const std::string& language) {
    {
        std::lock_guard lock(mutex_);
        if (const auto it = state_.bundledWordsByLanguage.find(language); it != state_.bundledWordsByLanguage.end()) {
            return it->second;
        }
    }
    auto list = readDrillList(language);
    std::lock_guard lock(mutex_);
    return storeDrillListLocked(language, std::move(list));
}

WordList::WordSet WordList::bundledWordSet(const std::string& language) {
    {
        std::lock_guard lock(mutex_);
        if (const auto it = state_.bundledWordSetsByLanguage.find(language);
            it != state_.bundledWordSetsByLanguage.end()) {
            return it->second;
        }
    }
    WordSet set = setOf(bundledWords(language));
    std::lock_guard lock(mutex_);
    state_.bundledWordSetsByLanguage[language] = set;
    return set;
}

WordList::Words WordList::commonWords(const std::string& language) {
    bool loadFailed = false;
    Words words;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = state_.commonWordsByLanguage.find(language); it != state_.commonWordsByLanguage.end()) {
            return it->second;
        }
        if (const auto lines = loadBundledLines("common", language, "en", "-top75k")) {
            words = share(normalizedWords(lines->lines, lines->language, kCommonListLimit));
            state_.commonFilterLanguages[language] = lines->language;
        } else {
            // No common list at all: the requested language's own drill list
            // (or English's), never the list of whatever language drills are in.
            loadFailed = true;
            if (const auto it = state_.bundledWordsByLanguage.find(language);
                it != state_.bundledWordsByLanguage.end()) {
                words = it->second;
            } else {
                words = storeDrillListLocked(language, readDrillList(language));
            }
            state_.commonFilterLanguages[language] = state_.bundledFilterLanguages[language];
        }
        state_.commonWordsByLanguage[language] = words;
    }
    if (loadFailed) AppLog::warning(AppLog::EventID::wordListWordListCommonLoadFailed);
    return words;
}

WordList::SortedWords::SortedWords(Words words) : words_(std::move(words)) {
    order_.resize(words_->size());
    std::iota(order_.begin(), order_.end(), std::uint32_t{0});
    std::sort(order_.begin(), order_.end(),
              [&list = *words_](std::uint32_t a, std::uint32_t b) { return list[a] < list[b]; });
}

bool WordList::SortedWords::contains(std::string_view word) const {
    const auto& list = *words_;
    const auto it = std::lower_bound(order_.begin(), order_.end(), word,
                                     [&list](std::uint32_t i, std::string_view w) { return list[i] < w; });
    return it != order_.end() && list[*it] == word;
}

WordList::SortedWordSet WordList::commonWordSet(const std::string& language) {
    {
        std::lock_guard lock(mutex_);
        if (const auto it = state_.commonWordSetsByLanguage.find(language);
            it != state_.commonWordSetsByLanguage.end()) {
            return it->second;
        }
    }
    auto set = std::make_shared<const SortedWords>(commonWords(language));
    std::lock_guard lock(mutex_);
    state_.commonWordSetsByLanguage[language] = set;
    return set;
}

WordList::Words WordList::currentWords() {
    const std::string language = drillLanguage();
    {
        std::lock_guard lock(mutex_);
        if (state_.loadedLanguage == language && state_.words) return state_.words;
    }
    Words words = bundledWords(language);
    WordSet set = bundledWordSet(language);
    std::lock_guard lock(mutex_);
    state_.words = words;
    state_.wordSet = set;
    state_.loadedLanguage = language;
    return words;
}

WordList::WordSet WordList::currentWordSet() {
    const std::string language = drillLanguage();
    {
        std::lock_guard lock(mutex_);
        if (state_.loadedLanguage == language && state_.wordSet) return state_.wordSet;
    }
    currentWords();
    std::lock_guard lock(mutex_);
    return state_.wordSet;
}

std::optional<std::unordered_set<std::string>> WordList::currentWordSetForMigration() {
    const WordSet set = currentWordSet();
    if (!set || set->empty()) return std::nullopt;
    return *set;
}

bool WordList::isBundledWord(std::string_view word, const std::optional<std::string>& language) {
    const std::string key = text::lowercased(text::trimmed(word));
    if (key.empty()) return false;
    return bundledWordSet(language.value_or(drillLanguage()))->contains(key);
}

std::optional<std::string> WordList::knownWord(std::string_view word, const std::optional<std::string>& language) {
    std::string key = text::lowercased(text::trimmed(word));
    const std::string lang = language.value_or(drillLanguage());
    if (key.empty() || !isAcceptableWord(key, lang)) return std::nullopt;
    if (bundledWordSet(lang)->contains(key) || commonWordSet(lang)->contains(key)) return key;
    return std::nullopt;
}

WordList::WordSet WordList::loadDictionarySetLocked() {
    if (state_.dictionarySet) return state_.dictionarySet;
    auto read = readEnglishSystemWordList(dictionaries_);
    if (!read) return nullptr;
    AppLog::info(AppLog::EventID::wordListWordListSystemDictionaryReadSource,
                 {AppLog::Field::name(AppLog::FieldKey::source, read->second)});
    std::unordered_set<std::string> kept;
    for (auto& line : read->first) {
        if (line.empty()) continue;
        const bool asciiLower = static_cast<unsigned char>(line[0]) < 0x80 && line[0] >= 'a' && line[0] <= 'z';
        const bool asciiOther = static_cast<unsigned char>(line[0]) < 0x80 && !asciiLower;
        if (asciiOther) continue;
        if (!asciiLower && !text::isLowercaseCharacter(text::characters(line).front())) continue;
        kept.insert(std::move(line));
    }
    state_.dictionarySet = share(std::move(kept));
    return state_.dictionarySet;
}

WordList::WordSet WordList::dictionarySet() {
    const std::string language = drillLanguage();
    WordSet set;
    {
        std::lock_guard lock(mutex_);
        set = loadDictionarySetLocked();
        if (set) return set;
        // Unreadable: the current drill words stand in, for the whole process.
        if (state_.loadedLanguage != language || !state_.wordSet) {
            if (const auto it = state_.bundledWordsByLanguage.find(language);
                it != state_.bundledWordsByLanguage.end()) {
                state_.words = it->second;
            } else {
                state_.words = storeDrillListLocked(language, readDrillList(language));
            }
            state_.wordSet = setOf(state_.words);
            state_.loadedLanguage = language;
        }
        state_.dictionarySet = state_.wordSet;
        set = state_.dictionarySet;
    }
    AppLog::warning(AppLog::EventID::wordListWordListSystemDictionaryLoadFailed);
    return set;
}

bool WordList::isDictionaryWord(const std::string& word) { return dictionarySet()->contains(word); }

WordList::Words WordList::codeSnippets() {
    const std::string language = codeLanguage();
    {
        std::lock_guard lock(mutex_);
        if (state_.loadedCodeLanguage == language && state_.codeSnippets) return state_.codeSnippets;
    }
    std::vector<std::string> snippets;
    if (const auto lines = loadBundledLines("code", language, "javascript", "")) {
        for (const auto& line : lines->lines) {
            if (!line.empty()) snippets.push_back(line);
        }
    }
    Words result = share(std::move(snippets));
    std::lock_guard lock(mutex_);
    state_.codeSnippets = result;
    state_.loadedCodeLanguage = language;
    return result;
}

void WordList::observeTypedWord(std::string_view typed) {
    const std::string word = text::lowercased(text::trimmed(typed));
    const auto chars = text::characters(word);
    if (chars.size() < 2) return;
    const std::string language = drillLanguage();
    if (containsCyrillic(word)) {
        {
            std::lock_guard lock(mutex_);
            state_.consecutiveLatinWords = 0;
            state_.consecutiveCyrillicWords += 1;
        }
        if (language != "ru") setDrillLanguage("ru");
        return;
    }
    if (language != "ru") return;
    for (const auto& c : chars) {
        if (!text::isAscii(c) || !text::isLetter(c)) return;
    }
    bool switchToEnglish = false;
    {
        std::lock_guard lock(mutex_);
        state_.consecutiveLatinWords += 1;
        state_.consecutiveCyrillicWords = 0;
        switchToEnglish = state_.consecutiveLatinWords > 2;
    }
    if (switchToEnglish) setDrillLanguage("en");
}

void WordList::setDrillLanguage(const std::string& language) {
    preferences_.set(kDrillLanguageKey, language);
    std::lock_guard lock(mutex_);
    state_.words.reset();
    state_.wordSet.reset();
    state_.loadedLanguage.reset();
    state_.consecutiveLatinWords = 0;
    state_.consecutiveCyrillicWords = 0;
}

std::string WordList::fold(std::string_view input) {
    std::string withoutArrows;
    withoutArrows.reserve(input.size());
    static constexpr std::string_view kArrow = "\xE2\x86\x92";
    for (std::size_t i = 0; i < input.size();) {
        if (input.substr(i, kArrow.size()) == kArrow) {
            i += kArrow.size();
        } else {
            withoutArrows.push_back(input[i++]);
        }
    }
    return text::lowercased(text::trimmed(text::foldDiacritics(withoutArrows)));
}

std::array<WordList::CorpusList, 2> WordList::corpus(const std::string& language, bool drillListOnly) {
    std::array<CorpusList, 2> lists{CorpusList{bundledWords(language)},
                                    CorpusList{drillListOnly ? Words{} : commonWords(language)}};
    std::lock_guard lock(mutex_);
    const auto filteredFor = [&](const auto& languages) {
        const auto it = languages.find(language);
        return it != languages.end() && it->second == language;
    };
    lists[0].filtered = filteredFor(state_.bundledFilterLanguages);
    lists[1].filtered = filteredFor(state_.commonFilterLanguages);
    return lists;
}

template <typename Map>
std::shared_ptr<const Map> WordList::builtOnce(CorpusMaps<Map>& maps, const std::string& key,
                                               const std::function<std::shared_ptr<const Map>()>& build) {
    for (;;) {
        std::shared_future<std::shared_ptr<const Map>> running;
        std::promise<std::shared_ptr<const Map>> promise;
        {
            std::lock_guard lock(mutex_);
            if (const auto it = maps.built.find(key); it != maps.built.end()) return it->second;
            if (const auto it = maps.building.find(key); it != maps.building.end()) {
                running = it->second;
            } else {
                maps.building.emplace(key, promise.get_future().share());
            }
        }
        if (running.valid()) {
            // Null when the builder was stopped: build it here instead.
            if (auto map = running.get()) return map;
            continue;
        }
        std::shared_ptr<const Map> map;
        try {
            map = build();
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                maps.building.erase(key);
            }
            promise.set_exception(std::current_exception());
            throw;
        }
        {
            std::lock_guard lock(mutex_);
            if (map) maps.built[key] = map;
            maps.building.erase(key);
        }
        promise.set_value(map);
        return map;
    }
}

std::shared_ptr<const WordList::PatternWords> WordList::drillCorpusPatternWords(const std::string& language,
                                                                                const std::stop_token& stop) {
    return builtOnce<PatternWords>(state_.drillCorpusPatternWords, language,
                                   [&] { return buildDrillCorpusPatternWords(language, stop); });
}

bool WordList::visitCorpusWords(
    const std::string& language, const std::stop_token& stop, const std::function<bool(std::size_t)>& keepLength,
    const std::function<void(std::string, const std::vector<std::string>&)>& visit, bool drillListOnly) {
    std::unordered_set<std::string> seen;
    for (const auto& list : corpus(language, drillListOnly)) {
        if (!list.words) continue;  // the common list, left out
        for (const auto& entry : *list.words) {
            if (stop.stop_requested()) return false;
            // A list filtered for this language holds trimmed, lower-cased, acceptable words.
            std::string word = list.filtered ? entry : text::lowercased(text::trimmed(entry));
            if (!keepLength(text::characterCount(word))) continue;
            if (!seen.insert(word).second) continue;
            if (!list.filtered && !isAcceptableWord(word, language)) continue;
            const auto folded = text::characters(fold(word));
            if (!folded.empty()) visit(std::move(word), folded);
        }
    }
    return true;
}

std::shared_ptr<const WordList::PatternWords> WordList::buildDrillCorpusPatternWords(const std::string& language,
                                                                                     const std::stop_token& stop) {
    PatternWords::Builder builder;
    const bool whole = visitCorpusWords(
        language, stop, [](std::size_t length) { return length > 2; },
        [&](std::string word, const std::vector<std::string>& folded) { builder.add(std::move(word), folded); });
    if (!whole) return nullptr;
    return std::make_shared<const PatternWords>(std::move(builder).build());
}

std::shared_ptr<const WordList::BigramCoverage> WordList::drillCorpusBigramCoverage(const std::string& language,
                                                                                    std::int64_t minLength,
                                                                                    std::int64_t maxLength,
                                                                                    const std::stop_token& stop) {
    const auto key = coverageKey(language, minLength, maxLength);
    return builtOnce<BigramCoverage>(state_.drillCorpusBigramCoverage, key, [&] {
        return buildDrillCorpusBigramCoverage(language, minLength, maxLength, stop, false);
    });
}

std::shared_ptr<const WordList::BigramCoverage> WordList::drillListBigramCoverage(const std::string& language,
                                                                                  std::int64_t minLength,
                                                                                  std::int64_t maxLength) {
    const auto key = coverageKey(language, minLength, maxLength);
    return builtOnce<BigramCoverage>(state_.drillListBigramCoverage, key, [&] {
        return buildDrillCorpusBigramCoverage(language, minLength, maxLength, {}, true);
    });
}

std::shared_ptr<const WordList::BigramCoverage> WordList::buildDrillCorpusBigramCoverage(
    const std::string& language, std::int64_t minLength, std::int64_t maxLength, const std::stop_token& stop,
    bool drillListOnly) {
    BigramCoverage counts;
    std::vector<std::string> pairs;
    const auto withinLengths = [&](std::size_t length) {
        const auto characters = static_cast<std::int64_t>(length);
        return characters >= minLength && characters <= maxLength;
    };
    const auto count = [&](std::string, const std::vector<std::string>& folded) {
        pairs.clear();
        for (std::size_t i = 0; i + 1 < folded.size(); ++i) pairs.push_back(folded[i] + folded[i + 1]);
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        for (const auto& pair : pairs) counts[pair] += 1;
    };
    const bool whole = visitCorpusWords(language, stop, withinLengths, count, drillListOnly);
    if (!whole) return nullptr;
    return share(std::move(counts));
}

void WordList::prewarm(const std::optional<std::string>& language, std::stop_token stop) {
    const std::string current = drillLanguage();
    const std::string target = language.value_or(current);
    auto warm = [this, &stop](const std::string& lang) {
        const std::function<void()> steps[] = {
            [&] { bundledWords(lang); },
            [&] { bundledWordSet(lang); },
            [&] { commonWords(lang); },
            [&] { commonWordSet(lang); },
            // The key pairs' coverage first: the Training tab's first plan may
            // ask it of a pair the drill list alone does not settle.
            [&] { drillCorpusBigramCoverage(lang, 3, 7, stop); },
            [&] { drillCorpusPatternWords(lang, stop); },
        };
        for (const auto& step : steps) {
            if (stop.stop_requested()) return;
            step();
        }
    };
    warm(target);
    if (target != "en") warm("en");
    if (target == current && !stop.stop_requested()) {
        currentWords();
        currentWordSet();
    }
}

}  // namespace tarnwick
