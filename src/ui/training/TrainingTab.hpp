#pragma once

#include <QColor>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/records/DrillRecords.hpp"
#include "shared/Signal.hpp"
#include "training/TrainingFocusLayoutMetrics.hpp"
#include "training/TrainingStore.hpp"
#include "ui/shared/DashboardEnvironment.hpp"
#include "ui/training/TrainingCardPaint.hpp"
#include "ui/training/TrainingRail.hpp"

class QShortcut;

namespace tarnwick {

class AppToastCenter;
class AccessibleTextRegion;
class ActionButton;
class BigramVizCard;
class ShortcutHintBadge;
class TrainingFocusKindChip;
class TrainingMistypeOverflowButton;
class TrainingPlainButton;

// The Training tab: a rail of the ranked focus targets of the open curriculum
// session and of the watchlist beside the selected row's card, the baseline
// card during the first five days, a loading card before the first snapshot
// and the cleared card with the graduated patterns when nothing is queued.
// Sizes come from TrainingFocusLayoutMetrics. A click on the card's button or
// Return, wherever the window's focus is, starts what the card shows (a focus
// target starts a plan of it and the targets ranked after it); holding Ctrl
// shows "⏎" on that button. Ctrl+T starts the plan of every target, Ctrl+1…5
// the store's launchable diagnoses (in the window the sidebar's tab keys come
// first). While shown it starts the store and asks it for a `foreground` refresh.
// The rail's rows, the cards' chips and buttons are widgets of their own; the
// texts the tab paints have invisible labels over them, so screen readers
// reach and name every part of it. The rail is TrainingRail; each card is
// painted by its own painter (TrainingLoadingCard, TrainingBaselineCard,
// TrainingTargetCard, TrainingWatchlistCard, TrainingClearedCard).
class TrainingTab final : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, baseline, targets, watchlist, cleared };

    struct Dependencies {
        std::shared_ptr<TrainingStore> store;  // required
        StartDrill onStartDrill;
        StartPlanDrill onStartPlanDrill;
        // The drill-text cache: the prepared text of a drill (none on a miss) and
        // the stop of the preparation, which every drill start calls first.
        std::function<std::optional<std::string>(const DrillDiagnosis&)> cachedText;
        std::function<void()> cancelPrewarm;
        // Prepares the texts of what the tab offers now; called each time it appears.
        std::function<void()> prewarmDrillTexts;
        // The keyboard layout the key-move card places its keys on; none: the snapshot's.
        std::function<std::string()> currentLayoutID;
        AppToastCenter* toastCenter = nullptr;  // none: no toasts
        // Hands the improvements waiting to be celebrated to `done` on the
        // main thread; none, or a failed read: no graduation toast.
        std::function<void(std::function<void(std::vector<DrillAttribution>)> done)> fetchPendingCelebrations;
        // Stamps the rows as celebrated; a failure is left for the next hour.
        std::function<void(std::vector<std::int64_t> ids)> markCelebrated;
        // Seconds on a steady scale, which the Return debounce counts; none: the monotonic clock.
        std::function<double()> nowSeconds;
    };

    static constexpr const char* kPracticeMilestoneToastID = "practice-milestone";
    static constexpr const char* kGraduationToastID = "graduation";

    explicit TrainingTab(Dependencies dependencies, QWidget* parent = nullptr);
    ~TrainingTab() override;

    State state() const;
    // The selected focus target or watchlist pattern; none shows the first target.
    const std::optional<std::string>& selectedId() const { return selectedId_; }
    void select(std::optional<std::string> id);
    // Ctrl+1…5: starts the launchable diagnosis at `index` (0-based); false when there is none.
    bool startDiagnosis(int index);
    // Ctrl+T: the plan of every focus target, else the first launchable diagnosis.
    bool startAll();
    // Starts what the card shows; false in the loading, baseline and cleared states.
    bool startSelected();
    // The store's diagnoses this tab may start.
    std::vector<DrillDiagnosis> launchableDiagnoses() const;
    // The recent mistypes the shown target card lists, those behind its "+N more"
    // button and where that button is; none without a target card or mistypes.
    struct MistypeRows {
        VisibleMistypeRows rows;
        QRectF overflow;  // empty when every row shows
    };
    std::optional<MistypeRows> mistypeRows() const;
    // The movement card of the shown key-move target; none when the card has no movement to show.
    QWidget* movementCard() const;
    // The drill button of the shown target or watchlist card; none without one.
    ActionButton* drillButton() const;
    // The cleared card's "Drill watchlist" and "Refresh …" buttons; none without them.
    QWidget* clearedWatchlistButton() const;
    ActionButton* clearedRefreshButton() const;
    // The shown target card's "+N more" mistypes button; none when every row shows.
    TrainingMistypeOverflowButton* mistypeOverflowButton() const;
    // The card's header chip; none before a card was shown.
    const TrainingFocusKindChip* headerChip() const { return chip_; }
    // The texts a screen reader reads on the card, in order.
    QStringList accessibleCardTexts() const;
    // The "⏎" hint over the card's drill button, shown while Ctrl is held; none
    // before a card with a drill button was shown.
    const ShortcutHintBadge* returnBadge() const;
    // A drill request of a card: the focus target (`rank`) or watchlist pattern
    // with `id` starts its drill; `refresh` asks the store for a fresh look at
    // the graduated pattern. False when the id names nothing of its list.
    bool handleDrill(const std::string& id, TrainingFocusDrillSource source);
    // What Return and the card's drill button start: none while loading, collecting
    // the baseline, or with nothing queued.
    struct DrillRequest {
        std::string id;
        TrainingFocusDrillSource source = TrainingFocusDrillSource::rank;
        bool operator==(const DrillRequest&) const = default;
    };
    std::optional<DrillRequest> returnShortcutTarget() const;
    // Clicks the rail row showing `id` ("" for the cleared row); false when no row shows it.
    bool clickRailRow(const std::string& id);

    static constexpr double kReturnDebounceSeconds = 0.35;
    static constexpr qreal kHeaderHeight = 46;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void storeChanged();
    void placeReturnBadge(bool animated);
    void startDrill(const DrillDiagnosis& diagnosis);
    void startPlan(const std::vector<DrillDiagnosis>& plan);
    std::string layoutID() const;
    // Places or removes the tab's child widgets (the rail's rows, the card's
    // chip, text labels, movement card, drill button, mistype anchor and
    // footer buttons) for the current state and size, one step each.
    void syncChildren();
    void syncChip(const QRectF& card, const TrainingFocusLayoutMetrics& m);
    void syncMovementCard(const TrainingFocusTarget* target, const QRectF& card, const TrainingFocusLayoutMetrics& m);
    void syncDrillButton(const TrainingFocusTarget* target, const WatchlistPattern* pattern, const QRectF& card,
                         const TrainingFocusLayoutMetrics& m);
    void syncMistypeOverflow(const TrainingFocusTarget* target);
    void syncClearedButtons(bool cleared, const QRectF& card, const TrainingFocusLayoutMetrics& m);
    void keepToastsClearOf(QWidget* button);
    void raiseInReadingOrder();
    std::vector<TrainingFocusMistypePair> mistypePairs(const std::string& targetId) const;
    void toggleMistypePanel();
    void showPracticeMilestoneToastIfNeeded();
    void showGraduationToast(const std::vector<DrillAttribution>& attributions);
    const std::vector<TrainingFocusTarget>& targets() const;
    const std::vector<WatchlistPattern>& watchlist() const;
    const WatchlistPattern* selectedPattern() const;
    const TrainingFocusTarget* selectedTarget() const;
    void repairSelection(const std::vector<std::string>& newIds);
    TrainingFocusLayoutMetrics metrics() const;
    QRectF railRect() const;
    QRectF cardRect() const;
    QRectF drillButtonRect() const;
    QRectF clearedWatchlistButtonRect() const;
    QRectF clearedRefreshButtonRect() const;
    std::vector<TrainingRail::Row> railRows() const;
    void railRowClicked(std::size_t index);
    using TextRegions = TrainingCardTextRegions;
    // Paints the card of the current state, and when `regions` is given adds the card's texts to it.
    void paintCard(QPainter& painter, TextRegions* regions);
    // The header chip's title and colour for the current state and card.
    std::pair<QString, QColor> chipContent() const;
    void syncRail();
    void syncTextRegions();
    void syncShortcuts();
    bool canStartAll() const;

    Dependencies dependencies_;
    TrainingRail rail_;
    std::optional<std::string> selectedId_;
    std::vector<std::string> targetIds_;  // the ids the selection was last repaired against
    double lastReturnAt_ = -1;
    bool lastShowDrillNudge_ = false;
    ScopedConnection storeConnection_;
    ScopedConnection hintsConnection_;  // Ctrl held, for the Return hint
    ShortcutHintBadge* returnBadge_ = nullptr;
    BigramVizCard* movementCard_ = nullptr;
    ActionButton* drillButton_ = nullptr;
    std::optional<std::pair<std::string, std::string>> drillButtonFor_;  // what it starts, its meta
    std::optional<std::pair<std::string, std::string>> movementCardFor_;  // target id, layout
    TrainingMistypeOverflowButton* mistypeOverflow_ = nullptr;  // where the mistype panel opens
    std::string mistypePanelOwner_;
    TrainingFocusKindChip* chip_ = nullptr;
    TrainingPlainButton* clearedWatchlist_ = nullptr;
    ActionButton* clearedRefresh_ = nullptr;
    std::string clearedRefreshFor_;  // the glyph it names
    std::vector<AccessibleTextRegion*> textRegions_;
    QShortcut* startAllShortcut_ = nullptr;
    std::vector<QShortcut*> diagnosisShortcuts_;
};

}  // namespace tarnwick
