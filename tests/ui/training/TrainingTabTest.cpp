#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "tests/ui/support/Screenshots.hpp"
#include "shared/BootClock.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "training/TrainingStore.hpp"
#include "ui/shared/AppToastHost.hpp"
#include "ui/shared/AppToastSurface.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/Cards.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "tests/ui/support/WindowFrame.hpp"
#include "tests/ui/support/Eventually.hpp"
#include "ui/training/TrainingFocusDrillHelp.hpp"
#include "ui/training/TrainingFocusViews.hpp"
#include "ui/training/TrainingTab.hpp"
#include "view_components/AppToastCenter.hpp"

using namespace tarnwick;

namespace {

TrainingFocusTarget focusTarget(int rank, TrainingFocusTarget::Kind kind, const std::string& glyph, DrillType type) {
    TrainingFocusTarget target;
    target.id = std::to_string(100 + rank);
    target.plannedStepId = 100 + rank;
    target.rank = rank;
    target.kind = kind;
    target.drillType = type;
    target.glyph = glyph;
    target.count = 1234;
    target.errorCount = 152;
    target.rate = 12.3;
    target.duration = targetDurationMinutes(type);
    target.gain = 1.8;
    target.diagnosisPlainLanguage = "Your recent typing shows this target costs more accuracy than nearby patterns.";
    return target;
}

WatchlistPattern pattern(const std::string& glyph, double rate) {
    return {glyph, glyph, 12500, rate, 2, 0.2, "You stumble here too, but it shows up less often than today's focus targets."};
}

constexpr const char* kLayout = "com.apple.keylayout.US";

// A store whose loads run at once and return `next`.
struct TrainingTabHarness {
    TrainingSnapshot next;
    std::shared_ptr<TrainingStore> store;
    std::vector<DrillDiagnosis> started;
    std::vector<std::optional<std::string>> startedTexts;
    std::vector<std::vector<DrillDiagnosis>> plans;
    int cancels = 0;
    int loads = 0;
    bool holdLoads = false;  // loads asked for meanwhile never answer
    std::vector<std::function<void()>> held;
    double clockSeconds = 1000;  // the tab's steady clock: moves when a test moves it

    TrainingTabHarness() {
        next.layoutID = kLayout;
        TrainingStore::Dependencies deps;
        deps.currentLayoutID = [] { return std::string(kLayout); };
        deps.runInBackground = [this](std::function<void()> job) {
            if (holdLoads) held.push_back(std::move(job));
            else job();
        };
        deps.snapshotLoader = [this](DatabaseManager*, const TrainingStore::LoadContext&, std::stop_token) {
            ++loads;
            return next;
        };
        store = TrainingStore::create(std::move(deps));
    }
    std::unique_ptr<TrainingTab> makeTab(std::function<void()> prewarm = {}) {
        TrainingTab::Dependencies view;
        view.store = store;
        view.prewarmDrillTexts = std::move(prewarm);
        view.onStartDrill = [this](const DrillDiagnosis& diagnosis, std::optional<std::string> text) {
            started.push_back(diagnosis);
            startedTexts.push_back(std::move(text));
        };
        view.onStartPlanDrill = [this](const std::vector<DrillDiagnosis>& plan) { plans.push_back(plan); };
        // Only the key drills have a prepared text.
        view.cachedText = [](const DrillDiagnosis& diagnosis) -> std::optional<std::string> {
            if (diagnosis.drillType != DrillType::keyFocus) return std::nullopt;
            return "prepared " + diagnosis.target;
        };
        view.cancelPrewarm = [this] { ++cancels; };
        view.nowSeconds = [this] { return clockSeconds; };
        return std::make_unique<TrainingTab>(std::move(view));
    }
    void load() {
        store->requestRefresh(TrainingStore::RefreshReasonKind::manual);
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    }
};

// The window with the tab as it is now.
void shoot(test::WindowFrame& frame, const QString& state) {
    EXPECT_FALSE(frame.save(QStringLiteral("training-") + state).isNull());
}

TEST(TrainingTab, ShowsEachStateFromTheSnapshot) {
    TrainingTabHarness h;
    auto tab = h.makeTab();
    test::WindowFrame frame;  // the real window around the tab
    frame.setTab(SidebarTab::training, *tab);
    h.holdLoads = true;  // the first load, asked for on appearing, stays out
    frame.show();
    EXPECT_EQ(tab->state(), TrainingTab::State::loading);
    shoot(frame, QStringLiteral("loading"));
    h.holdLoads = false;
    for (auto& job : std::exchange(h.held, {})) job();

    h.next.daysCollected = 3;
    h.load();
    EXPECT_EQ(tab->state(), TrainingTab::State::baseline);
    shoot(frame, QStringLiteral("baseline-day3"));

    h.next.daysCollected.reset();
    h.next.graduated = {{"sfb", "pattern", TrainingGraduatedPattern::Status::due},
                        {"shift_chord", "shift_chord", TrainingGraduatedPattern::Status::holding}};
    h.load();
    EXPECT_EQ(tab->state(), TrainingTab::State::cleared);
    shoot(frame, QStringLiteral("cleared"));

    // More graduations than one line holds: the chips wrap, an overflow tag counts the rest.
    const auto twoPatterns = h.next.graduated;
    for (int i = 0; i < 12; ++i) {
        h.next.graduated.push_back({"p" + std::to_string(i), std::string("ab") + char('c' + i) + "→x",
                                    i % 3 ? TrainingGraduatedPattern::Status::holding : TrainingGraduatedPattern::Status::due});
    }
    h.load();
    shoot(frame, QStringLiteral("cleared-many"));
    h.next.graduated = twoPatterns;

    // Without graduations the cleared card says the queue is clear.
    h.next.graduated.clear();
    h.load();
    EXPECT_EQ(tab->state(), TrainingTab::State::cleared);
    shoot(frame, QStringLiteral("cleared-none"));
    h.next.graduated = twoPatterns;

    h.next.targets = {focusTarget(1, TrainingFocusTarget::Kind::key, "e", DrillType::keyFocus),
                      focusTarget(2, TrainingFocusTarget::Kind::move, "t→h", DrillType::bigramFlow),
                      focusTarget(3, TrainingFocusTarget::Kind::word, "because", DrillType::wordReplay)};
    h.next.mistypePairsByTargetId["101"] = {{"teh", "the"}, {"teh", "the"}, {"hte", "the"}, {"x", "x"}};
    h.load();
    EXPECT_EQ(tab->state(), TrainingTab::State::targets);
    EXPECT_EQ(tab->movementCard(), nullptr);  // a key has no movement
    shoot(frame, QStringLiteral("target"));

    // A key move placed on the layout: the movement card fills the drill-help column.
    tab->select("102");
    ASSERT_NE(tab->movementCard(), nullptr);
    shoot(frame, QStringLiteral("target-move"));
    EXPECT_TRUE(tab->movementCard()->isVisibleTo(tab.get()));

    // A word with more recent mistypes than its column holds: one row fewer than fit, then "+2 more".
    tab->select("103");
    EXPECT_EQ(tab->movementCard(), nullptr);
    {
        std::vector<TrainingFocusMistypePair> many;
        for (int i = 0; i < 30; ++i) many.push_back({"becuase" + std::to_string(i), "because"});
        h.next.mistypePairsByTargetId["103"] = many;
        h.load();
        const auto crowded = tab->mistypeRows();
        ASSERT_TRUE(crowded);
        const std::size_t fit = crowded->rows.shown.size() + 1;
        EXPECT_EQ(crowded->rows.hidden, 30 - crowded->rows.shown.size());
        many.resize(fit + 1);
        many.push_back(many.front());  // a repeat does not count
        h.next.mistypePairsByTargetId["103"] = many;
        h.load();
        const auto rows = tab->mistypeRows();
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->rows.hidden, 2u);
        EXPECT_FALSE(rows->overflow.isEmpty());
        shoot(frame, QStringLiteral("target-word"));
    }

    // Twelve watchlist patterns: more than the rail holds, so an overflow row counts the rest.
    for (int i = 0; i < 12; ++i) h.next.watchlist.push_back(pattern(std::string("q→") + char('a' + i), 48.6 - i));
    h.load();
    tab->select("q→a");
    EXPECT_EQ(tab->state(), TrainingTab::State::watchlist);
    shoot(frame, QStringLiteral("watchlist"));
}

std::vector<std::string> glyphs(const std::vector<DrillDiagnosis>& plan) {
    std::vector<std::string> list;
    for (const auto& diagnosis : plan) list.push_back(diagnosis.target);
    return list;
}

DrillDiagnosis storeDiagnosis(DrillType type, const std::string& target, std::optional<std::int64_t> step = {}) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = type;
    diagnosis.target = target;
    diagnosis.plannedStepId = step;
    diagnosis.explanation = "from the store";
    return diagnosis;
}

TEST(TrainingTab, ReturnCtrlTAndCtrlDigitStartTheExpectedDrill) {
    TrainingTabHarness h;
    h.next.targets = {focusTarget(1, TrainingFocusTarget::Kind::key, "e", DrillType::keyFocus),
                      focusTarget(2, TrainingFocusTarget::Kind::move, "t→h", DrillType::bigramFlow),
                      focusTarget(3, TrainingFocusTarget::Kind::word, "because", DrillType::wordReplay)};
    // The mode drills are never started from the tab: Ctrl+1 is the key drill, Ctrl+2 the planned step.
    h.next.diagnoses = {storeDiagnosis(DrillType::slowBurn, "slow"), storeDiagnosis(DrillType::keyFocus, "k"),
                        storeDiagnosis(DrillType::rhythmBuilder, "r"),
                        storeDiagnosis(DrillType::bigramFlow, "planned t→h", 102)};
    auto tab = h.makeTab();
    tab->resize(1000, 700);
    tab->show();
    QApplication::setActiveWindow(tab.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(tab.get()));
    h.load();
    ASSERT_EQ(tab->state(), TrainingTab::State::targets);
    ASSERT_EQ(tab->launchableDiagnoses().size(), 2u);

    // Return: the shown (first) target and the ones ranked after it; the planned step keeps the store's drill.
    QTest::keyClick(tab.get(), Qt::Key_Return);
    ASSERT_EQ(h.plans.size(), 1u);
    EXPECT_EQ(glyphs(h.plans[0]), (std::vector<std::string>{"e", "planned t→h", "because"}));
    EXPECT_EQ(h.plans[0][1].explanation, "from the store");
    EXPECT_EQ(h.cancels, 1);

    // Ctrl+1 starts the first launchable diagnosis with its prepared text; Ctrl+2 one without.
    QTest::keyClick(tab.get(), Qt::Key_1, Qt::ControlModifier);
    ASSERT_EQ(h.started.size(), 1u);
    EXPECT_EQ(h.started[0].target, "k");
    EXPECT_EQ(h.startedTexts[0], "prepared k");
    QTest::keyClick(tab.get(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(h.started.size(), 2u);
    EXPECT_EQ(h.started[1].plannedStepId, 102);
    EXPECT_FALSE(h.startedTexts[1]);
    QTest::keyClick(tab.get(), Qt::Key_3, Qt::ControlModifier);  // no third launchable diagnosis
    EXPECT_EQ(h.started.size(), 2u);
    EXPECT_EQ(h.cancels, 3);

    // The second target selected: Return plans targets 2 and 3; Ctrl+T still plans them all.
    ASSERT_TRUE(tab->clickRailRow("102"));
    h.clockSeconds += 0.4;  // past the first Return's debounce
    QTest::keyClick(tab.get(), Qt::Key_Return);
    QTest::keyClick(tab.get(), Qt::Key_Return);  // within 0.35 s: ignored
    ASSERT_EQ(h.plans.size(), 2u);
    EXPECT_EQ(glyphs(h.plans[1]), (std::vector<std::string>{"planned t→h", "because"}));
    QTest::keyClick(tab.get(), Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(h.plans.size(), 3u);
    EXPECT_EQ(h.plans[2].size(), 3u);

    // No targets: Ctrl+T starts the first launchable diagnosis; with none, nothing.
    h.next.targets.clear();
    h.load();
    QTest::keyClick(tab.get(), Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(h.started.size(), 3u);
    EXPECT_EQ(h.started[2].target, "k");
    h.next.diagnoses = {storeDiagnosis(DrillType::codeDrill, "code")};
    h.load();
    EXPECT_FALSE(tab->startAll());
    EXPECT_FALSE(tab->startDiagnosis(0));
    EXPECT_EQ(h.plans.size(), 3u);
    EXPECT_EQ(h.started.size(), 3u);
}

TEST(TrainingTab, RailSelectsTargetsAndWatchlistPatternsAndReturnStartsWhatTheCardShows) {
    TrainingTabHarness h;
    h.next.targets = {focusTarget(1, TrainingFocusTarget::Kind::key, "e", DrillType::keyFocus),
                      focusTarget(2, TrainingFocusTarget::Kind::move, "t→h", DrillType::bigramFlow)};
    h.next.watchlist = {pattern("q→u", 35)};
    auto tab = h.makeTab();
    tab->resize(1000, 700);
    h.load();
    EXPECT_EQ(tab->state(), TrainingTab::State::targets);
    EXPECT_FALSE(tab->clickRailRow(""));  // no cleared row while there are targets

    ASSERT_TRUE(tab->clickRailRow("q→u"));
    EXPECT_EQ(tab->state(), TrainingTab::State::watchlist);
    ASSERT_TRUE(tab->startSelected());
    EXPECT_EQ(h.started.back().drillType, DrillType::bigramFlow);
    EXPECT_EQ(h.started.back().target, "q→u");
    EXPECT_FALSE(h.started.back().plannedStepId);
    EXPECT_DOUBLE_EQ(h.started.back().severity, 0.35);

    // New targets keep a watchlist selection that is still listed...
    h.next.targets = {focusTarget(2, TrainingFocusTarget::Kind::move, "t→h", DrillType::bigramFlow),
                      focusTarget(3, TrainingFocusTarget::Kind::word, "because", DrillType::wordReplay)};
    h.load();
    EXPECT_EQ(tab->selectedId(), "q→u");
    // ...and move one that is not to the first new target.
    h.next.watchlist.clear();
    h.next.targets = {focusTarget(3, TrainingFocusTarget::Kind::word, "because", DrillType::wordReplay),
                      focusTarget(4, TrainingFocusTarget::Kind::key, "k", DrillType::keyFocus)};
    h.load();
    EXPECT_EQ(tab->selectedId(), "103");
    EXPECT_EQ(tab->state(), TrainingTab::State::targets);

    // The card's drill button starts the shown target's plan.
    ASSERT_TRUE(tab->clickRailRow("104"));
    ASSERT_NE(tab->drillButton(), nullptr);
    EXPECT_EQ(tab->drillButton()->content().title, QStringLiteral("Drill k"));
    tab->drillButton()->click();
    ASSERT_EQ(h.plans.size(), 1u);
    EXPECT_EQ(h.plans.back().size(), 1u);
    EXPECT_EQ(h.plans.back().front().plannedStepId, 104);

    // No targets left: the cleared card, whose rail row clears the selection; nothing starts.
    h.next.targets.clear();
    h.load();
    EXPECT_EQ(tab->state(), TrainingTab::State::cleared);
    ASSERT_TRUE(tab->clickRailRow(""));
    EXPECT_FALSE(tab->selectedId());
    EXPECT_FALSE(tab->startSelected());
    EXPECT_EQ(tab->drillButton(), nullptr);
}

TEST(TrainingTab, DrillRequestsGoByTheirSource) {
    using Source = TrainingFocusDrillSource;
    using Request = TrainingTab::DrillRequest;
    TrainingTabHarness h;
    h.next.targets = {focusTarget(1, TrainingFocusTarget::Kind::key, "e", DrillType::keyFocus)};
    h.next.watchlist = {pattern("q→u", 35)};
    h.next.graduated = {{"sfb", "pattern", TrainingGraduatedPattern::Status::due}};
    auto tab = h.makeTab();
    tab->resize(1000, 700);
    EXPECT_FALSE(tab->handleDrill("101", Source::rank));  // no snapshot yet
    h.load();

    EXPECT_EQ(tab->returnShortcutTarget(), (Request{"101", Source::rank}));
    tab->select("q→u");
    EXPECT_EQ(tab->returnShortcutTarget(), (Request{"q→u", Source::watchlist}));

    // Each id is looked up in its own list only.
    const struct {
        const char* id;
        Source source;
        bool starts;
    } cases[] = {
        {"101", Source::rank, true},       {"q→u", Source::watchlist, true}, {"q→u", Source::rank, false},
        {"101", Source::watchlist, false}, {"999", Source::rank, false},
    };
    for (const auto& c : cases) {
        const auto before = h.started.size() + h.plans.size();
        EXPECT_EQ(tab->handleDrill(c.id, c.source), c.starts) << c.id;
        EXPECT_EQ(h.started.size() + h.plans.size(), before + (c.starts ? 1 : 0)) << c.id;
    }
    ASSERT_EQ(h.plans.size(), 1u);
    EXPECT_EQ(h.plans[0][0].plannedStepId, 101);
    ASSERT_EQ(h.started.size(), 1u);
    EXPECT_EQ(h.started[0].target, "q→u");

    // A refresh starts no drill: the store loads again.
    const int loads = h.loads;
    const auto started = h.started.size();
    EXPECT_TRUE(tab->handleDrill("sfb", Source::refresh));
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_EQ(h.loads, loads + 1);
    EXPECT_EQ(h.started.size(), started);

    // Nothing queued: Return has nothing to start.
    h.next.targets.clear();
    h.next.watchlist.clear();
    h.load();
    EXPECT_EQ(tab->state(), TrainingTab::State::cleared);
    EXPECT_FALSE(tab->returnShortcutTarget());
}

TEST(TrainingTargetCard, DrillHelpAndEvidenceTexts) {
    using Kind = TrainingFocusTarget::Kind;
    auto move = focusTarget(2, Kind::move, "t→h", DrillType::bigramFlow);
    const auto placed = trainingFocusDrillHelp(move, kLayout);
    ASSERT_TRUE(placed.vizInput);
    EXPECT_EQ(placed.vizInput->from, "t");
    EXPECT_EQ(placed.vizInput->to, "h");
    EXPECT_EQ(placed.vizInput->fromFinger, FingerID::leftIndex);
    EXPECT_EQ(placed.vizInput->toFinger, FingerID::rightIndex);
    EXPECT_EQ(placed.vizInput->movementType, BigramMovementType::alt);
    const std::string timing = "Practices the timing between keys so nearby words stop inheriting the same miss.";
    EXPECT_EQ(placed.fallbackText, timing);
    // A layout that resolves to nothing, or letters that cannot be read: the sentence alone.
    EXPECT_EQ(trainingFocusDrillHelp(move, "xkb:nowhere"), (TrainingFocusDrillHelpContent{timing, std::nullopt}));
    move.glyph = "→";
    EXPECT_FALSE(trainingFocusDrillHelp(move, kLayout).vizInput);
    const auto key = focusTarget(1, Kind::key, "e", DrillType::keyFocus);
    EXPECT_EQ(trainingFocusDrillHelp(key, kLayout),
              (TrainingFocusDrillHelpContent{"Builds cleaner hits on this key inside short, real-word reps.", std::nullopt}));

    const struct {
        Kind kind;
        DrillType type;
        DrillFormat format;
        std::int64_t count, errors;
        double rate;
        const char *summary, *counts, *meta;
    } cases[] = {
        {Kind::word, DrillType::wordReplay, DrillFormat::flashCards, 40, 5, 12.34, "Mistyped 12.3% of the time",
         "5 misses out of 40 times typed", "3 min"},
        {Kind::word, DrillType::wordReplay, DrillFormat::classic, 40, 1, 2.5, "Mistyped 2.5% of the time",
         "1 miss out of 40 times typed", "Classic · 3 min"},
        {Kind::key, DrillType::keyFocus, DrillFormat::gauntlet, 123456, 12345, 10, "Missed 10.0% of the time",
         "12,345 misses out of 123,456 times typed", "Gauntlet · 3 min"},
        {Kind::move, DrillType::bigramFlow, DrillFormat::classic, 9, 0, 0, "Breaks 0.0% of the time",
         "0 misses out of 9 times typed", "3 min"},
        {Kind::key, DrillType::keyFocus, DrillFormat::classic, 0, 0, 0, "Building recent evidence", nullptr, "3 min"},
    };
    for (const auto& c : cases) {
        auto target = focusTarget(1, c.kind, "x", c.type);
        target.exerciseFormat = c.format;
        target.count = c.count;
        target.errorCount = c.errors;
        target.rate = c.rate;
        target.duration = 3;
        EXPECT_EQ(trainingEvidenceSummary(target), c.summary);
        if (c.counts) {
            EXPECT_EQ(trainingEvidenceCountSummary(target), c.counts);
        }
        EXPECT_EQ(trainingDrillMetaText(target), c.meta) << c.summary;
    }
    auto gauntlet = focusTarget(1, Kind::key, "e", DrillType::keyFocus);
    gauntlet.exerciseFormat = DrillFormat::gauntlet;
    EXPECT_EQ(trainingFocusDrillHelpText(gauntlet),
              "Checkpoint reps with no backspace. A wrong key restarts the current row so clean hits become automatic.");
}

// The window around a tab: counts the Return presses passed on to it.
class ReturnCounter final : public QWidget {
public:
    int passedOn = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return) ++passedOn;
    }
};

// Return belongs to the tab only while its card offers a drill; otherwise it
// goes on to the window. Ctrl held shows the "⏎" badge at the drill button's
// top-right corner, on the target and watchlist cards only.
TEST(TrainingTab, ReturnPassesWithoutADrillOnTheCardAndCtrlShowsItsHint) {
    TrainingTabHarness h;
    ReturnCounter window;
    auto hints = ShortcutHintState::create();
    provideShortcutHintState(&window, *hints);
    auto* tab = h.makeTab().release();
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(tab);
    window.resize(1000, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(QApplication::focusWidget(), tab);
    hints->modifierChanged(true);
    const auto badgeShown = [&] { return tab->returnBadge() && tab->returnBadge()->isShown(); };

    ASSERT_EQ(tab->state(), TrainingTab::State::loading);
    QTest::keyClick(tab, Qt::Key_Return);
    EXPECT_EQ(window.passedOn, 1);
    EXPECT_FALSE(badgeShown());
    h.next.daysCollected = 2;
    h.load();
    ASSERT_EQ(tab->state(), TrainingTab::State::baseline);
    QTest::keyClick(tab, Qt::Key_Return);
    EXPECT_EQ(window.passedOn, 2);

    h.next.daysCollected.reset();
    h.next.targets = {focusTarget(1, TrainingFocusTarget::Kind::key, "e", DrillType::keyFocus)};
    h.next.watchlist = {pattern("q→u", 35)};
    h.load();
    ASSERT_EQ(tab->state(), TrainingTab::State::targets);
    ASSERT_TRUE(badgeShown());
    const QRect button = tab->drillButton()->geometry();
    EXPECT_EQ(tab->returnBadge()->geometry().right(), button.right() + 3);
    EXPECT_EQ(tab->returnBadge()->geometry().top(), button.top() - 3);
    QTest::keyClick(tab, Qt::Key_Return);
    EXPECT_EQ(h.plans.size(), 1u);
    h.clockSeconds += 0.4;  // past the debounce
    QTest::keyClick(tab, Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier);
    EXPECT_EQ(h.plans.size(), 2u);
    h.clockSeconds += 0.4;
    QTest::keyClick(tab, Qt::Key_Return, Qt::ControlModifier);  // a chord is not the tab's
    EXPECT_EQ(h.plans.size(), 2u);
    EXPECT_EQ(window.passedOn, 3);
    hints->modifierChanged(false);
    EXPECT_FALSE(badgeShown());

    ASSERT_TRUE(tab->clickRailRow("q→u"));
    ASSERT_EQ(tab->state(), TrainingTab::State::watchlist);
    hints->modifierChanged(true);
    EXPECT_TRUE(badgeShown());
    QTest::keyClick(tab, Qt::Key_Return);
    ASSERT_EQ(h.started.size(), 1u);
    EXPECT_EQ(h.started[0].target, "q→u");

    h.next.targets.clear();
    h.next.watchlist.clear();
    h.load();
    ASSERT_EQ(tab->state(), TrainingTab::State::cleared);
    EXPECT_FALSE(badgeShown());
    h.clockSeconds += 0.4;
    QTest::keyClick(tab, Qt::Key_Return);
    EXPECT_EQ(window.passedOn, 4);
    EXPECT_EQ(h.started.size(), 1u);
    EXPECT_EQ(h.plans.size(), 2u);
}

TEST(TrainingTab, NothingStartsWhileLoadingOrCollectingTheBaseline) {
    TrainingTabHarness h;
    auto tab = h.makeTab();
    EXPECT_FALSE(tab->startSelected());
    h.next.daysCollected = 2;
    h.next.targets = {focusTarget(1, TrainingFocusTarget::Kind::key, "e", DrillType::keyFocus)};
    h.load();  // the store shows what the loader gives; a real cold-start snapshot has no targets
    EXPECT_EQ(tab->state(), TrainingTab::State::baseline);
    EXPECT_FALSE(tab->startSelected());
    EXPECT_TRUE(h.started.empty());
    EXPECT_TRUE(h.plans.empty());
}

// The named objects a screen reader finds under `root` that are on screen:
// "<role>: <name>", in the tree's order.
QStringList accessibleTree(QWidget* root) {
    QStringList names;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node || node->state().invisible) return;
        const QString name = node->text(QAccessible::Name);
        if (!name.isEmpty()) {
            const bool button = node->role() == QAccessible::Button;
            names << (button ? QStringLiteral("button: ") : QStringLiteral("text: ")) + name;
        }
        for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(root));
    return names;
}

QAccessibleInterface* accessibleNamed(QWidget* root, const QString& name) {
    std::function<QAccessibleInterface*(QAccessibleInterface*)> find = [&](QAccessibleInterface* node) -> QAccessibleInterface* {
        if (!node) return nullptr;
        if (node->text(QAccessible::Name) == name) return node;
        for (int i = 0; i < node->childCount(); ++i) {
            if (auto* found = find(node->child(i))) return found;
        }
        return nullptr;
    };
    return find(QAccessible::queryAccessibleInterface(root));
}

TEST(TrainingTab, EveryRowCardAndButtonIsNamedForScreenReadersAndPressable) {
    TrainingTabHarness h;
    h.next.targets = {focusTarget(1, TrainingFocusTarget::Kind::key, "e", DrillType::keyFocus),
                      focusTarget(2, TrainingFocusTarget::Kind::word, "because", DrillType::wordReplay)};
    std::vector<TrainingFocusMistypePair> many;
    for (int i = 0; i < 30; ++i) many.push_back({"becuase" + std::to_string(i), "because"});
    h.next.mistypePairsByTargetId["102"] = many;
    h.next.watchlist = {pattern("q→u", 35)};
    auto tab = h.makeTab();
    test::WindowFrame frame;
    frame.setTab(SidebarTab::training, *tab);
    frame.show();
    h.load();

    const QStringList first = accessibleTree(tab.get());
    for (const char* expected :
         {"text: Focus targets", "button: Focus target 1, e, 12.3% miss", "button: Focus target 2, because, 12.3% miss",
          "text: Watchlist", "button: Watchlist q→u, 35.0% miss", "text: Key", "text: Rank 1 of 2",
          "text: e, Missed 12.3% of the time", "button: Drill e"}) {
        EXPECT_TRUE(first.contains(QString::fromUtf8(expected))) << expected << "\n" << first.join('\n').toStdString();
    }
    EXPECT_TRUE(first.contains(QStringLiteral("text: Real-world impact: 152 misses out of 1,234 times typed, last 14 days")))
        << first.join('\n').toStdString();
    // The rail comes before the card, the card's texts before its button.
    EXPECT_LT(first.indexOf(QStringLiteral("button: Watchlist q→u, 35.0% miss")), first.indexOf(QStringLiteral("text: Key")));
    EXPECT_LT(first.indexOf(QStringLiteral("text: Rank 1 of 2")), first.indexOf(QStringLiteral("button: Drill e")));

    // A screen reader's press on a rail row selects it, as a click does.
    auto* row = accessibleNamed(tab.get(), QStringLiteral("Focus target 2, because, 12.3% miss"));
    ASSERT_TRUE(row && row->actionInterface());
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EVENTUALLY(tab->selectedId() == std::optional<std::string>("102"), 2000);  // a press clicks after a moment
    ASSERT_NE(tab->mistypeOverflowButton(), nullptr);
    const auto hidden = tab->mistypeOverflowButton()->hiddenCount();
    auto* more = accessibleNamed(tab.get(), QStringLiteral("Show %1 more recent mistypes").arg(hidden));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->role(), QAccessible::Button);
    EXPECT_EQ(more->text(QAccessible::Description), QStringLiteral("Show all recent mistypes"));
    // Its tooltip stands below the button, off the mistype rows above it.
    QWidget* overflow = tab->mistypeOverflowButton();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(overflow, &enter);
    const FloatingPanel& tooltip = FloatingPanels::tooltipPanel();
    ASSERT_TRUE(tooltip.isVisible());
    EXPECT_GE(tooltip.geometry().top(), overflow->mapToGlobal(QPoint(0, overflow->height())).y());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(overflow, &leave);
    FloatingPanels::tooltips().hideNow("training-mistypes-more");
    EXPECT_TRUE(accessibleTree(tab.get()).contains(QStringLiteral("text: Word")));

    // The cleared card: its rail row and both footer buttons.
    h.next.targets.clear();
    h.next.graduated = {{"sfb", "pattern", TrainingGraduatedPattern::Status::due}};
    h.load();
    ASSERT_EQ(tab->state(), TrainingTab::State::cleared);
    const QStringList cleared = accessibleTree(tab.get());
    for (const char* expected : {"button: Back to cleared focus overview", "button: Drill watchlist",
                                 "button: Refresh pattern", "text: Mastery held", "text: 1 graduation in 14 days"}) {
        EXPECT_TRUE(cleared.contains(QString::fromUtf8(expected))) << expected << "\n" << cleared.join('\n').toStdString();
    }
    tab->clearedWatchlistButton()->setProperty("checked", false);
    static_cast<QAbstractButton*>(tab->clearedWatchlistButton())->click();
    EXPECT_EQ(tab->state(), TrainingTab::State::watchlist);
    EXPECT_TRUE(accessibleTree(tab.get()).contains(QStringLiteral("button: Drill watchlist")));
}

TEST(TrainingTab, RailRowsBrightenUnderThePointer) {
    setMotionReducedForTesting(true);
    TrainingTabHarness h;
    h.next.targets = {focusTarget(1, TrainingFocusTarget::Kind::key, "e", DrillType::keyFocus),
                      focusTarget(2, TrainingFocusTarget::Kind::key, "k", DrillType::keyFocus)};
    auto tab = h.makeTab();
    test::WindowFrame frame;
    frame.setTab(SidebarTab::training, *tab);
    frame.show();
    h.load();
    const auto rows = tab->findChildren<TrainingFocusRailRow*>();
    ASSERT_EQ(rows.size(), 2);
    QTest::mouseMove(rows[1], rows[1]->rect().center());
    QApplication::processEvents();
    EXPECT_TRUE(rows[1]->hover().isHovered());
    EXPECT_FALSE(rows[0]->hover().isHovered());
    // Selecting the lit row keeps the same row widget, still lit.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_EQ(tab->selectedId(), "102");
    EXPECT_EQ(tab->findChildren<TrainingFocusRailRow*>(), rows);
    EXPECT_TRUE(rows[1]->hover().isHovered());
    setMotionReducedForTesting(false);
}

TEST(TrainingTab, TheBaselineReadsAsABaselineWithNothingThatLooksLikeAControl) {
    TrainingTabHarness h;
    auto tab = h.makeTab();
    test::WindowFrame frame;
    frame.setTab(SidebarTab::training, *tab);
    h.holdLoads = true;
    frame.show();
    ASSERT_EQ(tab->state(), TrainingTab::State::loading);
    auto skeletons = tab->findChildren<SkeletonRow*>();
    ASSERT_FALSE(skeletons.empty());
    for (const auto* row : skeletons) EXPECT_TRUE(row->shimmers());  // a load shimmers
    h.holdLoads = false;
    for (auto& job : std::exchange(h.held, {})) job();

    struct Case {
        int days;
        const char* counts;
    };
    for (const auto& c : {Case{1, "1 day collected, 4 days remaining"}, Case{4, "4 days collected, 1 day remaining"},
                          Case{0, "0 days collected, 5 days remaining"}}) {
        SCOPED_TRACE(c.days);
        h.next.daysCollected = c.days;
        h.load();
        ASSERT_EQ(tab->state(), TrainingTab::State::baseline);
        const QStringList names = accessibleTree(tab.get());
        EXPECT_TRUE(names.contains(QStringLiteral("text: ") + QString::fromUtf8(c.counts))) << names.join('\n').toStdString();
        EXPECT_TRUE(names.contains(QStringLiteral("text: Collecting baseline")));
        EXPECT_TRUE(names.contains(QStringLiteral("text: Day %1 of 5").arg(c.days)));
        // The hint pill is read as text, never offered as a button; no button is left on the card.
        EXPECT_TRUE(names.contains(QStringLiteral("text: Keep typing normally")));
        EXPECT_TRUE(names.filter(QStringLiteral("button: ")).isEmpty()) << names.join('\n').toStdString();
        // The waiting slots keep shimmering: a skeleton row never pauses while on screen.
        skeletons = tab->findChildren<SkeletonRow*>();
        ASSERT_FALSE(skeletons.empty());
        for (const auto* row : skeletons) EXPECT_TRUE(row->shimmers());
    }
    shoot(frame, QStringLiteral("baseline-day0"));

    // Ctrl+T and Ctrl+1 have nothing to start: they are switched off, not swallowed.
    const auto shortcuts = tab->findChildren<QShortcut*>();
    ASSERT_FALSE(shortcuts.empty());
    for (const auto* shortcut : shortcuts) EXPECT_FALSE(shortcut->isEnabled()) << shortcut->key().toString().toStdString();
    h.next.daysCollected = 5;
    h.next.targets = {focusTarget(1, TrainingFocusTarget::Kind::key, "e", DrillType::keyFocus)};
    h.load();
    EXPECT_TRUE(std::any_of(shortcuts.begin(), shortcuts.end(), [](const QShortcut* shortcut) {
        return shortcut->key() == QKeySequence(Qt::CTRL | Qt::Key_T) && shortcut->isEnabled();
    }));
}

TEST(TrainingTab, EachAppearancePreparesTheDrillTextsOfWhatItOffers) {
    TrainingTabHarness h;
    h.next.targets = {focusTarget(1, TrainingFocusTarget::Kind::key, "e", DrillType::keyFocus)};
    int prewarms = 0;
    auto tab = h.makeTab([&] { ++prewarms; });
    test::WindowFrame frame;
    frame.setTab(SidebarTab::training, *tab);
    frame.show();
    EXPECT_EQ(prewarms, 1);
    tab->hide();
    tab->show();
    EXPECT_EQ(prewarms, 2);  // without a new snapshot
}

}  // namespace

namespace {

DrillAttribution improvement(std::int64_t id, std::string pattern, double pct) {
    DrillAttribution attribution;
    attribution.id = id;
    attribution.pattern = std::move(pattern);
    attribution.improvementPct = pct;
    return attribution;
}

const AppToast* heldToast(const AppToastCenter& center, const std::string& id) {
    for (const auto& toast : center.toasts()) {
        if (toast.id == id) return &toast;
    }
    return nullptr;
}

}  // namespace

TEST(TrainingTab, PracticeNudgeAndGraduationToastsShowOnTheTabAndReportTheirDismissal) {
    setMotionReducedForTesting(true);
    TrainingTabHarness h;
    h.next.targets = {focusTarget(1, TrainingFocusTarget::Kind::key, "e", DrillType::keyFocus)};
    std::vector<DrillAttribution> pending = {improvement(7, "th", 0.254), improvement(9, "<b>er</b>", 0.2)};
    std::vector<std::vector<std::int64_t>> marked;

    // The real window: its toasts over the tab's content.
    test::WindowFrame frame;
    AppToastCenter& center = frame.window().toastCenter();
    TrainingTab::Dependencies view;
    view.store = h.store;
    view.toastCenter = &center;
    view.fetchPendingCelebrations = [&](std::function<void(std::vector<DrillAttribution>)> done) {
        QTimer::singleShot(0, [done, pending] { done(pending); });
    };
    view.markCelebrated = [&](std::vector<std::int64_t> ids) { marked.push_back(std::move(ids)); };
    auto tab = std::make_unique<TrainingTab>(std::move(view));
    frame.setTab(SidebarTab::training, *tab);
    const AppToastHost* host = &frame.window().toastHost();
    frame.show();
    h.load();

    // The appearance reads the waiting improvements; their patterns are shown as typed, never as markup.
    const AppToast* graduation = heldToast(center, TrainingTab::kGraduationToastID);
    ASSERT_NE(graduation, nullptr);
    EXPECT_EQ(graduation->text.text, "\"th\", \"<b>er</b>\" graduated");
    EXPECT_EQ(graduation->text.monospaced.size(), 2u);
    EXPECT_EQ(graduation->tone, TWStatusTone::celebration);
    EXPECT_EQ(graduation->priority, 50);
    EXPECT_EQ(heldToast(center, TrainingTab::kPracticeMilestoneToastID), nullptr);

    // A full snapshot carrying the nudge shows the practice toast while the tab is on screen.
    h.next.shouldShowDrillNudge = true;
    h.load();
    const AppToast* practice = heldToast(center, TrainingTab::kPracticeMilestoneToastID);
    ASSERT_NE(practice, nullptr);
    EXPECT_EQ(practice->text.text,
              "Nice work! 15 min of focused practice today. Research shows short daily sessions build skill fastest.");
    EXPECT_EQ(practice->tone, TWStatusTone::success);
    EXPECT_EQ(practice->autoDismissAfter, std::chrono::milliseconds(8000));
    QApplication::processEvents();
    ASSERT_EQ(host->cards().size(), 2u);
    frame.save(QStringLiteral("training-toasts"));

    // Marked only once the toast goes away, with the ids of its rows.
    EXPECT_TRUE(marked.empty());
    center.dismiss(TrainingTab::kGraduationToastID, true);
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0], (std::vector<std::int64_t>{7, 9}));

    // Dismissing the practice toast turns the nudge off; later snapshots of the day do not bring it back.
    center.dismiss(TrainingTab::kPracticeMilestoneToastID, true);
    EXPECT_FALSE(h.store->showDrillNudge());
    h.next.shouldShowDrillNudge = false;
    h.load();
    EXPECT_EQ(heldToast(center, TrainingTab::kPracticeMilestoneToastID), nullptr);

    // No waiting improvements: the next appearance shows no graduation toast.
    pending.clear();
    tab->hide();
    tab->show();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_EQ(heldToast(center, TrainingTab::kGraduationToastID), nullptr);
    setMotionReducedForTesting(std::nullopt);
}
