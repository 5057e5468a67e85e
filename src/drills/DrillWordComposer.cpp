#include "drills/DrillWordComposer.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

std::uint64_t XorShiftGenerator::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
}

std::uint64_t XorShiftGenerator::below(std::uint64_t bound) {
    auto product = static_cast<unsigned __int128>(next()) * bound;
    auto low = static_cast<std::uint64_t>(product);
    if (low < bound) {
        const std::uint64_t threshold = (0 - bound) % bound;
        while (low < threshold) {
            product = static_cast<unsigned __int128>(next()) * bound;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<std::uint64_t>(product >> 64);
}

namespace {

int roundedShare(double ratio, int count) { return static_cast<int>(std::round(ratio * count)); }

// Whether moving the words at j and k would put a repeat within `gap - 1` of either.
bool wouldRepeatNearby(const std::vector<std::string>& lower, std::size_t j, std::size_t k, std::size_t gap) {
    auto near = [&](std::size_t at, const std::string& word) {
        const std::size_t from = at >= gap - 1 ? at - (gap - 1) : 0;
        const std::size_t to = std::min(lower.size() - 1, at + gap - 1);
        for (std::size_t p = from; p <= to; ++p) {
            if (p == j || p == k) continue;
            if (lower[p] == word) return true;
        }
        return false;
    };
    return near(j, lower[k]) || near(k, lower[j]);
}

void spaceRepeats(std::vector<std::string>& words, std::size_t gap) {
    std::vector<std::string> lower;
    lower.reserve(words.size());
    for (const auto& w : words) lower.push_back(text::lowercased(w));
    const std::size_t count = words.size();
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < std::min(i + gap, count); ++j) {
            if (lower[j] != lower[i]) continue;
            for (std::size_t k = 0; k < count; ++k) {
                if (k == i || k == j) continue;
                const auto dist = [](std::size_t a, std::size_t b) { return a > b ? a - b : b - a; };
                if (dist(k, i) < gap || dist(k, j) < gap) continue;
                if (lower[k] == lower[i]) continue;
                if (wouldRepeatNearby(lower, j, k, gap)) continue;
                std::swap(words[j], words[k]);
                std::swap(lower[j], lower[k]);
                break;
            }
        }
    }
}

}  // namespace

std::vector<std::string> composeDrillWordList(const std::vector<ScoredWord>& pool, const DrillPoolConfig& config,
                                              std::uint64_t seed) {
    if (pool.empty()) return {};
    XorShiftGenerator rng(seed);
    std::vector<ScoredWord> problem;
    std::vector<std::string> strong, stretch;
    std::unordered_set<std::string> seen;
    for (const auto& entry : pool) {
        if (!seen.insert(text::lowercased(entry.word)).second) continue;
        switch (entry.tier) {
            case WordTier::problem: problem.push_back(entry); break;
            case WordTier::strong: strong.push_back(entry.word); break;
            case WordTier::stretch: stretch.push_back(entry.word); break;
        }
    }
    std::stable_sort(problem.begin(), problem.end(),
                     [](const ScoredWord& a, const ScoredWord& b) { return a.errorRate > b.errorRate; });
    rng.shuffle(strong);
    rng.shuffle(stretch);

    const int n = config.wordCount;
    const int strongTake = std::min(roundedShare(config.strongRatio, n), static_cast<int>(strong.size()));
    const int stretchTake = std::min(roundedShare(config.stretchRatio, n), static_cast<int>(stretch.size()));
    const int problemSlots = n - std::max(strongTake, 0) - std::max(stretchTake, 0);
    int budget = std::max(problemSlots, 0);

    std::vector<int> reps;
    for (std::size_t i = 0; i < problem.size() && budget >= 1; ++i) {
        const int r = std::min(budget, config.maxRepeats);
        reps.push_back(r);
        budget -= r;
    }
    std::vector<std::string> problemSequence;
    const int rounds = reps.empty() ? 0 : *std::max_element(reps.begin(), reps.end());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < reps.size(); ++i) {
            if (reps[i] > round) problemSequence.push_back(problem[i].word);
        }
    }

    std::vector<std::string> filler;
    const auto problemLength = static_cast<int>(problemSequence.size());
    if (problemLength < problemSlots) {
        std::vector<std::string> leftovers(strong.begin() + std::max(strongTake, 0), strong.end());
        leftovers.insert(leftovers.end(), stretch.begin() + std::max(stretchTake, 0), stretch.end());
        const auto wanted = static_cast<std::size_t>(std::max(problemSlots, 0) - problemLength);
        filler.assign(leftovers.begin(), leftovers.begin() + static_cast<std::ptrdiff_t>(std::min(wanted, leftovers.size())));
    }

    const int total = problemLength + std::max(strongTake, 0) + std::max(stretchTake, 0) + static_cast<int>(filler.size());
    const int count = std::min(n, total);
    if (count < 1) return {};
    std::vector<std::string> support(strong.begin(), strong.begin() + std::max(strongTake, 0));
    support.insert(support.end(), filler.begin(), filler.end());
    rng.shuffle(support);
    std::vector<std::string> takenStretch(stretch.begin(), stretch.begin() + std::max(stretchTake, 0));
    rng.shuffle(takenStretch);
    support.insert(support.end(), takenStretch.begin(), takenStretch.end());

    const int p = std::min(problemLength, count);
    const int s = std::min(count - p, static_cast<int>(support.size()));
    std::vector<std::string> result;
    if (problemSequence.empty()) {
        result.assign(support.begin(), support.begin() + std::min(count, static_cast<int>(support.size())));
    } else if (s == 0) {
        result.assign(problemSequence.begin(), problemSequence.begin() + p);
    } else {
        const int steps = p + s;
        double fraction = 0;
        std::size_t nextProblem = 0, nextSupport = 0;
        for (int step = 0; step < steps; ++step) {
            fraction += static_cast<double>(p) / steps;
            if (fraction >= 0.5 && nextProblem < problemSequence.size()) {
                result.push_back(problemSequence[nextProblem++]);
                fraction -= 1.0;
            } else if (nextSupport < static_cast<std::size_t>(s)) {
                result.push_back(support[nextSupport++]);
            } else if (nextProblem < problemSequence.size()) {
                result.push_back(problemSequence[nextProblem++]);
                fraction -= 1.0;
            }
        }
        if (result.size() > static_cast<std::size_t>(count)) result.resize(static_cast<std::size_t>(count));
    }
    if (config.maxRepeats >= 2 && config.minRepeatGap >= 2) {
        spaceRepeats(result, static_cast<std::size_t>(config.minRepeatGap));
    }
    return result;
}

}  // namespace tarnwick
