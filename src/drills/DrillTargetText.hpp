#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Readers of drill target texts and the small word-list helpers the drill
// texts share. A letter is a character with the Unicode letter property;
// folding removes diacritics ("é" gives "e"); lower-casing is the full Unicode
// mapping. Characters are user-perceived characters in UTF-8. All pure.
namespace tarnwick {

using LetterPair = std::pair<std::string, std::string>;

struct WeightedTarget {
    std::string name;
    double weight = 1;
    bool operator==(const WeightedTarget&) const = default;
};

struct TargetCount {
    std::string name;
    int count = 0;
    bool operator==(const TargetCount&) const = default;
};

// The first character of the folded, lower-cased text that is a letter whose
// own lower-case form is one letter; none when there is none.
std::optional<std::string> firstFoldedLetter(std::string_view text);

// Two letters from "t→h", "t->h", "th" or "t-h"; none when fewer than two.
std::optional<LetterPair> parseBigramLetters(std::string_view text);

// The bigrams of a "/"-separated list; when no piece parses, the whole text
// read as one bigram, or nothing.
std::vector<LetterPair> parseBigramPairs(std::string_view text);

// The first three letters, folded and lower-cased (fewer when there are fewer).
std::string parseTrigramLetters(std::string_view text);

// The items of a target with their weights: "th:3" weighs 3, a weight below 1
// counts as 1, and an item without a finite decimal weight ("th:x", "th:")
// keeps its whole text with weight 1.
std::vector<WeightedTarget> parseWeightedTargets(std::string_view target);

// Shares `total` out by weight, each item at least 1; the rounding remainder
// goes to the item with the largest count (the earliest on a tie).
std::vector<TargetCount> allocateTargetCounts(const std::vector<WeightedTarget>& items, int total);

// About `wanted` words chosen so that the text, broken into lines, does not
// end in a short last line; fewer than 3 words come back unchanged.
std::vector<std::string> fitWordCountToLines(const std::vector<std::string>& words, std::size_t wanted);

// Keeps the first of the words that are equal once lower-cased.
std::vector<std::string> dedupeCaseInsensitive(const std::vector<std::string>& words);

}  // namespace tarnwick
