#pragma once

#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "drills/DrillEngine.hpp"
#include "ui/drill/DrillKeyFilter.hpp"
#include "ui/drill/QtDrillTimers.hpp"
#include "ui/drill/DrillTargetMarks.hpp"

namespace tarnwick {

class ClassicDrillTypingSurfaceView;
class DrillMuteButton;
class DrillReasoningHeader;
class EscKeyButton;

// The accuracy and speed phases of a classic drill: after 10 word boundaries
// in a row at a running accuracy of 95 % or more (and 10 words), the speed
// phase begins, once.
struct PhaseTracker {
    enum class Phase { accuracy, speed };
    Phase phase = Phase::accuracy;
    int sustainedAccuracyStreak = 0;
    int wordsCompleted = 0;
    std::optional<int> phaseTransitionWordIndex;

    // One word boundary at the drill's running accuracy; true when the speed phase began here.
    bool recordWordBoundary(double accuracy);
};

// The classic drill screen: the whole text in wrapped lines, live speed,
// accuracy and timer, the mute toggle and the Esc button. It owns its typing
// engine; keys reach it only through the drill key filter while it runs. One
// hand-over per screen: `onComplete` with the result, or `onExit` when left
// before any key.
class TrainingDrillView final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onAppear;
        std::function<void(const DrillResult&)> onComplete;
        std::function<void()> onExit;
    };

    TrainingDrillView(std::string drillText, DrillDiagnosis diagnosis, double startDelay, bool allowsOnboardingExit,
                      bool allowCorrections, QWidget* parent = nullptr);
    ~TrainingDrillView() override;
    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

    const std::string& drillText() const { return drillText_; }
    const DrillEngine& engine() const { return *engine_; }
    const PhaseTracker& phaseTracker() const { return phaseTracker_; }
    const DrillTargetMarks& targetMarks() const { return marks_; }
    ClassicDrillTypingSurfaceView* surface() const { return surface_; }
    bool isFinished() const { return finished_; }
    double userAverageWpm() const { return userAverageWpm_; }
    void setUserAverageWpm(double wpm);
    // Answers the user's stored average speed on the current layout, or none; asked once, on first show.
    using AverageWpmRead = std::function<void(std::function<void(std::optional<double>)>)>;
    void setAverageWpmRead(AverageWpmRead read) { averageWpmRead_ = std::move(read); }

    // The exit button and the engine's Escape.
    void exitDrill();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void startEngine();
    void handleKeystroke(bool correct, const std::string& typed);
    void recordWordBoundary();
    void completeDrill(DrillCompletionReason reason);
    void syncSurface();
    void placeSurface();
    void stopRunning();

    std::string drillText_;
    DrillDiagnosis diagnosis_;
    double startDelay_;
    bool allowsOnboardingExit_;
    Callbacks callbacks_;
    DrillTargetMarks marks_;
    bool showsTarget_;  // whether the text holds the target at all
    QtDrillTimers timers_;
    std::unique_ptr<DrillEngine> engine_;
    DrillKeyFilter keys_;
    ScopedConnection engineChanged_;
    ClassicDrillTypingSurfaceView* surface_ = nullptr;
    DrillReasoningHeader* header_ = nullptr;
    DrillMuteButton* mute_ = nullptr;
    EscKeyButton* exit_ = nullptr;
    QVariantAnimation wpmBounce_;

    PhaseTracker phaseTracker_;
    int accuracyPhaseCorrect_ = 0;
    int accuracyPhaseTotal_ = 0;
    std::optional<double> speedPhaseStartTime_;
    int speedPhaseCorrectCount_ = 0;
    double userAverageWpm_ = 83.0;
    AverageWpmRead averageWpmRead_;
    bool appeared_ = false;
    bool soundSession_ = false;
    bool finished_ = false;
};

}  // namespace tarnwick
