#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tarnwick {

// Offensive words kept out of every drill. A word is blocked when, lower-cased
// (nothing trimmed), it equals an entry of the blocked set or contains one of
// the blocked substrings anywhere.
bool isBlockedWord(std::string_view word);
// The words that are not blocked, in their order and unchanged.
std::vector<std::string> filterBlockedWords(const std::vector<std::string>& words);

// The same for a word shown in a drill of `language`: also blocked when it is
// offensive in that language (language/OffensiveWords.hpp).
bool isBlockedWord(std::string_view word, std::string_view language);
std::vector<std::string> filterBlockedWords(const std::vector<std::string>& words, std::string_view language);
// A drill text of `language` without its blocked words: each space-separated
// word is judged without the non-letters at its ends; the rest is unchanged.
std::string withoutBlockedWords(std::string_view text, std::string_view language);

const std::unordered_set<std::string>& blockedWordSet();
const std::vector<std::string>& blockedSubstrings();

}  // namespace tarnwick
