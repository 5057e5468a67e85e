#include "language/BlockedWords.hpp"

#include <algorithm>

#include "language/OffensiveWords.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

const std::unordered_set<std::string>& blockedWordSet() {
    // Dictators, leading Nazis and terms of Nazism; slurs; profanity and
    // insults; words that shame a body or a mind; sexual and anatomical terms;
    // sexual violence, murder, genocide, terrorism and child abuse.
    // Inflections that matter are listed.
    static const std::unordered_set<std::string> words = {
        "hitler", "himmler", "goebbels", "mussolini", "stalin", "nazi", "nazis", "nazism", "swastika", "gestapo",
        "reich", "heil",
        "kike", "kikes", "spic", "spics", "chinks", "gook", "gooks", "wetback", "wetbacks", "coon", "coons",
        "darkie", "raghead", "towelhead", "gypsies", "paki", "pakis",
        "fag", "fags", "dyke", "dykes", "tranny", "trannies", "retard", "retards", "retarded", "spaz",
        "fatty", "fatties", "fatso", "fatsos", "fatass", "lardass", "midget", "midgets", "mongoloid", "moron",
        "morons", "cretin", "cretins", "imbecile", "imbeciles",
        "fuck", "fucks", "fucked", "fucker", "fucking", "shit", "shits", "shitty", "bitch", "bitches", "bastard",
        "bastards", "asshole", "assholes", "cunt", "cunts", "twat", "wanker", "dickhead", "motherfucker",
        "whore", "whores", "slut", "sluts", "prick", "pricks", "bollocks", "damn",
        "penis", "vagina", "dildo", "dildos", "orgasm", "orgasms", "porn", "porno", "blowjob", "handjob",
        "cum", "boobs", "tits", "clitoris", "erection", "masturbate", "horny", "butt", "butts",
        "rape", "raped", "rapes", "rapist", "rapists", "murder", "genocide", "terrorist", "pedophile",
        "paedophile", "incest", "molest", "beheading", "jihadist", "arsehole", "shithead"};
    return words;
}

const std::vector<std::string>& blockedSubstrings() {
    static const std::vector<std::string> substrings = {"nigger", "nigga", "faggot"};
    return substrings;
}

namespace {

bool isBlockedLowercased(const std::string& lower) {
    if (blockedWordSet().contains(lower)) return true;
    for (const auto& fragment : blockedSubstrings()) {
        if (lower.find(fragment) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

bool isBlockedWord(std::string_view word) { return isBlockedLowercased(text::lowercased(word)); }

std::vector<std::string> filterBlockedWords(const std::vector<std::string>& words) {
    std::vector<std::string> kept;
    kept.reserve(words.size());
    for (const auto& word : words) {
        if (!isBlockedWord(word)) kept.push_back(word);
    }
    return kept;
}

bool isBlockedWord(std::string_view word, std::string_view language) {
    const std::string lower = text::lowercased(word);
    if (isBlockedLowercased(lower)) return true;
    return isOffensiveWord(text::isAscii(lower) ? lower : text::composed(lower), language);
}

std::vector<std::string> filterBlockedWords(const std::vector<std::string>& words, std::string_view language) {
    std::vector<std::string> kept;
    kept.reserve(words.size());
    for (const auto& word : words) {
        if (!isBlockedWord(word, language)) kept.push_back(word);
    }
    return kept;
}

std::string withoutBlockedWords(std::string_view text, std::string_view language) {
    std::string kept;
    bool dropped = false;
    std::size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        const std::string_view word = text.substr(start, end - start);
        const std::string core = text::trimNonLetterEdges(word);
        if (!core.empty() && isBlockedWord(core, language)) {
            dropped = true;
        } else {
            if (!first) kept += ' ';
            kept += word;
            first = false;
        }
        start = end + 1;
    }
    return dropped ? kept : std::string(text);
}

}  // namespace tarnwick
