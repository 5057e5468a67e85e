#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dashboard/DrillEngine.hpp"
#include "ui/dashboard/TrainingPhaseViews.hpp"
#include "ui/drill/TrainingDrillView.hpp"

namespace tarnwick {

class DrillMuteButton;
class EscKeyButton;
class TrainingSingleLineTextSurface;

// The flash-card drill screen: one word at a time on a card, live accuracy,
// timer, the word counter, mute and Esc. A finished word leaves after 0.25 s
// and the next one comes 0.1 s later; keys typed in between are held by the
// engine and land on the next word. One hand-over per screen.
class FlashCardDrillView final : public QWidget {
    Q_OBJECT
public:
    enum class WordPhase { typing, completing, loading };

    struct GlyphSize {
        qreal fontSize, charWidth, charHeight;
    };
    // The card's glyph size for a word of `characters`: never estimated wider than 560 points.
    static GlyphSize sizeGlyphs(int characters);

    FlashCardDrillView(std::string drillText, DrillDiagnosis diagnosis, bool allowCorrections,
                       QWidget* parent = nullptr);
    ~FlashCardDrillView() override;
    void setCallbacks(TrainingDrillView::Callbacks callbacks) { callbacks_ = std::move(callbacks); }

    const DrillEngine& engine() const { return *engine_; }
    const std::vector<std::string>& words() const { return words_; }
    int currentWordIndex() const { return currentWordIndex_; }
    WordPhase phase() const { return phase_; }
    TrainingSingleLineTextSurface* card() const { return card_; }
    QString counterText() const;
    void exitDrill();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setUp();
    void wordFinished();
    void advance(int index);
    void showWord(int index);
    void finish(DrillCompletionReason reason);
    void syncCard();
    void stopRunning();

    std::string drillText_;
    DrillDiagnosis diagnosis_;
    TrainingDrillView::Callbacks callbacks_;
    QtDrillTimers timers_;
    std::unique_ptr<DrillEngine> engine_;
    DrillKeyFilter keys_;
    ScopedConnection engineChanged_;
    TrainingSingleLineTextSurface* card_ = nullptr;
    DrillMuteButton* mute_ = nullptr;
    EscKeyButton* exit_ = nullptr;

    std::vector<std::string> words_;
    int currentWordIndex_ = 0;
    WordPhase phase_ = WordPhase::typing;
    GlyphSize glyphs_{42, 26.04, 50.4};
    bool appeared_ = false;
    bool soundSession_ = false;
    bool finished_ = false;
};

}  // namespace tarnwick
