#include "learner/LearnerQueries.hpp"

#include <nlohmann/json.hpp>

#include "shared/UnicodeText.hpp"

namespace tarnwick::learner {

namespace {

std::int64_t nonNegative(const std::optional<std::int64_t>& value) { return value && *value > 0 ? *value : 0; }

}  // namespace

WindowCounts countsOf(const learner_queries::WindowSums& sums) {
    return {nonNegative(sums.occurrences), nonNegative(sums.errors)};
}

WindowCounts fetchKeyWindowCount(const std::string& inputSourceId, const std::string& key, std::int64_t sinceMs,
                                 Connection& db) {
    return countsOf(learner_queries::keyWindowSums(db, inputSourceId, key, sinceMs));
}

std::map<std::string, WindowCounts> fetchKeyWindowCounts(const std::string& inputSourceId, std::int64_t sinceMs,
                                                         Connection& db) {
    std::map<std::string, WindowCounts> counts;
    learner_queries::visitKeyWindowSums(db, inputSourceId, sinceMs, [&](const learner_queries::KeyWindowRow& row) {
        if (!row.keyChar || row.keyChar->empty()) return;
        counts[std::string(*row.keyChar)] = countsOf(row.sums);
    });
    return counts;
}

WindowCounts fetchTransitionWindowCount(const std::string& inputSourceId, const std::string& fromChar,
                                        const std::string& toChar, std::int64_t sinceMs, Connection& db) {
    return countsOf(learner_queries::transitionWindowSums(db, inputSourceId, fromChar, toChar, sinceMs));
}

void TrigramWindowTally::add(std::string_view finalWord, std::optional<std::string_view> errorPositions) {
    auto found = trigramsOfWord_.find(std::string(finalWord));
    if (found == trigramsOfWord_.end()) {
        const auto tracked = [](char32_t c) { return (c >= U'a' && c <= U'z') || c == U'\''; };
        Slots slots;
        const std::u32string word = text::scalars(text::lowercased(std::string(finalWord)));
        for (std::size_t i = 0; i + 3 <= word.size(); ++i) {
            if (!tracked(word[i]) || !tracked(word[i + 1]) || !tracked(word[i + 2])) continue;
            slots.emplace_back(&counts_[text::fromScalars(word.substr(i, 3))], static_cast<std::int64_t>(i));
        }
        found = trigramsOfWord_.emplace(std::string(finalWord), std::move(slots)).first;
    }
    if (found->second.empty()) return;
    errorPositions_.clear();
    if (errorPositions && *errorPositions != "[]") {
        const auto parsed = nlohmann::json::parse(*errorPositions, nullptr, false);
        if (parsed.is_array()) {
            for (const auto& position : parsed) {
                if (position.is_number_integer()) errorPositions_.push_back(position.get<std::int64_t>());
            }
        }
    }
    for (const auto& [entry, start] : found->second) {
        ++entry->occurrences;
        for (std::int64_t position : errorPositions_) {
            if (position >= start && position < start + 3) {
                ++entry->errors;
                break;
            }
        }
    }
}

std::map<std::string, WindowCounts> fetchTrigramWindowCounts(const std::string& inputSourceId, std::int64_t sinceMs,
                                                             Connection& db, std::int64_t fromMs,
                                                             std::int64_t untilMs) {
    TrigramWindowTally tally;
    learner_queries::visitTrigramWindowWords(
        db, inputSourceId, sinceMs, fromMs, untilMs,
        [&](const learner_queries::TrigramWindowWord& word) { tally.add(word.finalWord, word.errorPositions); });
    return tally.take();
}

}  // namespace tarnwick::learner
