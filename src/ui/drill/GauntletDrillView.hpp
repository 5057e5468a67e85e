#pragma once

#include <QElapsedTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/drill/WordDrillScreen.hpp"

namespace tarnwick {

struct GauntletHardestCheckpoint {
    std::optional<std::string> word;
    std::optional<int> resetCount;
    std::optional<std::string> topErrorKey;
};

// The gauntlet screen: 25 words in five checkpoints of five, easiest first,
// typed without corrections; a wrong key sends the user back to the first word
// of the checkpoint while the stopwatch runs on. The run hands over its time,
// splits and hardest checkpoint 0.35 s after the last word.
class GauntletDrillView final : public WordDrillScreen {
    Q_OBJECT
public:
    // Answers the fastest earlier run on the target, or none.
    using PersonalBestRead = std::function<void(std::function<void(std::optional<std::int64_t>)>)>;

    struct RowFit {
        double scale = 1;
        double spacing = 20;
    };

    GauntletDrillView(std::string drillText, DrillDiagnosis diagnosis, QWidget* parent = nullptr);
    void setPersonalBestRead(PersonalBestRead read) { personalBestRead_ = std::move(read); }

    static std::optional<std::set<std::uint8_t>> targetLettersOf(const DrillDiagnosis& diagnosis);
    static std::vector<std::vector<std::string>> buildCheckpoints(const std::string& text,
                                                                  const std::optional<std::set<std::uint8_t>>& letters);
    static RowFit fitWordRow(std::vector<std::string> words, int activeIndex, bool activeHasTrailingSlot,
                             double availableWidth);
    static QString stopwatchText(std::int64_t ms);
    GauntletHardestCheckpoint hardestCheckpoint() const;

    const std::vector<std::vector<std::string>>& checkpoints() const { return checkpointWords_; }
    int currentCheckpoint() const { return currentCheckpoint_; }
    int currentWordInCheckpoint() const { return currentWordInCheckpoint_; }
    bool showsSlowDownHint() const { return showSlowDownHint_; }
    bool showsFirstSessionHint() const { return showFirstSessionHint_; }
    bool isResetting() const { return checkpointResetInProgress_; }
    const std::vector<std::int64_t>& checkpointSplits() const { return checkpointSplits_; }
    const std::map<int, int>& resetsPerCheckpoint() const { return resetsPerCheckpoint_; }
    void exitDrill() override;

    // The run's bookkeeping of one wrong key, also reachable without the screen's timing.
    void recordReset(const std::string& typed);

private:
    void startWords() override;
    int surfaceCentreY() const override;
    void syncSurface() override;
    void paintHeaderFigures(QPainter& painter, qreal right, const QRectF& header) override;
    void paintBody(QPainter& painter) override;

    const std::vector<std::string>& currentCheckpointWords() const;
    std::optional<std::string> currentWord() const;
    void loadWord();
    void handleKeystroke(bool correct, const std::string& typed);
    void handleWrongKey(const std::string& typed);
    void restartCheckpoint();
    void handleWordCompleted();
    void enterNextCheckpoint();
    void completeDrill();
    void updateStopwatch();
    void addGauntletFields(DrillResult& result) const;
    bool activeHasTrailingSlot() const;
    RowFit currentFit() const;

    std::optional<std::set<std::uint8_t>> targetLetters_;
    PersonalBestRead personalBestRead_;
    std::vector<std::vector<std::string>> checkpointWords_;
    int currentCheckpoint_ = 0;
    int currentWordInCheckpoint_ = 0;
    std::int64_t stopwatchMs_ = 0;
    std::optional<QElapsedTimer> drillStart_;
    std::int64_t checkpointStartMs_ = 0;
    std::vector<std::int64_t> checkpointSplits_;
    std::optional<std::int64_t> pbTimeMs_;
    bool showFirstSessionHint_ = true;
    std::map<int, int> resetsPerCheckpoint_;
    std::map<std::string, int> resetCountPerWord_;
    std::map<int, std::string> resetTriggerWord_;
    std::map<int, std::map<std::string, int>> resetTopErrorKeyByCheckpoint_;
    std::map<int, int> consecutiveResetsByCheckpoint_;
    std::set<int> slowDownShownForCheckpoint_;
    bool showSlowDownHint_ = false;
    double checkpointRowOpacity_ = 1;
    bool activeWordAmberPulse_ = false;
    bool checkpointResetInProgress_ = false;
    bool checkpointTransitionInProgress_ = false;
    std::optional<int> dotSpringCheckpoint_;
    bool didCompleteDrill_ = false;
};

}  // namespace tarnwick
