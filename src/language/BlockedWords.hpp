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

const std::unordered_set<std::string>& blockedWordSet();
const std::vector<std::string>& blockedSubstrings();

}  // namespace tarnwick
