#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tarnwick {

// The offensive words of one drill language beyond the blocked-word set: the
// single words of a maintained multilingual list and what its rules derive,
// less an allow-list of ordinary words. Read from resources/words/
// offensive-words.txt (made by scripts/make-wordlists), compiled in.
struct OffensiveWordTable {
    // Looked up by string_view: every drill word read passes through here.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using Set = std::unordered_set<std::string, Hash, std::equal_to<>>;

    Set listed;   // blocked, also with an ending
    Set stems;    // blocked with an ending
    Set forms;    // blocked as they are
    Set allowed;  // ordinary words this table never blocks
    Set endings;  // inflection endings
    std::size_t prefixLength = 0;  // a listed word this long blocks every word it begins; 0: none
    std::size_t longestHead = 0;   // bytes of the longest listed word or stem
    std::size_t longestEnding = 0;  // bytes of the longest ending
    // Every beginning of a listed word or stem, at character boundaries: a
    // head that is none ends the search for longer ones.
    Set headPrefixes;
};

using OffensiveWordTables = std::map<std::string, OffensiveWordTable, std::less<>>;

// Lines "<language> TAB <kind> TAB <text>"; "#" lines and lines of unknown
// kinds are skipped.
OffensiveWordTables parseOffensiveWords(std::string_view text);

// The compiled-in tables, parsed once on first use; safe from any thread.
const OffensiveWordTables& offensiveWordTables();

// Whether `word` (lower-cased, composed) is offensive in `language` ("en", "de",
// "fr", "es", "ru"; any other language has no table): a listed word or a form,
// a listed word or stem followed by an ending, or a word that begins with a
// listed word of at least the table's prefix length.
bool isOffensiveWord(std::string_view word, std::string_view language, const OffensiveWordTables& tables);
bool isOffensiveWord(std::string_view word, std::string_view language);

}  // namespace tarnwick
