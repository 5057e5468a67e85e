#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drills/DrillResult.hpp"
#include "ui/drill/WordDrillScreen.hpp"

namespace tarnwick {

struct ReachTiming {
    std::string word;
    double targetTransitionMs = 0;
};

// The finger-reach drill screen: the words in text order, one at a time, and
// after each word the time of its reach (a correct `from` key, then a correct
// `to` key at once after it) with the running mean. The timings are shown only.
class FingerReachDrillView final : public WordDrillScreen {
    Q_OBJECT
public:
    struct ReachPair {
        std::string from, to;
        bool operator==(const ReachPair&) const = default;
    };

    FingerReachDrillView(std::string drillText, DrillDiagnosis diagnosis, bool allowCorrections,
                         QWidget* parent = nullptr);

    // The target's letter pair, or the home key of the finger of its first letter ("q" without one) and that letter.
    static ReachPair reachPairFor(const DrillDiagnosis& diagnosis);
    // The newest reach in `keystrokes` whose later key is at index `firstIndex` or after, in milliseconds.
    static std::optional<double> targetTransitionMs(const std::vector<DrillKeystroke>& keystrokes,
                                                    const std::string& from, const std::string& to,
                                                    std::size_t firstIndex = 0);
    static QString formatReachMs(double ms);

    const ReachPair& reachPair() const { return pair_; }
    const std::vector<ReachTiming>& reachTimings() const { return reachTimings_; }
    std::optional<double> averageReachMs() const;
    int currentWordIndex() const { return currentWordIdx_; }
    QString progressText() const;

private:
    void startWords() override;
    int surfaceCentreY() const override;
    void paintBody(QPainter& painter) override;
    void loadCurrentWord();
    void handleWordCompleted();
    void recordReachTiming();

    ReachPair pair_;
    std::vector<std::string> words_;
    int currentWordIdx_ = 0;
    std::size_t wordLogStart_ = 0;
    std::vector<ReachTiming> reachTimings_;
};

}  // namespace tarnwick
