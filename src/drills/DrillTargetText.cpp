#include "drills/DrillTargetText.hpp"

#include <charconv>
#include <cmath>
#include <numeric>
#include <unordered_set>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

std::string foldedLower(std::string_view text) { return text::lowercased(text::foldDiacritics(text)); }

// The lower-case form of `character` when the character is a letter and that
// form is one character that is still a letter.
std::optional<std::string> singleLetterForm(const std::string& character) {
    if (!text::isLetter(character)) return std::nullopt;
    std::string lower = text::lowercased(character);
    if (text::characterCount(lower) != 1 || !text::isLetter(lower)) return std::nullopt;
    return lower;
}

std::vector<std::string> lettersOf(std::string_view prepared) {
    std::vector<std::string> letters;
    for (const auto& character : text::characters(prepared)) {
        if (auto letter = singleLetterForm(character)) letters.push_back(std::move(*letter));
    }
    return letters;
}

// Splits at every occurrence of `separator`, keeping empty pieces.
std::vector<std::string> splitAll(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        pieces.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return pieces;
        start = at + separator.size();
    }
}

std::vector<std::string> nonEmptyPieces(std::string_view text, std::string_view separator) {
    auto pieces = splitAll(text, separator);
    std::erase(pieces, std::string());
    return pieces;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A finite decimal number written out in full ("3", "-0.5", "2e1").
std::optional<double> finiteDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Whether the first `count` words end on a line of at least 3 words that the
// last word did not have to open.
bool endsOnFullLine(const std::vector<std::string>& words, std::size_t count) {
    constexpr std::size_t kLineLimit = 47;
    std::size_t lineTotal = 0;
    std::size_t lineWords = 0;
    bool lastOpenedLine = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t width = text::characterCount(words[i]) + 1;
        if (lineWords == 0 || lineTotal + width < kLineLimit) {
            lastOpenedLine = lineWords == 0 && i > 0;
            lineTotal += width;
            ++lineWords;
        } else {
            lastOpenedLine = true;
            lineTotal = width;
            lineWords = 1;
        }
    }
    return !lastOpenedLine && lineWords >= 3;
}

}  // namespace

std::optional<std::string> firstFoldedLetter(std::string_view text) {
    for (const auto& character : text::characters(foldedLower(text))) {
        if (auto letter = singleLetterForm(character)) return letter;
    }
    return std::nullopt;
}

std::optional<LetterPair> parseBigramLetters(std::string_view text) {
    const std::string prepared = text::trimmed(foldedLower(replaceAll(std::string(text), "->", "→")));
    if (prepared.empty()) return std::nullopt;
    const auto pieces = nonEmptyPieces(prepared, "→");
    if (pieces.size() == 2) {
        auto first = firstFoldedLetter(pieces[0]);
        auto second = firstFoldedLetter(pieces[1]);
        if (first && second) return LetterPair{std::move(*first), std::move(*second)};
    }
    auto letters = lettersOf(prepared);
    if (letters.size() < 2) return std::nullopt;
    return LetterPair{std::move(letters[0]), std::move(letters[1])};
}

std::vector<LetterPair> parseBigramPairs(std::string_view text) {
    std::vector<LetterPair> pairs;
    for (const auto& piece : nonEmptyPieces(foldedLower(text), "/")) {
        const std::string trimmedPiece = text::trimmed(piece);
        if (trimmedPiece.empty()) continue;
        if (auto pair = parseBigramLetters(trimmedPiece)) pairs.push_back(std::move(*pair));
    }
    if (!pairs.empty()) return pairs;
    if (auto whole = parseBigramLetters(text)) pairs.push_back(std::move(*whole));
    return pairs;
}

std::string parseTrigramLetters(std::string_view text) {
    std::string result;
    const auto letters = lettersOf(foldedLower(text));
    for (std::size_t i = 0; i < letters.size() && i < 3; ++i) result += letters[i];
    return result;
}

std::vector<WeightedTarget> parseWeightedTargets(std::string_view target) {
    std::vector<WeightedTarget> items;
    for (const auto& piece : nonEmptyPieces(target, ",")) {
        const std::string trimmedPiece = text::trimmedSpacesAndTabs(piece);
        const auto colon = trimmedPiece.find(':');
        if (colon != std::string::npos && colon > 0 && colon + 1 < trimmedPiece.size()) {
            if (auto weight = finiteDecimal(std::string_view(trimmedPiece).substr(colon + 1))) {
                items.push_back({trimmedPiece.substr(0, colon), std::max(*weight, 1.0)});
                continue;
            }
        }
        items.push_back({trimmedPiece, 1});
    }
    return items;
}

std::vector<TargetCount> allocateTargetCounts(const std::vector<WeightedTarget>& items, int total) {
    std::vector<TargetCount> counts;
    if (items.empty()) return counts;
    const double weightSum = std::accumulate(items.begin(), items.end(), 0.0,
                                             [](double sum, const WeightedTarget& item) { return sum + item.weight; });
    if (!(weightSum > 0)) {
        const int each = std::max(1, total / static_cast<int>(items.size()));
        for (const auto& item : items) counts.push_back({item.name, each});
        return counts;
    }
    int assigned = 0;
    for (const auto& item : items) {
        const int count = std::max(1, static_cast<int>(std::round(item.weight / weightSum * total)));
        counts.push_back({item.name, count});
        assigned += count;
    }
    if (assigned != total) {
        auto largest = counts.begin();
        for (auto it = counts.begin(); it != counts.end(); ++it) {
            if (it->count > largest->count) largest = it;
        }
        largest->count = std::max(1, largest->count + (total - assigned));
    }
    return counts;
}

std::vector<std::string> fitWordCountToLines(const std::vector<std::string>& words, std::size_t wanted) {
    if (words.size() < 3) return words;
    const auto n = static_cast<long long>(wanted);
    for (const long long count : {n, n - 1, n - 2, n + 1, n + 2}) {
        if (count < 3 || count > static_cast<long long>(words.size())) continue;
        if (endsOnFullLine(words, static_cast<std::size_t>(count))) {
            return {words.begin(), words.begin() + count};
        }
    }
    return {words.begin(), words.begin() + static_cast<long long>(std::min(wanted, words.size()))};
}

std::vector<std::string> dedupeCaseInsensitive(const std::vector<std::string>& words) {
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    for (const auto& word : words) {
        if (seen.insert(text::lowercased(word)).second) kept.push_back(word);
    }
    return kept;
}

}  // namespace tarnwick
