#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "drills/DrillEngine.hpp"
#include "ui/drill/DrillKeyFilter.hpp"
#include "ui/drill/QtDrillTimers.hpp"
#include "ui/drill/TrainingDrillView.hpp"

namespace tarnwick {

class DrillMuteButton;
class DrillReasoningHeader;
class EscKeyButton;
class TrainingSingleLineTextSurface;

// The words of a drill text: split at spaces, empty pieces dropped.
std::vector<std::string> drillTextWords(const std::string& text);

// What the one-word drill screens share: the engine fed through the drill key
// filter, the reasoning header with accuracy, timer, mute and Esc, the word
// surface at 22-point cells, and one result handed over after the current event.
// Leaving hands a manualExit result, by default also before the first key.
class WordDrillScreen : public QWidget {
    Q_OBJECT
public:
    ~WordDrillScreen() override;
    void setCallbacks(TrainingDrillView::Callbacks callbacks) { callbacks_ = std::move(callbacks); }

    const DrillEngine& engine() const { return *engine_; }
    TrainingSingleLineTextSurface* surface() const { return surface_; }
    bool isFinished() const { return finished_; }
    virtual void exitDrill();

protected:
    WordDrillScreen(std::string drillText, DrillDiagnosis diagnosis, bool allowCorrections, QWidget* parent);

    DrillEngine& drillEngine() { return *engine_; }
    const std::string& drillText() const { return drillText_; }
    // Hands `result` over `delayMs` later (after the current event at least); one hand-over per screen.
    void handOver(DrillResult result, int delayMs = 0);
    void finish(DrillCompletionReason reason) {
        if (!finished_) handOver(finishEngine(reason));
    }
    DrillResult finishEngine(DrillCompletionReason reason);
    // Leaves without a result (onExit).
    void leaveWithoutResult();
    // Places the surface, sized to the engine's word, centred on `surfaceCentreY()`.
    virtual void syncSurface();

    // On first show, before the engine starts: fill the queue and load the first word.
    virtual void startWords() = 0;
    virtual int surfaceCentreY() const = 0;
    virtual QString accuracyText() const;
    virtual QColor accuracyColor() const;
    // The figures left of the mute toggle, right-aligned at `right`: accuracy and timer by default.
    virtual void paintHeaderFigures(QPainter& painter, qreal right, const QRectF& header);
    virtual void paintBody(QPainter& painter) = 0;

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void stopRunning();

    std::string drillText_;
    DrillDiagnosis diagnosis_;
    bool showsTarget_;  // whether the text holds the target at all
    TrainingDrillView::Callbacks callbacks_;
    QtDrillTimers timers_;
    std::unique_ptr<DrillEngine> engine_;
    DrillKeyFilter keys_;
    ScopedConnection engineChanged_;
    TrainingSingleLineTextSurface* surface_ = nullptr;
    DrillReasoningHeader* header_ = nullptr;
    DrillMuteButton* mute_ = nullptr;
    EscKeyButton* exit_ = nullptr;
    bool appeared_ = false;
    bool soundSession_ = false;
    bool finished_ = false;
    bool handedOver_ = false;
};

}  // namespace tarnwick
