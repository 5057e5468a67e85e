#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "drills/SpeedLadderEngine.hpp"
#include "settings/SettingsStore.hpp"
#include "ui/drill/DrillKeyFilter.hpp"
#include "ui/drill/QtDrillTimers.hpp"
#include "ui/drill/TrainingDrillView.hpp"

class QTimer;

namespace tarnwick {

class DrillMuteButton;
class DrillReasoningHeader;
class EscKeyButton;
class SpeedGaugeView;

// What the word lane draws: the engine's visible words and the current word's slots.
struct SpeedLadderLaneState {
    std::vector<VisibleWord> words;
    std::vector<CharState> charStates;
    int currentCharIndex = 0;
    bool isComplete = false;
    TrainingCursorStyle cursorStyle = TrainingCursorStyle::smoothCaret;
};

// The lane the ladder's words scroll through, in the engine's lane
// coordinates: a soft glow, then each visible word as a row of glyphs (its
// characters and its trailing space) with the caret mark under the slot to
// type. One accessible paragraph named by the current word.
class SpeedLadderLane final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kGlyphPixelSize = 46;
    static constexpr qreal kGlyphSpacing = 2;

    explicit SpeedLadderLane(QWidget* parent = nullptr);
    void setState(SpeedLadderLaneState state);
    const SpeedLadderLaneState& state() const { return state_; }

    // The colour of slot `slot` of `word`; `slotState` is none outside the current word's states.
    static QColor glyphColor(const VisibleWord& word, std::optional<CharState> slotState, bool caretHere);
    // The caret mark under a glyph's box: a 2 × 42 bar at its left edge, or an underline across it.
    static QRectF caretRect(const QRectF& glyph, TrainingCursorStyle style);
    // The horizontal centre of a word's row of `characters` glyphs.
    static qreal rowCentreX(const VisibleWord& word, int characters);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QPixmap& glyphImage(const std::string& character, const QColor& colour, const QSizeF& cell, qreal ratio);

    SpeedLadderLaneState state_;
    QPixmap glow_;
    std::map<std::pair<std::string, QRgb>, QPixmap> glyphs_;
    qreal glyphRatio_ = 0;
};

// The speed-ladder screen: words scroll from right to left, faster with every
// completed word, until the last five words average below 90 % or the user
// leaves. The engine is ticked every 16 ms on the monotonic clock; keys reach
// it only through the drill key filter. Escape, the exit button and the
// accuracy floor each hand over one result; the screen never leaves without one.
class SpeedLadderDrillView final : public QWidget {
    Q_OBJECT
public:
    // Answers the user's usual speed on the current layout (words per minute).
    using BaselineRead = std::function<void(std::function<void(double)>)>;

    static constexpr double kStartingWpm = 60;

    SpeedLadderDrillView(DrillDiagnosis diagnosis, std::vector<std::string> words, QWidget* parent = nullptr,
                         std::function<double()> now = {});
    ~SpeedLadderDrillView() override;
    void setCallbacks(TrainingDrillView::Callbacks callbacks) { callbacks_ = std::move(callbacks); }
    void setBaselineRead(BaselineRead read) { baselineRead_ = std::move(read); }

    const SpeedLadderEngine& engine() const { return engine_; }
    SpeedLadderLane* lane() const { return lane_; }
    SpeedGaugeView* gauge() const { return gauge_; }
    // The exit button's action.
    void exitDrill();
    // Advances the run to the clock's current time (what each frame does).
    void tick();

    // Live accuracy cut to a whole number, then "%".
    static QString accuracyText(double accuracy);
    // Dot k (0 … 4, left to right) of the last five finished words' accuracies.
    static QColor accuracyDotColor(const std::vector<double>& rollingAccuracies, int k);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void syncViews();
    void handOver();
    void stopRunning();

    DrillDiagnosis diagnosis_;
    TrainingDrillView::Callbacks callbacks_;
    BaselineRead baselineRead_;
    std::function<double()> now_;
    SpeedLadderEngine engine_;
    DrillKeyFilter keys_;
    ScopedConnection engineChanged_;
    QTimer* frames_ = nullptr;
    SpeedLadderLane* lane_ = nullptr;
    QWidget* readout_ = nullptr;
    SpeedGaugeView* gauge_ = nullptr;
    DrillReasoningHeader* header_ = nullptr;
    DrillMuteButton* mute_ = nullptr;
    EscKeyButton* exit_ = nullptr;
    QRect dotsRect_;
    bool appeared_ = false;
    bool soundSession_ = false;
    bool handedOver_ = false;
};

}  // namespace tarnwick
