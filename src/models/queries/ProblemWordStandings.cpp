#include "models/queries/ProblemWordStandings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "shared/UnicodeText.hpp"

namespace tarnwick::problem_word_standings {

using problem_word_queries::ProblemWord;

namespace {

constexpr std::size_t kWeighed = 10;  // the newest attempts the error rate weighs

// SQLite's SUM over reals (compensated), so the rates come out bit for bit
// as the engine's own aggregate gives them.
class CompensatedSum {
public:
    void add(double value) {
        const double total = sum_ + value;
        if (std::fabs(sum_) > std::fabs(value)) {
            error_ += (sum_ - total) + value;
        } else {
            error_ += (value - total) + sum_;
        }
        sum_ = total;
    }
    double value() const { return std::isnan(error_) ? sum_ : sum_ + error_; }

private:
    double sum_ = 0.0;
    double error_ = 0.0;
};

struct RankedCandidate {
    ProblemWord word;
    std::string_view key;
    double priority = 0.0;
};

void eraseAll(std::string& text, std::string_view mark) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) text.erase(at, mark.size());
}

bool hasApostrophe(std::string_view word) {
    return word.find('\'') != std::string_view::npos || word.find("\u2019") != std::string_view::npos;
}

// Newest first, at most the weighed ones: an attempt older than all of a full
// list is none of the newest.
void insertNewest(std::vector<RecentAttempt>& list, const RecentAttempt& attempt) {
    const auto at = std::find_if(list.begin(), list.end(),
                                 [&](const RecentAttempt& kept) { return attempt.at.newerThan(kept.at); });
    if (at == list.end() && list.size() >= kWeighed) return;
    list.insert(at, attempt);
    if (list.size() > kWeighed) list.pop_back();
}

void eraseId(std::vector<RecentAttempt>& list, std::int64_t id) {
    std::erase_if(list, [id](const RecentAttempt& kept) { return kept.at.id == id; });
}

std::uint32_t formIndex(WordStanding& word, std::string_view text) {
    for (std::size_t i = 0; i < word.forms.size(); ++i) {
        if (word.forms[i].text == text) return static_cast<std::uint32_t>(i);
    }
    word.forms.push_back({std::string(text), 0, {}, std::nullopt});
    return static_cast<std::uint32_t>(word.forms.size() - 1);
}

void countMistype(WordStanding& word, std::string_view mistype, std::int64_t by) {
    auto found = std::find_if(word.mistypes.begin(), word.mistypes.end(),
                              [&](const auto& counted) { return counted.first == mistype; });
    if (found == word.mistypes.end()) {
        if (by > 0) word.mistypes.emplace_back(std::string(mistype), by);
        return;
    }
    found->second += by;
    if (found->second <= 0) word.mistypes.erase(found);
}

// The drills up to `timestamp` are no longer after the newest error.
void dropDrillsThrough(WordStanding& word, std::int64_t timestamp) {
    std::erase_if(word.newestDrills, [timestamp](const RecentAttempt& kept) { return kept.at.timestamp <= timestamp; });
    for (auto& form : word.forms) {
        if (form.newestDrill && form.newestDrill->timestamp <= timestamp) form.newestDrill.reset();
    }
}

void addAttempt(WordStanding& word, const WordAttempts& read, const WindowAttempt& attempt) {
    const Stamp at{attempt.timestamp, attempt.id};
    const std::uint32_t form = formIndex(word, read.forms[attempt.form]);
    if (!attempt.passive) {
        if (word.errors > 0 && attempt.timestamp <= word.latestError) return;  // not after the newest error
        auto& standing = word.forms[form];
        if (!standing.newestDrill || at.newerThan(*standing.newestDrill)) standing.newestDrill = at;
        insertNewest(word.newestDrills, {at, form, false, false});
        return;
    }
    auto& standing = word.forms[form];
    if (standing.passive == 0 || at.newerThan(standing.newestPassive)) standing.newestPassive = at;
    ++standing.passive;
    word.lastSeen = word.usage == 0 ? attempt.timestamp : std::max(word.lastSeen, attempt.timestamp);
    ++word.usage;
    if (attempt.mistype >= 0) countMistype(word, read.mistypes[static_cast<std::size_t>(attempt.mistype)], 1);
    if (attempt.hasError()) {
        if (word.errors == 0 || attempt.timestamp > word.latestError) {
            word.latestError = attempt.timestamp;
            dropDrillsThrough(word, attempt.timestamp);
        }
        ++word.errors;
        auto& newest = word.newestErrors;
        newest.insert(std::upper_bound(newest.begin(), newest.end(), attempt.timestamp, std::greater<>()),
                      attempt.timestamp);
        if (newest.size() > 2) newest.pop_back();
    }
    insertNewest(word.newestPassive, {at, form, attempt.corrected, attempt.misspelled});
}

// Takes away an attempt before the new window's start. The attempts left are
// all newer, so the newest ten left are those of the lists that remain, and
// the newest error stays while any error does.
void removeAttempt(WordStanding& word, const WordAttempts& read, const WindowAttempt& attempt,
                   std::int64_t windowStart) {
    const std::string& text = read.forms[attempt.form];
    const auto form = std::find_if(word.forms.begin(), word.forms.end(),
                                   [&](const FormStanding& standing) { return standing.text == text; });
    if (form == word.forms.end()) return;
    if (!attempt.passive) {
        eraseId(word.newestDrills, attempt.id);
        if (form->newestDrill && form->newestDrill->timestamp < windowStart) form->newestDrill.reset();
        return;
    }
    --form->passive;
    if (--word.usage == 0) word.lastSeen = 0;
    if (attempt.mistype >= 0) countMistype(word, read.mistypes[static_cast<std::size_t>(attempt.mistype)], -1);
    if (attempt.hasError()) {
        if (--word.errors == 0) word.latestError = 0;
        std::erase_if(word.newestErrors, [windowStart](std::int64_t at) { return at < windowStart; });
    }
    eraseId(word.newestPassive, attempt.id);
}

// The ranking's figures for one word; none when it does not qualify.
std::optional<RankedCandidate> rankWord(std::string_view key, const WordStanding& word, std::int64_t recentStart) {
    // Both ways to qualify need at least two errors.
    if (word.errors < 2) return std::nullopt;

    // The newest ten of real typing and the clean drills after the newest real error.
    std::vector<const RecentAttempt*> newest;
    newest.reserve(kWeighed);
    auto passive = word.newestPassive.begin();
    auto drill = word.newestDrills.begin();
    while (newest.size() < kWeighed && (passive != word.newestPassive.end() || drill != word.newestDrills.end())) {
        const bool takePassive = drill == word.newestDrills.end() ||
                                 (passive != word.newestPassive.end() && passive->at.newerThan(drill->at));
        newest.push_back(takePassive ? &*passive++ : &*drill++);
    }

    // Newest weighted 1.0 down to 0.1.
    CompensatedSum weightedAttempts, weightedErrors;
    std::int64_t correctedCount = 0, misspelledCount = 0, rawErrorCount = 0;
    for (std::size_t i = 0; i < newest.size(); ++i) {
        const auto* attempt = newest[i];
        const double weight = (11.0 - static_cast<double>(i + 1)) / 10.0;
        weightedAttempts.add(weight);
        weightedErrors.add(attempt->hasError() ? weight : 0.0);
        correctedCount += attempt->corrected ? 1 : 0;
        misspelledCount += attempt->misspelled ? 1 : 0;
        rawErrorCount += attempt->hasError() ? 1 : 0;
    }
    const double errorRate = weightedErrors.value() / weightedAttempts.value();
    const bool twoRecentErrors = word.newestErrors.size() == 2 && word.newestErrors[1] >= recentStart;
    const bool qualified = rawErrorCount >= 2 || (twoRecentErrors && word.errors >= 3 && errorRate >= 0.05);
    if (!qualified) return std::nullopt;

    // The written form: one with an apostrophe if typed, else the newest.
    const FormStanding* shown = nullptr;
    Stamp shownAt;
    bool shownApostrophe = false;
    for (const auto& form : word.forms) {
        std::optional<Stamp> at;
        if (form.passive > 0) at = form.newestPassive;
        if (form.newestDrill && (!at || form.newestDrill->newerThan(*at))) at = form.newestDrill;
        if (!at) continue;
        const bool apostrophe = hasApostrophe(form.text);
        if (!shown || (apostrophe != shownApostrophe ? apostrophe : at->newerThan(shownAt))) {
            shown = &form;
            shownAt = *at;
            shownApostrophe = apostrophe;
        }
    }
    if (!shown) return std::nullopt;

    // The most frequent corrected first attempt; among equals the greatest text.
    const std::pair<std::string, std::int64_t>* mistype = nullptr;
    for (const auto& counted : word.mistypes) {
        if (!mistype || counted.second > mistype->second ||
            (counted.second == mistype->second && counted.first > mistype->first)) {
            mistype = &counted;
        }
    }

    RankedCandidate candidate;
    candidate.key = key;
    candidate.priority = (weightedErrors.value() + 1.0) / (weightedAttempts.value() + 4.0) *
                         std::min(static_cast<double>(word.usage) / 30.0, 3.3);
    candidate.word = {
        shown->text,   mistype ? mistype->first : shown->text, errorRate, rawErrorCount, word.lastSeen, misspelledCount,
        correctedCount};
    return candidate;
}

// The record's text: numbers, and texts as their length, a colon and their
// bytes, each followed by a space.
class Writer {
public:
    void number(std::int64_t value) {
        text += std::to_string(value);
        text += ' ';
    }
    void string(std::string_view value) {
        text += std::to_string(value.size());
        text += ':';
        text += value;
        text += ' ';
    }
    std::string text;
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    bool number(std::int64_t& value) {
        const auto* end = text_.data() + text_.size();
        const auto [next, error] = std::from_chars(text_.data() + at_, end, value);
        if (error != std::errc() || next == end || *next != ' ') return false;
        at_ = static_cast<std::size_t>(next - text_.data()) + 1;
        return true;
    }
    bool count(std::size_t& value, std::size_t most) {
        std::int64_t read = 0;
        if (!number(read) || read < 0 || static_cast<std::uint64_t>(read) > most) return false;
        value = static_cast<std::size_t>(read);
        return true;
    }
    bool string(std::string& value) {
        const auto* end = text_.data() + text_.size();
        std::size_t size = 0;
        const auto [next, error] = std::from_chars(text_.data() + at_, end, size);
        if (error != std::errc() || next == end || *next != ':') return false;
        const auto from = static_cast<std::size_t>(next - text_.data()) + 1;
        if (size > text_.size() - from || from + size >= text_.size() || text_[from + size] != ' ') return false;
        value.assign(text_.substr(from, size));
        at_ = from + size + 1;
        return true;
    }
    bool done() const { return at_ == text_.size(); }
    std::size_t left() const { return text_.size() - at_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

constexpr std::string_view kMagic = "standings-2";

void writeAttempts(Writer& out, const std::vector<RecentAttempt>& list, const WindowStandings& standings) {
    out.number(static_cast<std::int64_t>(list.size()));
    for (const auto& attempt : list) {
        out.number(attempt.at.timestamp - standings.windowStart);
        out.number(standings.lastId - attempt.at.id);
        out.number(attempt.form);
        out.number((attempt.corrected ? 1 : 0) | (attempt.misspelled ? 2 : 0));
    }
}

bool readAttempts(Reader& in, std::vector<RecentAttempt>& list, const WindowStandings& standings, std::size_t forms) {
    std::size_t size = 0;
    if (!in.count(size, kWeighed)) return false;
    for (std::size_t i = 0; i < size; ++i) {
        std::int64_t timestamp = 0, id = 0, form = 0, flags = 0;
        if (!in.number(timestamp) || !in.number(id) || !in.number(form) || !in.number(flags)) return false;
        if (form < 0 || static_cast<std::size_t>(form) >= forms || flags < 0 || flags > 3) return false;
        list.push_back({{timestamp + standings.windowStart, standings.lastId - id},
                        static_cast<std::uint32_t>(form),
                        (flags & 1) != 0,
                        (flags & 2) != 0});
    }
    return true;
}

}  // namespace

std::string withoutApostrophes(std::string text) {
    eraseAll(text, "'");
    eraseAll(text, "\u2019");
    return text;
}

std::string problemWordKey(std::string text) {
    text = withoutApostrophes(std::move(text));
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::size_t WordAttempts::indexOf(std::vector<std::string>& texts, std::string_view text) {
    const auto found = std::find(texts.begin(), texts.end(), text);
    if (found != texts.end()) return static_cast<std::size_t>(found - texts.begin());
    texts.emplace_back(text);
    return texts.size() - 1;
}

void mergeWindowRead(WindowRead& into, WindowRead other) {
    into.classificationDecides = into.classificationDecides || other.classificationDecides;
    into.lastId = std::max(into.lastId, other.lastId);
    for (auto& [key, word] : other.attempts) {
        auto found = into.attempts.find(std::string_view(key));
        if (found == into.attempts.end()) {
            into.attempts.emplace(key, std::move(word));
            continue;
        }
        auto& joined = found->second;
        joined.attempts.reserve(joined.attempts.size() + word.attempts.size());
        for (auto attempt : word.attempts) {
            attempt.form = static_cast<std::uint32_t>(WordAttempts::indexOf(joined.forms, word.forms[attempt.form]));
            if (attempt.mistype >= 0) {
                attempt.mistype = static_cast<std::int32_t>(
                    WordAttempts::indexOf(joined.mistypes, word.mistypes[static_cast<std::size_t>(attempt.mistype)]));
            }
            joined.attempts.push_back(attempt);
        }
    }
}

WindowStandings standingsOf(const WindowRead& read, std::int64_t windowStart, std::int64_t recentStart) {
    WindowStandings standings;
    standings.windowStart = windowStart;
    standings.recentStart = recentStart;
    grow(standings, read);
    return standings;
}

void grow(WindowStandings& standings, const WindowRead& added) {
    standings.classificationDecides = standings.classificationDecides || added.classificationDecides;
    standings.lastId = std::max(standings.lastId, added.lastId);
    for (const auto& [key, read] : added.attempts) {
        WordStanding* word = nullptr;
        for (const auto& attempt : read.attempts) {
            if (attempt.timestamp < standings.windowStart) continue;
            if (!word) word = &standings.words[key];
            addAttempt(*word, read, attempt);
        }
    }
}

void moveOn(WindowStandings& standings, std::int64_t windowStart, std::int64_t recentStart, const WindowRead& passed) {
    for (const auto& [key, read] : passed.attempts) {
        const auto found = standings.words.find(std::string_view(key));
        if (found == standings.words.end()) continue;
        auto& word = found->second;
        for (const auto& attempt : read.attempts) {
            if (attempt.id > standings.lastId || attempt.timestamp < standings.windowStart) continue;
            if (attempt.timestamp < windowStart) removeAttempt(word, read, attempt, windowStart);
        }
        if (word.usage == 0 && word.newestDrills.empty()) standings.words.erase(found);
    }
    standings.windowStart = windowStart;
    standings.recentStart = recentStart;
}

std::vector<ProblemWord> rank(const WindowStandings& standings, const std::unordered_set<std::string>& allowedWords,
                              std::int64_t limit, std::int64_t candidateLimit) {
    std::vector<RankedCandidate> candidates;
    for (const auto& [key, word] : standings.words) {
        if (auto candidate = rankWord(key, word, standings.recentStart)) candidates.push_back(std::move(*candidate));
    }
    std::sort(candidates.begin(), candidates.end(), [](const RankedCandidate& a, const RankedCandidate& b) {
        if (a.priority != b.priority) return a.priority > b.priority;
        if (a.word.errorRate != b.word.errorRate) return a.word.errorRate > b.word.errorRate;
        if (a.word.lastSeen != b.word.lastSeen) return a.word.lastSeen > b.word.lastSeen;
        return a.key < b.key;
    });
    if (candidateLimit >= 0 && static_cast<std::int64_t>(candidates.size()) > candidateLimit) {
        candidates.resize(static_cast<std::size_t>(candidateLimit));
    }

    std::vector<ProblemWord> words;
    for (auto& candidate : candidates) {
        std::string& finalWord = candidate.word.finalWord;
        if (text::prefixCharacters(finalWord, 2).size() == finalWord.size()) continue;  // under 3 characters
        const std::string lower = text::lowercased(finalWord);
        if (!allowedWords.contains(lower) && !allowedWords.contains(withoutApostrophes(lower))) continue;
        words.push_back(std::move(candidate.word));
    }
    std::stable_sort(words.begin(), words.end(), [](const ProblemWord& a, const ProblemWord& b) {
        if (a.errorRate != b.errorRate) return a.errorRate > b.errorRate;
        if (a.totalErrors != b.totalErrors) return a.totalErrors > b.totalErrors;
        return a.lastSeen > b.lastSeen;
    });
    if (static_cast<std::int64_t>(words.size()) > std::max<std::int64_t>(limit, 0)) {
        words.resize(static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));
    }
    return words;
}

std::string encode(const WindowStandings& standings, const std::string& token) {
    Writer out;
    out.string(kMagic);
    out.string(token);
    out.number(standings.windowStart);
    out.number(standings.recentStart);
    out.number(standings.lastId);
    out.number(standings.classificationDecides ? 1 : 0);
    out.number(static_cast<std::int64_t>(standings.words.size()));
    for (const auto& [key, word] : standings.words) {
        out.string(key);
        out.number(word.usage);
        out.number(word.lastSeen);
        out.number(word.errors);
        out.number(word.latestError);
        out.number(static_cast<std::int64_t>(word.newestErrors.size()));
        for (const auto at : word.newestErrors) out.number(at - standings.windowStart);
        out.number(static_cast<std::int64_t>(word.forms.size()));
        for (const auto& form : word.forms) {
            out.string(form.text);
            out.number(form.passive);
            out.number(form.newestPassive.timestamp - standings.windowStart);
            out.number(standings.lastId - form.newestPassive.id);
            out.number(form.newestDrill ? 1 : 0);
            if (form.newestDrill) {
                out.number(form.newestDrill->timestamp - standings.windowStart);
                out.number(standings.lastId - form.newestDrill->id);
            }
        }
        out.number(static_cast<std::int64_t>(word.mistypes.size()));
        for (const auto& [mistype, count] : word.mistypes) {
            out.string(mistype);
            out.number(count);
        }
        writeAttempts(out, word.newestPassive, standings);
        writeAttempts(out, word.newestDrills, standings);
    }
    return std::move(out.text);
}

std::optional<std::pair<WindowStandings, std::string>> decode(std::string_view text) {
    Reader in(text);
    std::string magic, token;
    WindowStandings standings;
    std::int64_t decides = 0;
    std::size_t words = 0;
    if (!in.string(magic) || magic != kMagic || !in.string(token) || !in.number(standings.windowStart) ||
        !in.number(standings.recentStart) || !in.number(standings.lastId) || !in.number(decides) ||
        !in.count(words, in.left())) {
        return std::nullopt;
    }
    standings.classificationDecides = decides != 0;
    standings.words.reserve(words);
    for (std::size_t w = 0; w < words; ++w) {
        std::string key;
        WordStanding word;
        std::size_t errors = 0, forms = 0, mistypes = 0;
        if (!in.string(key) || !in.number(word.usage) || !in.number(word.lastSeen) || !in.number(word.errors) ||
            !in.number(word.latestError) || !in.count(errors, 2)) {
            return std::nullopt;
        }
        for (std::size_t e = 0; e < errors; ++e) {
            std::int64_t at = 0;
            if (!in.number(at) || at < 0) return std::nullopt;
            at += standings.windowStart;
            if (!word.newestErrors.empty() && at > word.newestErrors.back()) return std::nullopt;  // newest first
            word.newestErrors.push_back(at);
        }
        if (!in.count(forms, in.left())) return std::nullopt;
        for (std::size_t f = 0; f < forms; ++f) {
            FormStanding form;
            std::int64_t drill = 0, timestamp = 0, id = 0;
            if (!in.string(form.text) || !in.number(form.passive) || !in.number(timestamp) || !in.number(id) ||
                !in.number(drill)) {
                return std::nullopt;
            }
            form.newestPassive = {timestamp + standings.windowStart, standings.lastId - id};
            if (drill != 0) {
                if (!in.number(timestamp) || !in.number(id)) return std::nullopt;
                form.newestDrill = Stamp{timestamp + standings.windowStart, standings.lastId - id};
            }
            word.forms.push_back(std::move(form));
        }
        if (!in.count(mistypes, in.left())) return std::nullopt;
        for (std::size_t m = 0; m < mistypes; ++m) {
            std::pair<std::string, std::int64_t> counted;
            if (!in.string(counted.first) || !in.number(counted.second)) return std::nullopt;
            word.mistypes.push_back(std::move(counted));
        }
        if (!readAttempts(in, word.newestPassive, standings, forms) ||
            !readAttempts(in, word.newestDrills, standings, forms)) {
            return std::nullopt;
        }
        standings.words.emplace(std::move(key), std::move(word));
    }
    if (!in.done()) return std::nullopt;
    return std::pair{std::move(standings), std::move(token)};
}

}  // namespace tarnwick::problem_word_standings
