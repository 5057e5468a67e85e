// The misspelling test of `SpellCheckEngine`: close guesses, the single-language
// verdict and the choice of that language.
#include <algorithm>
#include <unordered_set>

#include "capture/SpellCheckEngine.hpp"
#include "capture/TypingLanguageSource.hpp"
#include "language/WordList.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

constexpr std::size_t kGuessesCompared = 8;
constexpr std::int64_t kCloseGuessDistance = 2;

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

enum class Script { latin, cyrillic, other };

bool isCyrillicLanguage(const LanguageCode& code) {
    static const std::unordered_set<std::string> cyrillic = {"ru", "uk", "be", "bg", "mk", "sr"};
    return cyrillic.contains(code.rawValue());
}

Script scriptOf(const LanguageCode& code) {
    if (isCyrillicLanguage(code)) return Script::cyrillic;
    return isLatinScriptLanguage(code) ? Script::latin : Script::other;
}

Script scriptOfWord(std::string_view word) {
    if (containsCyrillic(word)) return Script::cyrillic;
    for (char32_t c : text::scalars(word)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F) ||
            (c >= 0x1E00 && c <= 0x1EFF)) {
            return Script::latin;
        }
    }
    return text::isAscii(word) ? Script::latin : Script::other;
}

// The characters of a text in canonical composition, so that equivalent
// characters compare equal.
std::vector<std::string> comparableCharacters(std::string_view text) {
    return text::characters(text::composed(text));
}

}  // namespace

std::optional<std::string> SpellCheckEngine::spellCheckLanguage(std::string_view word) {
    const auto available = checker_.availableLanguages();
    const bool cyrillic = containsCyrillic(word);
    const Script script = scriptOfWord(word);
    // First the typing languages written in the word's script, in the user's
    // order; a Latin word is never judged by a Russian dictionary because
    // Russian happens to be the drill language.
    for (const auto& language : effectiveTypingLanguages()) {
        if (scriptOf(language) != script) continue;
        for (const auto& id : available) {
            if (LanguageCode::make(id) == language) return id;
        }
    }
    if (cyrillic) {
        for (const auto& id : available) {
            if (startsWith(id, "ru")) return id;
        }
        return std::nullopt;
    }
    const std::string prefix = words_.drillLanguage();
    for (const auto& id : available) {
        if (startsWith(id, prefix)) return id;
    }
    return std::nullopt;
}

bool SpellCheckEngine::acceptedByADictionary(const std::string& word, const std::optional<std::string>& language) {
    if (language && checker_.checkWord(word, language, spellDocumentTag_) == true) return true;
    const auto available = checker_.availableLanguages();
    for (const auto& typing : effectiveTypingLanguages()) {
        for (const auto& id : available) {
            if (id == language || LanguageCode::make(id) != typing) continue;
            if (checker_.checkWord(word, id, spellDocumentTag_) == true) return true;
            break;  // the first dictionary of a language speaks for it
        }
    }
    return false;
}

bool SpellCheckEngine::hasCloseGuess(std::string_view typed) {
    const std::string word = text::trimmed(typed);
    if (text::characterCount(word) < 3) return false;
    const auto language = spellCheckLanguage(word);
    // The checker offers near neighbours of correct words too: a word one of
    // the dictionaries accepts is no misspelling, whatever its guesses.
    if (acceptedByADictionary(word, language)) return false;
    const auto guesses = checker_.guesses(word, language, spellDocumentTag_);
    const std::string lower = text::lowercased(word);
    const std::size_t compared = std::min(guesses.size(), kGuessesCompared);
    for (std::size_t i = 0; i < compared; ++i) {
        if (boundedEditDistance(lower, text::lowercased(guesses[i]), kCloseGuessDistance) <= kCloseGuessDistance) {
            return true;
        }
    }
    return false;
}

std::optional<bool> SpellCheckEngine::isSpelledCorrectly(std::string_view word) {
    const auto language = spellCheckLanguage(word);
    if (!language && containsCyrillic(word)) return std::nullopt;
    if (acceptedByADictionary(std::string(word), language)) return true;
    const auto verdict = checker_.checkWord(word, language, spellDocumentTag_);
    // No dictionary reports no misspelling.
    return verdict.value_or(true);
}

std::int64_t SpellCheckEngine::boundedEditDistance(std::string_view a, std::string_view b, std::int64_t maxDistance) {
    const auto first = comparableCharacters(a);
    const auto second = comparableCharacters(b);
    const auto n = static_cast<std::int64_t>(first.size());
    const auto m = static_cast<std::int64_t>(second.size());
    if (std::abs(n - m) > maxDistance) return maxDistance + 1;
    if (n == 0) return m;
    if (m == 0) return n;
    std::vector<std::int64_t> twoBack(static_cast<std::size_t>(m + 1), 0);
    std::vector<std::int64_t> previous(static_cast<std::size_t>(m + 1));
    std::vector<std::int64_t> current(static_cast<std::size_t>(m + 1));
    for (std::int64_t j = 0; j <= m; ++j) previous[static_cast<std::size_t>(j)] = j;
    for (std::int64_t i = 1; i <= n; ++i) {
        current[0] = i;
        std::int64_t rowMinimum = i;
        const auto& ci = first[static_cast<std::size_t>(i - 1)];
        for (std::int64_t j = 1; j <= m; ++j) {
            const auto uj = static_cast<std::size_t>(j);
            const auto& cj = second[uj - 1];
            const std::int64_t cost = ci == cj ? 0 : 1;
            current[uj] = std::min({previous[uj - 1] + cost, current[uj - 1] + 1, previous[uj] + 1});
            if (i >= 2 && j >= 2 && ci == second[uj - 2] && first[static_cast<std::size_t>(i - 2)] == cj) {
                current[uj] = std::min(current[uj], twoBack[uj - 2] + 1);
            }
            rowMinimum = std::min(rowMinimum, current[uj]);
        }
        if (rowMinimum > maxDistance) return maxDistance + 1;
        std::swap(twoBack, previous);
        std::swap(previous, current);
    }
    return previous[static_cast<std::size_t>(m)];
}

}  // namespace tarnwick
