#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <thread>

#include "models/queries/ProblemWordQueries.hpp"
#include "tests/ui/support/Screenshots.hpp"
#include "tests/ui/support/WindowFrame.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/shared/TooltipContent.hpp"
#include "ui/shared/TrendWithAttribution.hpp"
#include "ui/words/KeystrokeReplayStrip.hpp"
#include "ui/words/KeystrokeReplayView.hpp"
#include "ui/words/WordsTab.hpp"
#include "view_components/ShortcutHintState.hpp"
#include "words/ProblemWordsStore.hpp"

using namespace tarnwick;

namespace words_tab_test {

using Word = problem_word_queries::ProblemWord;

// The tab's clock, which "42s ago" counts from: it stands still.
constexpr std::int64_t kNowMs = 1'742'040'000'000;  // 2025-03-15 12:00 UTC

std::vector<Word> sampleWords() {
    const auto now = kNowMs;
    return {{"their", "thier", 0.5001, 1204, now - 42'000, 0, 0},
            {"dont", "dnot", 0.337, 12, now - 3'600'000, 0, 0},
            {"because", "becuase", 0.25, 7, now - 2 * 86'400'000, 0, 0},
            {"which", "whihc", 0.12, 3, now - 600'000, 0, 0}};
}

// Polls the event loop until `done` or ten seconds pass.
bool waitFor(const std::function<bool()>& done) {
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < deadline;) {
        QApplication::processEvents();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A tab over a store whose loaders answer at once from the fields here.
struct WordsTabHarness {
    std::vector<Word> words = sampleWords();
    bool holdWords = false;  // the words query never answers
    std::map<std::string, std::int64_t> lastDrilled;
    std::vector<DrillDiagnosis> drills;
    std::shared_ptr<ProblemWordsStore> store;
    ShortcutHintState::ModifierHandler unused;
    std::shared_ptr<ShortcutHintState> hints = ShortcutHintState::create();
    test::WindowFrame frame;  // the real window around the tab
    std::unique_ptr<WordsTab> tab;

    WordsTabHarness() {
        ProblemWordsStore::Dependencies deps;
        deps.currentLayoutID = [] { return std::string("us"); };
        deps.runInBackground = [this](std::function<void()> job) {
            if (!holdWords) job();
        };
        deps.activeWordsLoader = [this](DatabaseManager*, const std::string&) { return words; };
        deps.attributionsLoader = [](DatabaseManager*, const std::string&) {
            DrillAttribution attribution;
            attribution.pattern = "ei";
            attribution.improvementPct = 0.12;
            return std::vector{attribution};
        };
        deps.trendSignalsLoader = [](DatabaseManager*, const std::vector<std::string>&, const std::string&) {
            return ProblemWordsStore::TrendSignals{{"dont", {0.30, 0.40}}};
        };
        store = ProblemWordsStore::create(std::move(deps));
    }
    void show() {
        WordsTab::Dependencies view;
        view.store = store;
        view.onStartDrill = [this](const DrillDiagnosis& drill) { drills.push_back(drill); };
        view.currentLayoutID = [] { return std::string("us"); };
        view.lastDrilledTimestamps = [this](const std::vector<std::string>&, const std::string&) { return lastDrilled; };
        view.nowSeconds = [] { return kNowMs / 1000.0; };
        view.replayLoader = [](const std::string&) {
            std::vector<KeystrokeReplayStep> steps;
            std::uint64_t ts = 0;
            for (const char* key : {"t", "h", "i", "e", "", "", "e", "i", "r"}) {
                steps.push_back({key, ts, *key == 0, false});
                ts += 110;
            }
            return std::optional(steps);
        };
        tab = std::make_unique<WordsTab>(std::move(view));
        provideShortcutHintState(tab.get(), *hints);
        frame.setTab(SidebarTab::words, *tab);
        frame.show();
    }
    void settle() {
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    }
};

class WordsTabTest : public ::testing::Test {
protected:
    void SetUp() override { setMotionReducedForTesting(true); }
    void TearDown() override { setMotionReducedForTesting(std::nullopt); }
};

TEST_F(WordsTabTest, ShowsLoadingThenEmptyThenTheListWithTheDrillButtonFollowingIt) {
    WordsTabHarness h;
    h.holdWords = true;
    h.show();
    h.settle();
    EXPECT_EQ(h.tab->bodyText(), QString::fromUtf8(WordsTab::kLoadingText));
    EXPECT_FALSE(h.tab->drillButton()->isEnabled());
    h.frame.save("words-tab-loading");
    h.tab->selectNext();
    h.tab->startProblemWordsDrill();  // no words: nothing to select; the drill of no words is not offered by the button
    EXPECT_FALSE(h.tab->selectedIndex());

    WordsTabHarness empty;
    empty.words = {};
    empty.show();
    empty.settle();
    EXPECT_EQ(empty.tab->bodyText(), QString::fromUtf8(WordsTab::kEmptyText));
    EXPECT_FALSE(empty.tab->drillButton()->isEnabled());
    empty.frame.save("words-tab-empty");

    WordsTabHarness list;
    list.show();
    list.settle();
    ASSERT_EQ(list.tab->rows().size(), 4u);
    EXPECT_TRUE(list.tab->bodyText().isEmpty());
    EXPECT_TRUE(list.tab->drillButton()->isEnabled());
    const auto* first = list.tab->rows()[0];
    EXPECT_EQ(first->cellText(0), "1");
    EXPECT_EQ(first->cellText(2), "thier");
    EXPECT_EQ(first->cellText(3), "50%");
    EXPECT_EQ(first->cellText(4), QStringLiteral("\u00d71,204"));
    EXPECT_EQ(first->cellText(5), "42s ago");
    const auto* dont = list.tab->rows()[1];
    EXPECT_EQ(dont->cellText(1), "don't");
    EXPECT_EQ(dont->cellText(3), "33%");
    ASSERT_NE(dont->trendArrow(), nullptr);
    const auto* arrow = static_cast<TrendWithAttribution*>(dont->trendArrow());
    EXPECT_EQ(arrow->anchorId(), "word-dont");
    EXPECT_EQ(arrow->tooltipText().value_or(QString()).split('\n').first(), "Combined trend: improving");
    TooltipContent tooltip(arrow->tooltipText().value_or(QString()), std::nullopt);
    tooltip.resize(tooltip.sizeHint());
    test::renderAndSave(tooltip, "words-tab-trend-tooltip");
    EXPECT_EQ(list.tab->rows()[2]->trendArrow(), nullptr);  // no signal, no attribution
    list.frame.save("words-tab-list");
}

TEST_F(WordsTabTest, KeyboardSelectionStopsAtTheEndsAndReturnTogglesTheSelectedRow) {
    WordsTabHarness h;
    h.words.resize(3);
    h.show();
    h.settle();
    h.tab->selectPrevious();
    EXPECT_EQ(h.tab->selectedIndex(), 0);
    for (int i = 0; i < 4; ++i) h.tab->selectNext();
    EXPECT_EQ(h.tab->selectedIndex(), 2);
    h.tab->selectPrevious();
    h.tab->toggleSelected();
    EXPECT_EQ(h.tab->expandedWord(), "dont");
    EXPECT_TRUE(h.tab->rows()[1]->isExpanded());
    EXPECT_TRUE(h.tab->rows()[1]->isSelected());
    h.tab->toggleSelected();
    EXPECT_FALSE(h.tab->expandedWord());

    // Clicks expand one row at a time and never move the selection.
    QTest::mouseClick(h.tab->rows()[0], Qt::LeftButton, {}, QPoint(40, 15));
    QTest::mouseClick(h.tab->rows()[2], Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(h.tab->expandedWord(), "because");
    EXPECT_FALSE(h.tab->rows()[0]->isExpanded());
    EXPECT_EQ(h.tab->selectedIndex(), 1);
    QTest::mouseClick(h.tab->rows()[2], Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_FALSE(h.tab->expandedWord());
}

TEST_F(WordsTabTest, ARefreshClearsASelectionPastTheEndAndAnExpansionWhoseWordLeft) {
    WordsTabHarness h;
    h.show();
    h.settle();
    for (int i = 0; i < 4; ++i) h.tab->selectNext();
    h.tab->toggleExpanded("which");
    h.words = {sampleWords()[3], sampleWords()[0]};  // "which" moves up, the list shrinks
    h.store->requestRefresh(ProblemWordsStore::RefreshReason::manual);
    h.settle();
    EXPECT_FALSE(h.tab->selectedIndex());
    EXPECT_EQ(h.tab->expandedWord(), "which");
    EXPECT_TRUE(h.tab->rows()[0]->isExpanded());
    h.words = {sampleWords()[0]};
    h.store->requestRefresh(ProblemWordsStore::RefreshReason::manual);
    h.settle();
    EXPECT_FALSE(h.tab->expandedWord());
}

TEST_F(WordsTabTest, ARefreshUpdatesTheRowsInPlaceAndTheReplayOfAWordThatStaysPlaysOn) {
    WordsTabHarness h;
    h.show();
    h.settle();
    h.tab->toggleExpanded("their");
    auto* view = h.tab->rows()[0]->replayView()->findChild<KeystrokeReplayView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return view->strip() && view->strip()->playback().isPlaying(); }));
    QPointer<KeystrokeReplayStrip> strip = view->strip();
    const auto generation = strip->playback().replayGeneration();
    const auto* dontRow = h.tab->rows()[1];
    ASSERT_NE(dontRow->trendArrow(), nullptr);

    // "their" was typed again: seen now, one more error; "because" and "dont" swap places.
    h.words[0].totalErrors = 1205;
    h.words[0].lastSeen = kNowMs - 7'200'000;
    std::swap(h.words[1], h.words[2]);
    h.store->requestRefresh(ProblemWordsStore::RefreshReason::manual);
    h.settle();
    const auto rows = h.tab->rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]->cellText(4), QStringLiteral("\u00d71,205"));
    EXPECT_EQ(rows[0]->cellText(5), "2h ago");
    EXPECT_EQ(rows[1]->cellText(1), "because");
    EXPECT_EQ(rows[1]->trendArrow(), nullptr);
    EXPECT_EQ(rows[2]->cellText(0), "3");
    EXPECT_EQ(rows[2]->cellText(1), "don't");
    ASSERT_NE(rows[2]->trendArrow(), nullptr);
    EXPECT_EQ(static_cast<TrendWithAttribution*>(rows[2]->trendArrow())->anchorId(), "word-dont");
    ASSERT_TRUE(strip);  // the same playback, not a new one from the start
    EXPECT_EQ(strip->playback().replayGeneration(), generation);
    EXPECT_TRUE(rows[0]->isExpanded());

    // A row whose word changes closes its replay; the word's new row opens one.
    QTest::mouseClick(rows[2], Qt::LeftButton, {}, QPoint(40, 15));
    ASSERT_EQ(h.tab->expandedWord(), "dont");
    std::swap(h.words[1], h.words[2]);
    h.store->requestRefresh(ProblemWordsStore::RefreshReason::manual);
    h.settle();
    EXPECT_FALSE(h.tab->rows()[2]->isExpanded());
    EXPECT_EQ(h.tab->rows()[2]->replayView(), nullptr);
    EXPECT_TRUE(h.tab->rows()[1]->isExpanded());
    EXPECT_EQ(h.tab->rows()[1]->cellText(1), "don't");

    // Clicking the row that now holds "because" expands "because".
    QTest::mouseClick(h.tab->rows()[2], Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(h.tab->expandedWord(), "because");
}

TEST_F(WordsTabTest, AnExpandedRowReplaysTheWordAtItsRhythm) {
    WordsTabHarness h;
    h.show();
    h.settle();
    h.tab->toggleExpanded("their");
    auto* view = h.tab->rows()[0]->replayView()->findChild<KeystrokeReplayView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return view->strip() != nullptr; }));
    auto* strip = view->strip();
    ASSERT_TRUE(waitFor([&] { return strip->shownText() == "thie"; }));
    EXPECT_TRUE(strip->playback().isPlaying());
    h.frame.save("words-tab-expanded");
    ASSERT_TRUE(waitFor([&] { return !strip->playback().isPlaying(); }));
    EXPECT_EQ(strip->shownText(), "their");
}

TEST_F(WordsTabTest, TheDrillTakesTheLeastRecentlyDrilledWordsOnce) {
    WordsTabHarness h;
    h.lastDrilled = {{"their", 500}, {"dont", 100}};
    h.show();
    h.settle();
    h.tab->startProblemWordsDrill();
    h.tab->startProblemWordsDrill();  // a second press while preparing does nothing
    EXPECT_FALSE(h.tab->drillButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !h.drills.empty(); }));
    h.settle();
    ASSERT_EQ(h.drills.size(), 1u);
    EXPECT_EQ(h.drills[0].target, "because,which,dont,their");
    EXPECT_TRUE(h.tab->drillButton()->isEnabled());

    // Leaving the tab while the read is pending starts nothing.
    h.tab->startProblemWordsDrill();
    h.tab->hide();
    ASSERT_TRUE(waitFor([&] { return !h.tab->isLoadingDrill(); }));
    h.settle();
    EXPECT_EQ(h.drills.size(), 1u);
}

TEST_F(WordsTabTest, ARowsPaintedCellsAreItsAccessibleChildrenNamedByWhatTheyShow) {
    WordsTabHarness h;
    h.show();
    h.settle();
    auto* row = h.tab->rows()[0];
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name), "their");
    auto names = [&] {
        QStringList shown;
        for (int i = 0; i < std::min(access->childCount(), 6); ++i) shown << access->child(i)->text(QAccessible::Name);
        return shown;
    };
    EXPECT_EQ(names(), QStringList({"1", "their", "thier", "50%", QStringLiteral("\u00d71,204"), "42s ago"}));
    for (int i = 0; i < access->childCount(); ++i) {
        QAccessibleInterface* child = access->child(i);
        ASSERT_NE(child, nullptr) << i;
        EXPECT_EQ(access->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), access);
    }
    QAccessibleInterface* mistype = access->child(2);
    EXPECT_EQ(mistype->role(), QAccessible::StaticText);
    const QPoint inMistype = row->mapToGlobal(row->cellRect(2).center());
    EXPECT_TRUE(mistype->rect().contains(inMistype));
    EXPECT_EQ(access->childAt(inMistype.x(), inMistype.y()), mistype);

    // The names follow an update in place; rows that go take their cells along.
    h.words[0].totalErrors = 1205;
    h.store->requestRefresh(ProblemWordsStore::RefreshReason::manual);
    h.settle();
    EXPECT_EQ(names()[4], QStringLiteral("\u00d71,205"));
    h.words.resize(1);
    h.store->requestRefresh(ProblemWordsStore::RefreshReason::manual);
    h.settle();
    EXPECT_EQ(h.tab->rows().size(), 1u);
}

TEST_F(WordsTabTest, HoldingCtrlShowsTheShortcutBadges) {
    WordsTabHarness h;
    h.show();
    h.settle();
    h.hints->modifierChanged(true);
    h.settle();
    const auto badges = h.tab->findChildren<ShortcutHintBadge*>();
    ASSERT_EQ(badges.size(), 2);
    for (auto* badge : badges) EXPECT_TRUE(badge->isShown()) << badge->key().toStdString();
    h.frame.save("words-tab-ctrl-badges");
    h.hints->modifierChanged(false);
    for (auto* badge : badges) EXPECT_FALSE(badge->isShown());
}

}  // namespace words_tab_test
