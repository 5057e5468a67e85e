#include "language/HunspellWords.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#include "diagnostics/CaughtError.hpp"
#include "shared/RegularFile.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

// The largest distributions' dictionaries are a few megabytes.
constexpr std::uintmax_t kMaxDictionaryFileBytes = 64 * 1024 * 1024;

// The file's text; none when it is missing, not a regular file or too large.
std::optional<std::string> readDictionaryFile(const std::filesystem::path& file) {
    try {
        return readRegularFile(file, kMaxDictionaryFileBytes);
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::no_such_file_or_directory) logCaughtError("hunspell_words.read", error);
        return std::nullopt;
    }
}

enum class FlagType { single, longPairs, numbers, utf8 };

// One element of a rule's condition: any character, or a [set] or [^set].
struct ConditionPart {
    std::u32string characters;
    bool any = false;
    bool negated = false;

    bool matches(char32_t c) const {
        if (any) return true;
        return (characters.find(c) != std::u32string::npos) != negated;
    }
};

struct AffixRule {
    std::u32string strip;
    std::u32string add;
    std::vector<ConditionPart> condition;
};

struct AffixClass {
    bool prefix = false;
    bool crossProduct = false;
    std::vector<AffixRule> rules;
};

struct Affixes {
    bool utf8 = true;
    FlagType flagType = FlagType::single;
    std::map<std::string, AffixClass> classes;
    // Stems carrying one of these are no words at all, or not on their own.
    std::set<std::string> forbidden;
    std::set<std::string> notOnTheirOwn;
};

std::vector<std::string> fieldsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(std::move(field));
    return fields;
}

std::vector<std::string> flagsOf(std::string_view text, FlagType type) {
    std::vector<std::string> flags;
    switch (type) {
    case FlagType::single:
        for (char c : text) flags.emplace_back(1, c);
        break;
    case FlagType::longPairs:
        for (std::size_t i = 0; i + 1 < text.size(); i += 2) flags.emplace_back(text.substr(i, 2));
        break;
    case FlagType::numbers: {
        std::string flag;
        for (char c : text) {
            if (c == ',') {
                if (!flag.empty()) flags.push_back(std::exchange(flag, {}));
            } else {
                flag += c;
            }
        }
        if (!flag.empty()) flags.push_back(flag);
        break;
    }
    case FlagType::utf8:
        for (char32_t c : text::scalars(text)) flags.push_back(text::fromScalars(std::u32string(1, c)));
        break;
    }
    return flags;
}

std::vector<ConditionPart> conditionOf(const std::u32string& text) {
    std::vector<ConditionPart> parts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        ConditionPart part;
        if (text[i] == U'.') {
            part.any = true;
        } else if (text[i] == U'[') {
            std::size_t j = i + 1;
            if (j < text.size() && text[j] == U'^') {
                part.negated = true;
                ++j;
            }
            while (j < text.size() && text[j] != U']') part.characters += text[j++];
            i = j;
        } else {
            part.characters = text.substr(i, 1);
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

// Whether `word` ends (a suffix's) or starts (a prefix's) with `rule`'s
// strip and meets its condition there.
bool applies(const AffixRule& rule, bool prefix, const std::u32string& word) {
    if (word.size() < rule.strip.size() || word.size() < rule.condition.size()) return false;
    const std::size_t stripAt = prefix ? 0 : word.size() - rule.strip.size();
    if (word.compare(stripAt, rule.strip.size(), rule.strip) != 0) return false;
    const std::size_t conditionAt = prefix ? 0 : word.size() - rule.condition.size();
    for (std::size_t i = 0; i < rule.condition.size(); ++i) {
        if (!rule.condition[i].matches(word[conditionAt + i])) return false;
    }
    return true;
}

std::u32string applied(const AffixRule& rule, bool prefix, const std::u32string& word) {
    if (prefix) return rule.add + word.substr(rule.strip.size());
    return word.substr(0, word.size() - rule.strip.size()) + rule.add;
}

std::u32string affixText(const std::string& field) {
    if (field == "0") return {};
    return text::scalars(field.substr(0, field.find('/')));  // continuation classes left out
}

Affixes readAffixes(const std::filesystem::path& aff) {
    Affixes affixes;
    std::istringstream in(readDictionaryFile(aff).value_or(std::string()));
    std::map<std::string, int> rulesLeft;  // after a class's header line, its rule lines to come
    for (std::string line; std::getline(in, line);) {
        const auto fields = fieldsOf(line);
        if (fields.size() < 2 || fields[0].starts_with('#')) continue;
        const std::string& key = fields[0];
        if (key == "SET") {
            affixes.utf8 = fields[1] == "UTF-8" || fields[1] == "utf-8";
        } else if (key == "FLAG") {
            if (fields[1] == "long") affixes.flagType = FlagType::longPairs;
            if (fields[1] == "num") affixes.flagType = FlagType::numbers;
            if (fields[1] == "UTF-8") affixes.flagType = FlagType::utf8;
        } else if (key == "FORBIDDENWORD" || key == "NEEDAFFIX" || key == "ONLYINCOMPOUND" ||
                   key == "PSEUDOROOT") {
            auto& set = key == "FORBIDDENWORD" ? affixes.forbidden : affixes.notOnTheirOwn;
            for (auto& flag : flagsOf(fields[1], affixes.flagType)) set.insert(std::move(flag));
        } else if ((key == "PFX" || key == "SFX") && fields.size() >= 4) {
            auto& left = rulesLeft[key + fields[1]];
            auto& affixClass = affixes.classes[fields[1]];
            if (left == 0) {
                affixClass.prefix = key == "PFX";
                affixClass.crossProduct = fields[2] == "Y";
                left = std::max(0, std::atoi(fields[3].c_str()));
                continue;
            }
            --left;
            AffixRule rule{affixText(fields[2]), affixText(fields[3]),
                           conditionOf(text::scalars(fields.size() >= 5 ? fields[4] : "."))};
            if (rule.condition.size() == 1 && rule.condition[0].any) rule.condition.clear();
            affixClass.rules.push_back(std::move(rule));
        }
    }
    return affixes;
}

// The stem and flags of a .dic line: "word/FLAGS", then morphological fields
// after white space; "\/" is a slash of the word.
std::pair<std::string, std::string> stemAndFlags(const std::string& line) {
    const std::string entry = line.substr(0, line.find_first_of(" \t"));
    std::string stem;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        if (entry[i] == '\\' && i + 1 < entry.size() && entry[i + 1] == '/') {
            stem += '/';
            ++i;
        } else if (entry[i] == '/') {
            return {stem, entry.substr(i + 1)};
        } else {
            stem += entry[i];
        }
    }
    return {stem, {}};
}

void addFormsOf(const std::string& stem, const std::vector<std::string>& flags, const Affixes& affixes,
                std::vector<std::string>& out) {
    const auto word = text::scalars(stem);
    std::vector<const AffixClass*> prefixes;
    std::vector<std::u32string> crossSuffixed;  // suffixed forms a prefix may go on
    for (const auto& flag : flags) {
        const auto found = affixes.classes.find(flag);
        if (found == affixes.classes.end()) continue;
        const AffixClass& affixClass = found->second;
        if (affixClass.prefix) {
            prefixes.push_back(&affixClass);
            continue;
        }
        for (const auto& rule : affixClass.rules) {
            if (!applies(rule, false, word)) continue;
            auto form = applied(rule, false, word);
            out.push_back(text::fromScalars(form));
            if (affixClass.crossProduct) crossSuffixed.push_back(std::move(form));
        }
    }
    for (const AffixClass* affixClass : prefixes) {
        for (const auto& rule : affixClass->rules) {
            if (applies(rule, true, word)) out.push_back(text::fromScalars(applied(rule, true, word)));
            if (!affixClass->crossProduct) continue;
            for (const auto& suffixed : crossSuffixed) {
                if (applies(rule, true, suffixed)) out.push_back(text::fromScalars(applied(rule, true, suffixed)));
            }
        }
    }
}

}  // namespace

std::optional<std::vector<std::string>> hunspellDictionaryWords(const std::filesystem::path& dic) {
    const auto text = readDictionaryFile(dic);
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    auto aff = dic;
    const Affixes affixes = readAffixes(aff.replace_extension(".aff"));
    std::vector<std::string> words;
    bool first = true;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first line counts the stems.
        if (std::exchange(first, false) && !line.empty() &&
            line.find_first_not_of("0123456789") == std::string::npos) {
            continue;
        }
        auto [stem, flagText] = stemAndFlags(line);
        if (stem.empty() || (!affixes.utf8 && !text::isAscii(stem))) continue;
        const auto flags = flagsOf(flagText, affixes.flagType);
        const auto carries = [&](const std::set<std::string>& set) {
            return std::any_of(flags.begin(), flags.end(), [&](const auto& flag) { return set.contains(flag); });
        };
        if (carries(affixes.forbidden)) continue;
        if (!carries(affixes.notOnTheirOwn)) words.push_back(stem);
        addFormsOf(stem, flags, affixes, words);
    }
    if (in.bad()) return std::nullopt;
    if (!affixes.utf8) std::erase_if(words, [](const std::string& word) { return !text::isAscii(word); });
    return words;
}

}  // namespace tarnwick
