#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillResult.hpp"
#include "drills/PreDrillSnapshot.hpp"
#include "models/records/DrillRecords.hpp"
#include "results/ResultsDisplayConfig.hpp"
#include "results/ResultsHistory.hpp"
#include "results/TargetAccuracyMeasures.hpp"
#include "results/TrainingResultsFigures.hpp"
#include "results/TrainingResultsPayload.hpp"
#include "shared/Signal.hpp"
#include "ui/shared/AccessibleElements.hpp"

class QShortcut;
class QVariantAnimation;

namespace tarnwick {

class ActionButton;
class ChartTooltipAnchor;
class DrillNumbersCard;
class DrillRepChart;
class CountUpNumber;
class EscKeyButton;
class FadeSlideIn;
class PersonalBestBadge;
class SpeedGaugeView;
class ShortcutHintBadge;

// The results of a finished drill: the verdict, its numbers and a bar per
// word (single-target flow drills), the hero number with coaching and cards
// (other drills), or the clear time and splits (a gauntlet); then Try Again
// (Ctrl+T), Next (Return) and Back (Esc, also its key cap in the corner). A
// personal best wears a badge under that key cap. Its first frame needs
// nothing from the database: the payload is computed when the screen is built
// and kept for its life.
class TrainingResultsView final : public QWidget, public AccessibleElementSource {
    Q_OBJECT
public:
    struct Inputs {
        DrillResult result;
        DrillDiagnosis diagnosis;
        PreDrillSnapshot snapshot;
        bool persistsResults = true;
        std::optional<DrillDiagnosis> planNextDiagnosis;
        bool isPlanSession = false;
        // What the shell worked out when it built the screen; made here when absent.
        std::optional<TrainingResultsPayload> payload;
    };
    struct Callbacks {
        std::function<void()> onTryAgain;
        std::function<void()> onBackToDashboard;
        std::function<void(const DrillDiagnosis&)> onNextDrill;  // absent: no next drill
    };

    enum class Layout { repSeries, standard, gauntlet };

    // `history` is read to choose the verdict copy; the showing is recorded
    // into it once the screen appears (stored, standard drills not left early).
    TrainingResultsView(Inputs inputs, DrillResultCopy::History& history, QWidget* parent = nullptr);
    ~TrainingResultsView() override;

    void setCallbacks(Callbacks callbacks);
    // The drill's coaching once worked out; none while pending.
    void setCoaching(std::optional<ResultsCoachingLines> coaching);
    // The drill type's recent stored sessions, newest first: the last session
    // to compare with and the personal best.
    void setHistory(const std::vector<DrillSession>& rows);
    // The words of the last session, stored at `timestampMs`: the target's
    // figure in it, which the change under a target's hero compares with.
    // Words of another session than the last are ignored.
    void setLastSessionWords(std::int64_t timestampMs, const std::vector<DrillWordAttempt>& words, bool slipsRetyped);
    // The ranked drills to suggest the next one from; used only outside a
    // plan session while no next drill is known.
    void setNextDrillCandidates(const std::vector<DrillDiagnosis>& ranked);
    const std::optional<DrillDiagnosis>& nextDiagnosis() const { return nextDiagnosis_; }
    // The drill of the plan's next step, once the finished step is recorded.
    // It takes the place of a drill chosen from the candidates; a plan
    // session's own next drill stays.
    void setPlannedNextDiagnosis(const std::optional<DrillDiagnosis>& next);
    // The drilled keys' and words' first and current accuracy, for the rows' hover panels.
    void setTargetProgress(const ResultsHistory::TargetProgress& progress);
    const std::optional<ResultsHistory::ProgressMap>& keyProgress() const { return keyProgress_; }
    const std::optional<ResultsHistory::ProgressMap>& wordProgress() const { return wordProgress_; }
    // The rows of the accuracy card that open a progress panel, by the owner id of
    // their panel ("baseline.hover.<key>", "word.hover.<word>"), where last painted.
    std::vector<std::pair<std::string, QRectF>> hoverRows() const;
    // The content of the panel a row opens; none for an id not painted.
    std::optional<TargetAccuracyMeasures::ProgressPanel> hoverPanelContent(const std::string& id) const;
    // Every hover anchor has one item, the whole row.
    static std::optional<int> anchorIndex(QPointF point, const QRectF& rect);
    // What the plan holds next (stored standard drills); shown in the footer.
    void setNextPlannedTarget(TrainingResultsFigures::NextPlannedTarget next);
    const TrainingResultsFigures::NextPlannedTarget& nextPlannedTarget() const { return nextPlanned_; }
    // The drilled target's accuracy change over the week, once loaded.
    void setWeeklyDelta(std::optional<TargetAccuracyMeasures::WeeklyDelta> delta);
    const std::optional<TargetAccuracyMeasures::WeeklyDelta>& weeklyDelta() const { return weeklyDelta_; }
    bool isPB() const { return isPB_; }
    // The personal-best badge has come in (it shows while this holds and the drill shows a badge).
    bool pbVisible() const { return pbVisible_; }
    PersonalBestBadge* personalBestBadge() const { return pbBadge_; }
    EscKeyButton* escKeyButton() const { return escKey_; }
    DrillNumbersCard* numbersCard() const { return numbersCard_; }
    DrillRepChart* repChart() const { return repChart_; }
    const std::optional<TrainingResultsFigures::LastSession>& lastSession() const { return lastSession_; }
    // Keeps a subscription for as long as the screen lives.
    void holdConnection(ScopedConnection connection) { connections_.push_back(std::move(connection)); }

    Layout layout() const { return layout_; }
    const TrainingResultsPayload& payload() const { return payload_; }
    ResultsDisplayConfig displayConfig() const;
    bool hasNextShortcut() const;
    // Ends the reveal at once, as with reduced motion.
    void finishReveal();

    ActionButton* tryAgainButton() const { return tryAgain_; }
    ActionButton* mainButton() const { return main_; }
    ShortcutHintBadge* tryAgainBadge() const { return tryAgainBadge_; }
    ShortcutHintBadge* mainBadge() const { return mainBadge_; }

    static constexpr QSize kSize{800, 500};
    // The titles of the rep-series layout before its series is known.
    static constexpr const char* kPlaceholderTitle = "Reading this drill";
    static constexpr const char* kPlaceholderText = "Rep data is being prepared.";

    std::vector<Element> accessibleElements() const override;
    // A gauntlet's three cards (stuck on, checkpoint splits, key focus), left
    // to right, in the screen's coordinates; each opens its panel on hover.
    static QRectF gauntletCardRect(int index);
    // The gauntlet's action-button row, which toasts keep clear of.
    QWidget* gauntletButtonsRegion() const { return buttonsRegion_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Reveal {
        bool hero = false, delta = false, coach = false, cards = false, buttons = false;
    };

    void buildButtons();
    void layoutButtons();
    void updateHintBadges(bool animated);
    void placeHintBadges();
    void startReveal();
    void recordShownCopy();
    void advanceToNext();
    void updateAccessibleText();
    void buildRepSeriesCards();
    void layoutChildren();
    void showPersonalBest();
    // Records a painted key or word row (in painter coordinates) and gives it its hover anchor.
    void addHoverRow(QPainter& painter, const QRectF& rect, const std::string& target, double accuracy, bool isWord);

    // Each hands the layout's painter (RepSeriesResultsHeader,
    // StandardResultsHero, GauntletResultsHero) what it shows now.
    void paintRepSeries(QPainter& painter);
    void paintStandard(QPainter& painter);
    void paintGauntlet(QPainter& painter);
    // The cards row of either layout: the gauntlet's three cards, or the speed,
    // accuracy and suggested-next cards (ResultsSpeedCard, ResultsAccuracyCard,
    // ResultsSuggestedNextCard).
    void paintCards(QPainter& painter);
    void addGauntletAnchors();

    Inputs inputs_;
    DrillResultCopy::History& history_;
    Callbacks callbacks_;
    TrainingResultsPayload payload_;
    std::vector<double> perWordWPMs_;
    std::optional<ResultsCoachingLines> coaching_;
    std::optional<DrillDiagnosis> nextDiagnosis_;
    std::optional<TrainingResultsFigures::LastSession> lastSession_;
    TrainingResultsFigures::NextPlannedTarget nextPlanned_;
    std::optional<TargetAccuracyMeasures::WeeklyDelta> weeklyDelta_;
    SpeedGaugeView* speedGauge_ = nullptr;  // never shown; rendered into the speed ladder's card
    Layout layout_ = Layout::standard;
    bool isPB_ = false;
    bool nextFromPlan_ = false;
    std::optional<ResultsHistory::ProgressMap> keyProgress_;
    std::optional<ResultsHistory::ProgressMap> wordProgress_;
    struct HoverRow {
        QRectF rect;
        std::string target;
        double accuracy = 0;
        bool isWord = false;
    };
    std::map<std::string, HoverRow> hoverRows_;
    std::map<std::string, ChartTooltipAnchor*> hoverAnchors_;
    // The cards row rises 20 points into place as it fades in; the mouse passes
    // through it to the screen's hover anchors.
    FadeSlideIn* cardsHolder_ = nullptr;
    std::optional<QPointF> cardsOrigin_;  // while the cards paint: where their row stands

    Reveal reveal_;
    // Each revealed section fades in from 0; 1 once shown (and at once under reduced motion).
    struct Fades {
        qreal hero = 1, delta = 1, coach = 1, insight = 1;
    };
    void fadeIn(qreal Fades::*section, int ms);
    void fadeInButtons(int ms);
    Fades fades_;
    std::vector<QPointer<QVariantAnimation>> fadeAnimations_;
    std::uint64_t revealGeneration_ = 0;  // a reveal step runs only while its generation is current
    bool appeared_ = false;
    bool pbVisible_ = false;
    bool pbStepReached_ = false;  // the reveal has passed the personal-best step

    ActionButton* tryAgain_ = nullptr;
    ActionButton* main_ = nullptr;
    ShortcutHintBadge* tryAgainBadge_ = nullptr;
    ShortcutHintBadge* mainBadge_ = nullptr;
    EscKeyButton* escKey_ = nullptr;
    PersonalBestBadge* pbBadge_ = nullptr;
    DrillNumbersCard* numbersCard_ = nullptr;  // rep series only
    DrillRepChart* repChart_ = nullptr;        // rep series only
    QShortcut* nextShortcut_ = nullptr;
    QWidget* buttonsRegion_ = nullptr;  // gauntlet only
    CountUpNumber* heroNumber_ = nullptr;  // standard layout only; counts up from 0 on the reveal
    QVariantAnimation* cardsCountUp_ = nullptr;  // the speed card's WPM, from 0 as the cards appear
    double cardsCountValue_ = 0;
    std::vector<ScopedConnection> connections_;
};

}  // namespace tarnwick
