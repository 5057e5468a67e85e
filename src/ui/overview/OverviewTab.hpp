#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/DashboardToolbarCoordinator.hpp"
#include "app/SidebarTab.hpp"
#include "overview/HeroBonusData.hpp"
#include "overview/OverviewData.hpp"
#include "shared/Signal.hpp"
#include "ui/shared/DashboardEnvironment.hpp"
#include "ui/overview/AppRowContent.hpp"
#include "ui/overview/CorrectionRateCard.hpp"
#include "ui/overview/PeakWpmCard.hpp"
#include "ui/overview/TimeLostCard.hpp"
#include "ui/overview/TopAppsCard.hpp"
#include "ui/overview/UpNextCard.hpp"
#include "ui/overview/WordAccuracyCard.hpp"
#include "ui/overview/WordsTypedCard.hpp"
#include "view_components/ShareableCard.hpp"

class QGridLayout;
class QShortcut;
class QStackedLayout;

namespace tarnwick {

class AppIcons;
class OverviewShareView;
class OverviewStore;

// The Overview tab: six cards that sum up one time range (word accuracy,
// WPM, time lost or Up Next, words typed, correction rate, top apps), and a
// second face, share mode, that lays out chosen cards around a hero panel and
// copies them as one picture. The tab owns no figures: it starts the store
// once the database runs, tells it which range is on screen, asks it for a
// `foreground` refresh and for the Up Next plan, and stops it when it goes.
// While shown it lends the window toolbar its range picker and share button;
// Ctrl+T starts the Up Next drills.
class OverviewTab final : public QWidget {
    Q_OBJECT
public:
    struct RescoreState {
        bool isRunning = false;
        double progress = 0;
    };

    struct Dependencies {
        std::shared_ptr<OverviewStore> store;                       // required
        DashboardToolbarCoordinator* toolbarCoordinator = nullptr;  // none: no toolbar controls
        ValueBinding<SidebarTab> selectedTab;
        ValueBinding<bool> isShareMode;  // none: a flag of the tab's own
        StartDrill onStartDrill;
        StartPlanDrill onStartPlanDrill;
        // Whether the database runs; asked every 50 ms until it does. None: it runs.
        std::function<bool()> isDatabaseRunning;
        // The typing languages' display names, in the settings' order; none: the settings store's.
        std::function<std::vector<std::string>()> typingLanguageNames;
        // Whether stored scores are being recomputed; none: never.
        std::function<RescoreState()> rescoreState;
        // Calls its argument on the GUI thread after the re-scoring state
        // changed, until the connection goes; none: the state is polled.
        std::function<ScopedConnection(std::function<void()>)> observeRescore;
        // Reads a share-mode hero card's 30-day series off the GUI thread;
        // none: the bonus panels draw without them.
        std::function<void(ShareableCard, HeroBonusLoader::Apply)> loadHeroBonus;
        WordAccuracyCard::RowsFetch languageRows;  // none: the process-wide database
        AppIconProvider appIcons;                  // none: the generic application icon
        std::function<std::chrono::system_clock::time_point()> now;  // none: the system clock
    };

    explicit OverviewTab(Dependencies dependencies, QWidget* parent = nullptr);
    ~OverviewTab() override;

    OverviewTimeRange range() const { return range_; }
    void setRange(OverviewTimeRange range);
    bool animateValues() const { return animateValues_; }
    bool showTrends() const { return showTrends_; }
    bool isShareMode() const;
    bool hasToolbarRegistration() const { return toolbarRegistrationToken_.has_value(); }
    bool isPlanShortcutEnabled() const;

    void registerToolbar();
    void unregisterToolbar();
    void enterShareMode();
    void leaveShareMode();
    void dismissUpNext();
    void startPlanTraining(const std::vector<DrillDiagnosis>& items);
    void openTraining();
    void startPlanFromShortcut();

    // The cards of the grid face.
    WordAccuracyCard* wordAccuracyCard() const { return wordAccuracy_; }
    PeakWpmCard* peakWpmCard() const { return peakWpm_; }
    TimeLostCard* timeLostCard() const { return timeLost_; }
    UpNextCard* upNextCard() const { return upNext_; }
    WordsTypedCard* wordsTypedCard() const { return wordsTyped_; }
    CorrectionRateCard* correctionRateCard() const { return correctionRate_; }
    TopAppsCard* topAppsCard() const { return topApps_; }
    QWidget* gridFace() const { return grid_; }
    OverviewShareView* shareView() const { return share_; }

    static constexpr int databasePollMs = 50;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void faceAppeared();
    void faceDisappeared();
    // Whether it revealed the figures (and showed them) now.
    bool revealValues();
    void revealTrends();
    void showRescoreState();
    void loadWhenDatabaseRuns();
    void load();
    void rangeChanged();
    void requestShownRange();
    void retryStaleRange();
    void updateCards();
    void showFace();
    std::vector<std::string> languageNames() const;
    RescoreState currentRescoreState() const;
    std::chrono::system_clock::time_point now() const;

    Dependencies deps_;
    OverviewTimeRange range_ = OverviewTimeRange::today;
    bool animateValues_ = false;
    bool showTrends_ = false;
    bool ownShareMode_ = false;
    bool faceShown_ = false;
    std::optional<DashboardToolbarCoordinator::RegistrationToken> toolbarRegistrationToken_;
    QStackedLayout* faces_;
    QWidget* grid_;
    QGridLayout* gridLayout_;
    WordAccuracyCard* wordAccuracy_;
    PeakWpmCard* peakWpm_;
    TimeLostCard* timeLost_;
    UpNextCard* upNext_;
    WordsTypedCard* wordsTyped_;
    CorrectionRateCard* correctionRate_;
    TopAppsCard* topApps_;
    OverviewShareView* share_ = nullptr;
    QShortcut* planShortcut_;
    QTimer databasePoll_;
    QTimer trendsDelay_;
    QTimer rescorePoll_;
    // The store drops a request for the shown range within its foreground
    // spacing of another refresh; while that range stays stale it is asked
    // for again once the spacing has passed.
    QTimer staleRangeRetry_;
    ScopedConnection storeConnection_;
    ScopedConnection settingsConnection_;
    ScopedConnection rescoreConnection_;
};

// The tab as the window's tab factory builds it: over the process-wide store,
// the window's toolbar, navigation and drill launchers, and the database
// manager of the environment (else the process-wide one).
OverviewTab* makeOverviewTab(std::shared_ptr<OverviewStore> store, const TabViewContext& context, AppIcons& icons);

}  // namespace tarnwick
