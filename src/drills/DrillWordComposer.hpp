#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

// How a generator asks for single words: the text's length, admitted word
// lengths and the composer's tier mix and repeat spacing.
struct DrillPoolConfig {
    int wordCount = 20;
    int minWordLength = 3;
    int maxWordLength = 8;
    bool preferShortWords = false;
    double problemRatio = 0;
    double strongRatio = 0;
    double stretchRatio = 0;
    int maxRepeats = 1;
    int minRepeatGap = 0;

    // Below this many words a pool counts as thin.
    int thinThreshold() const { return wordCount / 2; }
};

namespace drill_pool {
inline constexpr DrillPoolConfig keyFocus{20, 3, 8, true, 0.55, 0.30, 0.15, 3, 6};
inline constexpr DrillPoolConfig fingerDrill{25, 3, 10, false, 0.45, 0.35, 0.20, 2, 6};
inline constexpr DrillPoolConfig speedLadder{30, 3, 8, true, 0.55, 0.30, 0.15, 2, 8};
inline constexpr DrillPoolConfig contrast{20, 3, 12, false, 0.60, 0.25, 0.15, 3, 5};
inline constexpr DrillPoolConfig bigramFlow{20, 3, 7, true, 0.50, 0.35, 0.15, 2, 8};
inline constexpr DrillPoolConfig fingerReach{20, 3, 10, false, 0.50, 0.30, 0.20, 1, 0};
inline constexpr DrillPoolConfig trigram{18, 4, 10, true, 0.55, 0.30, 0.15, 2, 8};
inline constexpr DrillPoolConfig slowBurn{20, 4, 10, false, 0.0, 0.0, 0.0, 1, 0};
inline constexpr DrillPoolConfig rhythmBuilder{20, 3, 5, true, 0.0, 0.0, 0.0, 1, 0};
inline constexpr DrillPoolConfig wordReplay{15, 3, 15, false, 1.0, 0.0, 0.0, 3, 4};
}  // namespace drill_pool

enum class WordTier { problem, strong, stretch };

// One candidate word of a drill text.
struct ScoredWord {
    std::string word;
    WordTier tier = WordTier::stretch;
    double errorRate = 0;
    std::int64_t frequency = 0;
};

// The seeded generator of the composer: xorshift64, a seed of 0 counts as 1.
class XorShiftGenerator {
public:
    explicit XorShiftGenerator(std::uint64_t seed) : state_(seed == 0 ? 1 : seed) {}
    std::uint64_t next();
    // Uniform in [0, bound); bound > 0.
    std::uint64_t below(std::uint64_t bound);
    template <typename T>
    void shuffle(std::vector<T>& items) {
        if (items.size() < 2) return;
        for (std::size_t i = 0; i + 1 < items.size(); ++i) {
            const auto j = i + static_cast<std::size_t>(below(items.size() - i));
            if (i != j) std::swap(items[i], items[j]);
        }
    }

private:
    std::uint64_t state_;
};

// The word sequence of one drill text: problem words (highest error rate
// first, repeated up to `maxRepeats`) spread among shuffled strong and stretch
// words in their shares, repeats pushed at least `minRepeatGap` apart. At most
// `wordCount` words; the same pool, settings and seed give the same list.
std::vector<std::string> composeDrillWordList(const std::vector<ScoredWord>& words, const DrillPoolConfig& config,
                                              std::uint64_t seed);

}  // namespace tarnwick
