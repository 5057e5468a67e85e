#include "language/OffensiveWords.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

// The text of resources/words/offensive-words.txt, in a source the build makes.
std::string_view offensiveWordData();

namespace {

std::vector<std::string_view> tabFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// The byte offsets at which the characters of `word` after the first begin.
std::vector<std::size_t> characterStarts(std::string_view word) {
    std::vector<std::size_t> starts;
    if (text::isAscii(word)) {
        for (std::size_t i = 1; i < word.size(); ++i) starts.push_back(i);
        return starts;
    }
    std::size_t offset = 0;
    const auto characters = text::characters(word);
    for (std::size_t i = 0; i + 1 < characters.size(); ++i) {
        offset += characters[i].size();
        starts.push_back(offset);
    }
    return starts;
}

}  // namespace

OffensiveWordTables parseOffensiveWords(std::string_view data) {
    OffensiveWordTables tables;
    for (const auto& rawLine : text::splitLines(data)) {
        if (rawLine.empty() || rawLine.front() == '#') continue;
        const auto fields = tabFields(rawLine);
        if (fields.size() != 3 || fields[0].empty() || fields[2].empty()) continue;
        auto& table = tables[std::string(fields[0])];
        const std::string_view kind = fields[1];
        const std::string value(fields[2]);
        if (kind == "listed") table.listed.insert(value);
        else if (kind == "stem") table.stems.insert(value);
        else if (kind == "form") table.forms.insert(value);
        else if (kind == "allowed") table.allowed.insert(value);
        else if (kind == "ending") table.endings.insert(value);
        else if (kind == "prefix") std::from_chars(value.data(), value.data() + value.size(), table.prefixLength);
    }
    for (auto& [language, table] : tables) {
        for (const auto* set : {&table.listed, &table.stems}) {
            for (const auto& word : *set) table.longestHead = std::max(table.longestHead, word.size());
        }
        for (const auto& ending : table.endings) table.longestEnding = std::max(table.longestEnding, ending.size());
        for (const auto* set : {&table.listed, &table.stems}) {
            for (const auto& word : *set) {
                for (const std::size_t start : characterStarts(word)) table.headPrefixes.emplace(word.substr(0, start));
                table.headPrefixes.insert(word);
            }
        }
    }
    return tables;
}

const OffensiveWordTables& offensiveWordTables() {
    static const OffensiveWordTables tables = parseOffensiveWords(offensiveWordData());
    return tables;
}

bool isOffensiveWord(std::string_view word, std::string_view language, const OffensiveWordTables& tables) {
    const auto found = tables.find(language);
    if (found == tables.end() || word.empty()) return false;
    const OffensiveWordTable& table = found->second;
    if (table.allowed.contains(word)) return false;
    if (table.listed.contains(word) || table.forms.contains(word)) return true;
    // The heads of `i` + 1 characters, ending at `start`: true when it blocks the word, none to read on.
    const auto blockedByHead = [&](std::size_t i, std::size_t start) -> std::optional<bool> {
        if (start > table.longestHead) return false;
        const std::string_view head = word.substr(0, start);
        if (!table.headPrefixes.contains(head)) return false;
        const bool listed = table.listed.contains(head);
        const std::string_view rest = word.substr(start);
        if ((listed || table.stems.contains(head)) && rest.size() <= table.longestEnding && table.endings.contains(rest)) {
            return true;
        }
        if (listed && table.prefixLength > 0 && i + 1 >= table.prefixLength) return true;
        return std::nullopt;
    };
    // Most words are ASCII: each byte a character.
    if (text::isAscii(word)) {
        for (std::size_t i = 0; i + 1 < word.size(); ++i) {
            if (const auto blocked = blockedByHead(i, i + 1)) return *blocked;
        }
        return false;
    }
    const auto starts = characterStarts(word);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (const auto blocked = blockedByHead(i, starts[i])) return *blocked;
    }
    return false;
}

bool isOffensiveWord(std::string_view word, std::string_view language) {
    return isOffensiveWord(word, language, offensiveWordTables());
}

}  // namespace tarnwick
