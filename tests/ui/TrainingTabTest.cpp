#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "dashboard/TrainingStore.hpp"
#include "shared/AppToastCenter.hpp"
#include "shared/BootClock.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "ui/shared/AppToastHost.hpp"
#include "ui/shared/AppToastSurface.hpp"
#include "ui/shared/Motion.hpp"
#include "Screenshots.hpp"
#include "ui/training/TrainingTab.hpp"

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

// A store whose loads run at once and return `next`.
struct TrainingTabHarness {
    TrainingSnapshot next;
    std::shared_ptr<TrainingStore> store;
    std::vector<DrillDiagnosis> started;
    int loads = 0;

    TrainingTabHarness() {
        next.layoutID = "us";
        TrainingStore::Dependencies deps;
        deps.currentLayoutID = [] { return std::string("us"); };
        deps.runInBackground = [](std::function<void()> job) { job(); };
        deps.snapshotLoader = [this](DatabaseManager*, const TrainingStore::LoadContext&, std::stop_token) {
            ++loads;
            return next;
        };
        store = TrainingStore::create(std::move(deps));
    }
    std::unique_ptr<TrainingTab> makeTab() {
        TrainingTab::Dependencies view;
        view.store = store;
        view.onStartDrill = [this](const DrillDiagnosis& diagnosis, std::optional<std::string>) {
            started.push_back(diagnosis);
        };
        return std::make_unique<TrainingTab>(std::move(view));
    }
    void load() {
        store->requestRefresh(TrainingStore::RefreshReasonKind::manual);
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    }
};

void shootSizes(TrainingTab& tab, const QString& state) {
    for (const QSize size : {QSize(1200, 800), QSize(1000, 700), QSize(800, 700)}) {
        tab.resize(size);
        const QImage image =
            test::renderAndSave(tab, QStringLiteral("training-%1-%2x%3").arg(state).arg(size.width()).arg(size.height()));
        EXPECT_FALSE(image.isNull());
    }
}

TEST(TrainingTab, ShowsEachStateFromTheSnapshot) {
    TrainingTabHarness h;
    auto tab = h.makeTab();
    EXPECT_EQ(tab->state(), TrainingTab::State::loading);
    shootSizes(*tab, QStringLiteral("loading"));

    h.next.daysCollected = 3;
    h.load();
    EXPECT_EQ(tab->state(), TrainingTab::State::baseline);
    shootSizes(*tab, QStringLiteral("baseline-day3"));

    h.next.daysCollected.reset();
    h.next.graduated = {{"sfb", "pattern", TrainingGraduatedPattern::Status::due},
                        {"shift_chord", "shift_chord", TrainingGraduatedPattern::Status::holding}};
    h.load();
    EXPECT_EQ(tab->state(), TrainingTab::State::cleared);
    shootSizes(*tab, QStringLiteral("cleared"));

    // More graduations than one line holds: the chips wrap, an overflow tag counts the rest.
    const auto twoPatterns = h.next.graduated;
    for (int i = 0; i < 12; ++i) {
        h.next.graduated.push_back({"p" + std::to_string(i), std::string("ab") + char('c' + i) + "→x",
                                    i % 3 ? TrainingGraduatedPattern::Status::holding : TrainingGraduatedPattern::Status::due});
    }
    h.load();
    shootSizes(*tab, QStringLiteral("cleared-many"));
    h.next.graduated = twoPatterns;

    h.next.targets = {focusTarget(1, TrainingFocusTarget::Kind::key, "e", DrillType::keyFocus),
                      focusTarget(2, TrainingFocusTarget::Kind::move, "t→h", DrillType::bigramFlow),
                      focusTarget(3, TrainingFocusTarget::Kind::word, "because", DrillType::wordReplay)};
    h.next.mistypePairsByTargetId["101"] = {{"teh", "the"}, {"teh", "the"}, {"hte", "the"}, {"x", "x"}};
    h.load();
    EXPECT_EQ(tab->state(), TrainingTab::State::targets);
    shootSizes(*tab, QStringLiteral("target"));

    // Twelve watchlist patterns: more than the rail holds, so an overflow row counts the rest.
    for (int i = 0; i < 12; ++i) h.next.watchlist.push_back(pattern(std::string("q→") + char('a' + i), 48.6 - i));
    h.load();
    tab->select("q→a");
    EXPECT_EQ(tab->state(), TrainingTab::State::watchlist);
    shootSizes(*tab, QStringLiteral("watchlist"));
}

TEST(TrainingTab, ReturnCtrlTAndCtrlDigitStartTheExpectedDrill) {
    TrainingTabHarness h;
    h.next.targets = {focusTarget(1, TrainingFocusTarget::Kind::key, "e", DrillType::keyFocus),
                      focusTarget(2, TrainingFocusTarget::Kind::move, "t→h", DrillType::bigramFlow)};
    auto tab = h.makeTab();
    tab->resize(1000, 700);
    tab->show();
    QApplication::setActiveWindow(tab.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(tab.get()));
    h.load();
    ASSERT_EQ(tab->state(), TrainingTab::State::targets);

    QTest::keyClick(tab.get(), Qt::Key_Return);
    ASSERT_EQ(h.started.size(), 1u);
    EXPECT_EQ(h.started[0].target, "e");
    EXPECT_EQ(h.started[0].plannedStepId, 101);

    QTest::keyClick(tab.get(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(h.started.size(), 2u);
    EXPECT_EQ(h.started[1].target, "t→h");
    EXPECT_EQ(h.started[1].drillType, DrillType::bigramFlow);

    // Ctrl+T starts the selected target, now the second.
    QTest::keyClick(tab.get(), Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(h.started.size(), 3u);
    EXPECT_EQ(h.started[2].plannedStepId, 102);

    // A third target does not exist; a Return right after another is ignored.
    QTest::keyClick(tab.get(), Qt::Key_3, Qt::ControlModifier);
    QTest::qWait(400);  // past the first Return's debounce
    QTest::keyClick(tab.get(), Qt::Key_Return);
    QTest::keyClick(tab.get(), Qt::Key_Return);
    EXPECT_EQ(h.started.size(), 4u);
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

    ASSERT_TRUE(tab->clickRailRow("104"));
    ASSERT_TRUE(tab->startSelected());
    EXPECT_EQ(h.started.back().plannedStepId, 104);

    // No targets left: the cleared card, whose rail row clears the selection; nothing starts.
    h.next.targets.clear();
    h.load();
    EXPECT_EQ(tab->state(), TrainingTab::State::cleared);
    ASSERT_TRUE(tab->clickRailRow(""));
    EXPECT_FALSE(tab->selectedId());
    EXPECT_FALSE(tab->startSelected());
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
        const auto before = h.started.size();
        EXPECT_EQ(tab->handleDrill(c.id, c.source), c.starts) << c.id;
        EXPECT_EQ(h.started.size(), before + (c.starts ? 1 : 0)) << c.id;
    }
    EXPECT_EQ(h.started[0].plannedStepId, 101);
    EXPECT_EQ(h.started[1].target, "q→u");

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
    AppToastCenter center{BootClock::system(), MainThreadExecutor::current()};
    std::vector<DrillAttribution> pending = {improvement(7, "th", 0.254), improvement(9, "<b>er</b>", 0.2)};
    std::vector<std::vector<std::int64_t>> marked;

    QWidget window;
    window.resize(1200, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    TrainingTab::Dependencies view;
    view.store = h.store;
    view.toastCenter = &center;
    view.fetchPendingCelebrations = [&](std::function<void(std::vector<DrillAttribution>)> done) {
        QTimer::singleShot(0, [done, pending] { done(pending); });
    };
    view.markCelebrated = [&](std::vector<std::int64_t> ids) { marked.push_back(std::move(ids)); };
    auto* tab = new TrainingTab(std::move(view), &window);
    layout->addWidget(tab);
    auto* host = new AppToastHost(center, tab);
    window.show();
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
    test::renderAndSave(window, QStringLiteral("training-toasts-1200x800"));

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
