// The drill-word filter of `WordList`.
#include <algorithm>
#include <array>

#include "language/BlockedWords.hpp"
#include "language/WordList.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

std::unordered_set<std::string> charactersOf(std::string_view text) {
    const auto chars = text::characters(text);
    return {chars.begin(), chars.end()};
}

const std::unordered_set<std::string>& latinVowels() {
    static const auto set = charactersOf("aeiouyáéíóúàèìòùâêîôûäëïöüãõåæœ");
    return set;
}

const std::unordered_set<std::string>& russianVowels() {
    static const auto set = charactersOf("аеёиоуыэюя");
    return set;
}

const std::unordered_set<std::string>& excludedWords() {
    // Personal names that the shipped lists carry, then fragments and mashing.
    static const std::unordered_set<std::string> set = {
        "john", "james", "mary", "robert", "michael", "david", "smith", "johnson", "williams", "jones",
        "rk", "universitat", "aww", "awww", "eww", "ewww", "iww", "wwdc", "wwe", "wwi", "wwii", "xxxx"};
    return set;
}

const std::unordered_set<std::string>& excludedEnglishFragments() {
    static const std::unordered_set<std::string> set = [] {
        std::unordered_set<std::string> s = {"aes", "ees", "ies", "oes", "ues", "esa", "ese", "esi", "eso", "esu"};
        constexpr std::array<char, 5> vowels{'a', 'e', 'i', 'o', 'u'};
        for (char first : vowels) {
            for (char last : vowels) s.insert(std::string(1, first) + "es" + last);
        }
        return s;
    }();
    return set;
}

bool isCyrillicScalar(char32_t c) {
    return (c >= 0x0400 && c <= 0x052F) || (c >= 0x1C80 && c <= 0x1C8F) || (c >= 0x2DE0 && c <= 0x2DFF) ||
           (c >= 0xA640 && c <= 0xA69F);
}

bool isLatinScalar(char32_t c) {
    return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0xC0 && c <= 0x24F) ||
           (c >= 0x1E00 && c <= 0x1EFF);
}

template <typename Pred>
bool anyScalar(std::string_view text, Pred pred) {
    if (text::isAscii(text)) {
        for (unsigned char c : text) {
            if (pred(static_cast<char32_t>(c))) return true;
        }
        return false;
    }
    for (char32_t c : text::scalars(text)) {
        if (pred(c)) return true;
    }
    return false;
}

bool hasVowel(const std::vector<std::string>& chars, const std::unordered_set<std::string>& vowels) {
    for (const auto& c : chars) {
        if (vowels.contains(c)) return true;
    }
    return false;
}

}  // namespace

bool WordList::containsNonAlphabetic(std::string_view text) {
    return anyScalar(text, [](char32_t c) { return !text::isAlphabetic(c); });
}

bool WordList::containsNonCyrillic(std::string_view text) {
    return anyScalar(text, [](char32_t c) { return !isCyrillicScalar(c); });
}

bool WordList::containsNonLatin(std::string_view text) {
    return anyScalar(text, [](char32_t c) { return !isLatinScalar(c); });
}

bool WordList::containsNonASCII(std::string_view text) { return !text::isAscii(text); }

bool WordList::looksLikeJunk(std::string_view word) {
    if (word.find("xxx") != std::string_view::npos) return true;
    // ASCII but a line break's pair: each byte a character.
    if (text::isAscii(word) && word.find('\r') == std::string_view::npos) {
        std::size_t run = 0;
        for (std::size_t i = 0; i < word.size(); ++i) {
            run = (i > 0 && word[i] == word[i - 1]) ? run + 1 : 1;
            if (run >= 4) return true;
        }
        return word.size() >= 4 && std::all_of(word.begin(), word.end(), [&](char c) { return c == word[0]; });
    }
    const auto chars = text::characters(word);
    std::size_t run = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        run = (i > 0 && chars[i] == chars[i - 1]) ? run + 1 : 1;
        if (run >= 4) return true;
    }
    return chars.size() >= 4 && std::all_of(chars.begin(), chars.end(), [&](const auto& c) { return c == chars[0]; });
}

bool WordList::isAcceptableWord(std::string_view word, std::string_view language) {
    if (word.empty()) return false;
    if (isBlockedWord(word, language)) return false;
    const std::string key(word);
    if (excludedWords().contains(key)) return false;
    if (language == "en" && excludedEnglishFragments().contains(key)) return false;
    if (containsNonAlphabetic(word)) return false;
    if (looksLikeJunk(word)) return false;
    // An alphabetic ASCII word: its bytes are its letters.
    if (language != "ru" && text::isAscii(word)) {
        if (word.size() < 3) return false;
        return word.size() > 3 || word.find_first_of("aeiouy") != std::string_view::npos;
    }
    const auto chars = text::characters(word);
    if (language == "ru") {
        if (containsNonCyrillic(word) || chars.size() < 3) return false;
        return chars.size() > 3 || hasVowel(chars, russianVowels());
    }
    if (containsNonLatin(word)) return false;
    if (language == "en" && !text::isAscii(word)) return false;
    if (chars.size() < 3) return false;
    return chars.size() > 3 || hasVowel(chars, latinVowels());
}

}  // namespace tarnwick
