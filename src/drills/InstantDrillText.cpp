#include <algorithm>
#include <map>
#include <random>

#include "drills/BuiltInDrillTexts.hpp"
#include "drills/DrillTextGeneration.hpp"
#include "drills/ShiftKeyPracticeWordBank.hpp"
#include "language/BlockedWords.hpp"
#include "language/WordList.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace dw = drill_words;

namespace {

const std::map<std::string, std::vector<std::string>>& symbolPracticePhrases() {
    static const std::vector<std::string> brackets = {"arr[0]",   "list[i]", "map[key]",   "data[idx]",
                                                      "buf[pos]", "row[col]", "grid[x][y]", "items[n]"};
    static const std::vector<std::string> braces = {"if (x) { return; }", "fn() { }",  "for { break }", "match { }",
                                                    "struct { }",         "map { }",   "do { try }",    "else { }"};
    static const std::vector<std::string> quoted = {"'hello'", "'test'", "'value'", "'key'",
                                                    "'name'",  "'ok'",   "'error'", "'done'"};
    static const std::string webAddress = "http://url";
    static const std::map<std::string, std::vector<std::string>> phrases = [&] {
        std::map<std::string, std::vector<std::string>> table = {
            {";", {"let x = 10;", "return value;", "break;", "continue;", "import fs;", "count++;", "arr.push(item);",
                   "console.log(msg);"}},
            {"(", {"fn(x)", "if (true)", "map(item)", "call(a, b)", "print(result)", "sum(1, 2)", "filter(fn)",
                   "sort(list)"}},
            {")", {"fn(x)", "if (ok)", "map(item)", "call(a, b)", "print(result)", "sum(1, 2)", "filter(fn)",
                   "sort(list)"}},
            {"[", brackets},
            {"]", brackets},
            {"{", braces},
            {"}", braces},
            {"'", quoted},
            {":", {"key: value", "name: str", "age: int", "fn: bool", "x: 10", "case .ok:", "default:", webAddress}},
            {"=", {"x = 10", "let y = 0", "name = str", "ok = true", "count += 1", "a == b", "x != y", "val = fn()"}},
            {".", {"obj.method", "arr.count", "str.len", "map.keys", "self.init", "item.value", "list.sort",
                   "file.read"}},
            {",", {"a, b, c", "fn(x, y)", "[1, 2, 3]", "key, val", "name, age", "first, last", "a, b", "x, y, z"}},
            {"/", {"a / b", "x / 2", "// comment", "path/to/file", webAddress, "n / count", "total / len",
                   "/* block */"}},
            {"-", {"a - b", "x - 1", "self-closing", "long-name", "pre-check", "re-run", "co-op", "count -= 1"}},
            {"+", {"a + b", "x + 1", "count += 1", "str + str", "a + b + c", "sum + val", "idx + offset", "total++"}},
            {"<", {"a < b", "x < 10", "if (n < max)", "Array<Int>", "Vec<T>", "i < len", "lo < hi", "a <= b"}},
            {">", {"a > b", "x > 0", "if (n > min)", "Array<Int>", "Vec<T>", "i > 0", "hi > lo", "a >= b"}},
        };
        std::vector<std::string> doubleQuoted;
        for (auto phrase : quoted) {
            std::replace(phrase.begin(), phrase.end(), '\'', '"');
            doubleQuoted.push_back(phrase);
        }
        table["\""] = doubleQuoted;
        return table;
    }();
    return phrases;
}

std::vector<std::string> filteredReplayItems(const DrillDiagnosis& diagnosis, WordList& list) {
    std::vector<std::string> items;
    const auto language = list.drillLanguage();
    for (const auto& item : diagnosis.targets()) {
        auto word = text::trimmed(item);
        if (word.empty() || isDrillTextStopWord(word) || isBlockedWord(word, language)) continue;
        items.push_back(std::move(word));
    }
    return items;
}

std::string cycledOr(const std::vector<std::string>& words, int count, std::string_view fallback) {
    const auto cycled = dw::cycleWords(words, count);
    return cycled.empty() ? std::string(fallback) : dw::joinWords(cycled);
}

}  // namespace

std::string makeKeyPracticeText(std::string_view key) {
    const std::string k(key);
    if (text::characterCount(k) == 1 && text::isLetter(k) && text::lowercased(k) != k) {
        if (auto words = capitalLetterPracticeWords(k, 16); !words.empty()) return dw::joinWords(words);
    }
    static const std::vector<std::string> kShifted = {"!", "@", "#", "$", "%", "^", "&", "*", "?"};
    if (std::find(kShifted.begin(), kShifted.end(), k) != kShifted.end()) {
        if (auto phrases = shiftedSymbolPracticePhrases(k, 8); !phrases.empty()) return dw::joinWords(phrases);
    }
    std::vector<std::string> phrases;
    if (auto row = symbolPracticePhrases().find(k); row != symbolPracticePhrases().end()) {
        phrases = row->second;
    } else {
        phrases = {"type " + k + " now", k + " key practice", "hit " + k + " here", "press " + k + " again",
                   k + " and repeat",    "use " + k + " often", "the " + k + " symbol", "another " + k + " try"};
    }
    thread_local std::mt19937 random{std::random_device{}()};
    auto first = phrases;
    auto second = phrases;
    std::shuffle(first.begin(), first.end(), random);
    std::shuffle(second.begin(), second.end(), random);
    first.insert(first.end(), second.begin(), second.end());
    return dw::joinWords(first);
}

namespace {

std::string instantDrillText(const DrillDiagnosis& diagnosis, WordList& list) {
    const auto& target = diagnosis.target;
    switch (diagnosis.drillType) {
        case DrillType::keyFocus:
        case DrillType::fingerDrill: {
            std::optional<std::string> letter;
            for (const auto& item : diagnosis.targets()) {
                if ((letter = firstFoldedLetter(item))) break;
            }
            if (!letter) return std::string(letterLPassage);
            return cycledOr(list.corpusWords(*letter, 20, std::nullopt, 3, 8), 20, letterLPassage);
        }
        case DrillType::bigramFlow: {
            const auto words = dw::corpusWordsForPattern(list, dw::bigramLettersText(target), drill_pool::bigramFlow, 20, {});
            if (dedupeCaseInsensitive(words).size() < 4) return std::string(bigramThPassage);
            return cycledOr(words, 20, bigramThPassage);
        }
        case DrillType::trigramFlow: {
            const auto pattern = parseTrigramLetters(target);
            const auto words = dw::corpusWordsForTrigram(list, pattern, drill_pool::trigram, 18, {});
            if (dedupeCaseInsensitive(words).size() >= 3) return cycledOr(words, 18, bigramThPassage);
            const auto chars = text::characters(pattern);
            if (chars.size() == 3) {
                DrillDiagnosis bigram;
                bigram.drillType = DrillType::bigramFlow;
                bigram.target = chars[0] + chars[1];
                return makeInstantDrillText(bigram, list);
            }
            return std::string(bigramThPassage);
        }
        case DrillType::wordReplay: {
            const auto items = filteredReplayItems(diagnosis, list);
            return items.empty() ? std::string(everydayProsePassage) : dw::joinWords(items);
        }
        case DrillType::slowBurn:
        case DrillType::onboarding: return std::string(everydayProsePassage);
        case DrillType::rhythmBuilder: return std::string(fourLetterRhythmPassage);
        case DrillType::symbolDrill: return makeKeyPracticeText(target);
        case DrillType::codeDrill: return std::string(fallbackCodeLine);
        case DrillType::fingerReach: {
            LetterPair pair;
            if (auto parsed = parseBigramLetters(target)) {
                pair = *parsed;
            } else {
                const auto letter = firstFoldedLetter(target).value_or("q");
                pair = {dw::homeKeyFor(letter), letter};
            }
            const auto words =
                dw::corpusWordsForLetters(list, dw::letterSet({pair.first, pair.second}), drill_pool::fingerReach, 20, {});
            return cycledOr(words, 20, letterLPassage);
        }
        case DrillType::speedLadder: {
            const auto letter = firstFoldedLetter(target).value_or("e");
            return cycledOr(list.corpusWords(letter, 30, std::nullopt, 3, 8), 30, letterLPassage);
        }
        case DrillType::contrast: {
            const auto whole = dw::folded(target);
            std::vector<std::string> parts;
            std::size_t start = 0;
            while (true) {
                const auto end = whole.find('/', start);
                auto part = whole.substr(start, end == std::string::npos ? std::string::npos : end - start);
                if (!part.empty()) parts.push_back(std::move(part));
                if (end == std::string::npos) break;
                start = end + 1;
            }
            if (parts.empty()) parts.push_back(whole);
            const auto k = static_cast<std::int64_t>(parts.size());
            const std::int64_t each = k <= 5 ? 20 / k : 4;
            std::vector<std::string> words;
            for (const auto& part : parts) {
                auto found = list.corpusWords(part, each, std::nullopt, 3, 12);
                words.insert(words.end(), found.begin(), found.end());
            }
            return cycledOr(dedupeCaseInsensitive(words), 20, letterLPassage);
        }
    }
    return std::string(everydayProsePassage);
}

}  // namespace

std::string makeInstantDrillText(const DrillDiagnosis& diagnosis, WordList& list) {
    return dw::withoutBlockedWords(list, instantDrillText(diagnosis, list), everydayProsePassage);
}

std::string makeFallbackDrillText(const DrillDiagnosis& diagnosis, WordList& list) {
    switch (diagnosis.drillType) {
        case DrillType::wordReplay:
            return dw::withoutBlockedWords(list, cycledOr(filteredReplayItems(diagnosis, list), 15, everydayProsePassage),
                                           everydayProsePassage);
        default: return makeInstantDrillText(diagnosis, list);
    }
}

}  // namespace tarnwick
