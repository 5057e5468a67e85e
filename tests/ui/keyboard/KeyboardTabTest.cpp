#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "tests/ui/support/Animations.hpp"
#include "tests/ui/support/Screenshots.hpp"
#include "tests/ui/support/WindowFrame.hpp"
#include "capture/InputSourceManager.hpp"
#include "keyboard/KeyboardStore.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "platform/fake/FakeInputSourceMonitor.hpp"
#include "platform/fake/FakeKeyboardLayout.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "ui/keyboard/FlowLayout.hpp"
#include "ui/keyboard/KeyDetailPanelView.hpp"
#include "ui/keyboard/KeyboardHoverPanels.hpp"
#include "ui/keyboard/KeyboardTab.hpp"
#include "ui/keyboard/KeyboardToolbarLegend.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/FloatingPanels.hpp"

using namespace tarnwick;

namespace {

KeyStat keyRow(std::string character, std::int64_t keycode, std::int64_t presses, double mastery,
               std::string source = "com.apple.keylayout.US") {
    KeyStat stat;
    stat.keyChar = std::move(character);
    stat.keycode = keycode;
    stat.totalPresses = presses;
    stat.correctPresses = presses - presses / 10;
    stat.masteryScore = mastery;
    stat.inputSourceId = std::move(source);
    return stat;
}

// A tab over a store whose loads run at once, with the input source of a fake monitor.
struct TabHarness {
    FakeInputSourceMonitor monitor;
    std::shared_ptr<InputSourceManager> inputSources;
    std::vector<KeyStat> rows;
    KeyDiagnosisEngine::KeyReasons reasons;
    std::map<std::string, std::vector<LearningPoint>> history;  // by key text
    std::vector<std::string> historyReads;
    std::vector<MotorRoleBigramRow> motorRows;  // the rows of "e"
    std::shared_ptr<KeyboardStore> store;
    test::WindowFrame frame;  // the real window around the tab
    std::unique_ptr<KeyboardTab> tab;

    explicit TabHarness(bool iso = false, std::vector<KeyStat> data = {}, KeyDiagnosisEngine::KeyReasons why = {},
                        std::map<std::string, std::vector<LearningPoint>> days = {})
        : rows(std::move(data)), reasons(std::move(why)), history(std::move(days)) {
        InputSourceInfo info = monitor.current();
        info.isISO = iso;
        monitor.select(info);
        inputSources = InputSourceManager::create(monitor, MainThreadExecutor::current());
        InputSourceManager::installShared(inputSources);
        KeyboardStore::Dependencies deps;
        deps.currentLayoutID = [this] { return inputSources->currentLayoutID(); };
        deps.isISO = [this] { return inputSources->isISO(); };
        deps.keyLabel = [this](std::uint16_t code, bool shifted) {
            return InputSourceManager::translateKeycode(inputSources->layoutData().get(), code,
                                                        shifted ? TranslationModifiers::shift : 0)
                .value_or(std::string());
        };
        deps.runInBackground = [](std::function<void()> job) { job(); };
        deps.readCache = [](DatabaseManager*, const std::string&) { return std::optional<std::string>(); };
        deps.writeCache = [](DatabaseManager*, const std::string&, const std::string&) {};
        deps.statsLoader = [this](DatabaseManager*, const std::string&, KeyboardStore::RefreshReason, std::stop_token) {
            return rows;
        };
        deps.diagnosisLoader = [this](DatabaseManager*, const std::string&) { return reasons; };
        store = KeyboardStore::create(std::move(deps));
        KeyDetailLoader::Dependencies detail;
        detail.runInBackground = [](std::function<void()> job) { job(); };
        detail.loadHistory = [this](const std::string& text, const std::string&) {
            historyReads.push_back(text);
            return history[text];
        };
        detail.loadMotorRoles = [this](const std::string& character, const std::string&) {
            return character == "e" ? motorRows : std::vector<MotorRoleBigramRow>{};
        };
        tab = std::make_unique<KeyboardTab>(store, KeyDetailLoader::create(std::move(detail)));
        frame.setTab(SidebarTab::keyboard, *tab);
        frame.show();
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !tab->heatMap()->isRippling(); }, 10000));  // the ripple
    }
    ~TabHarness() {
        tab.reset();
        InputSourceManager::installShared(nullptr);
    }
    // The visible texts of the detail area, and the accessible names of its figures.
    QString detailText() const {
        QStringList texts;
        for (auto* label : tab->findChildren<QLabel*>()) {
            if (label->isVisibleTo(tab.get())) texts << label->text() << label->accessibleName();
        }
        return texts.join(QLatin1Char('|'));
    }
    // Posted results, then the queued showing of the widgets they built.
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    QAbstractButton* drillButton() const {
        for (auto* button : tab->findChildren<QAbstractButton*>(QStringLiteral("keyDetailDrillButton")))
            if (button->isVisibleTo(tab.get())) return button;
        return nullptr;
    }
    bool locked() const { return !tab->findChildren<QWidget*>(QStringLiteral("keyDetailLock")).isEmpty(); }
};

std::vector<KeyStat> seeded() {
    return {keyRow("e", 14, 120, 92), keyRow("a", 0, 80, 70), keyRow("s", 1, 60, 40), keyRow("d", 2, 12, 50),
            keyRow("E", 14, 25, 88), keyRow("!", 18, 30, 60), keyRow("a", 0, 99, 99, "com.apple.keylayout.German")};
}

TEST(KeyboardTabTest, TiersFromPressesMasteryAndSlips) {
    struct Case {
        int presses;
        double mastery;
        int slips;
        KeyTier tier;
    };
    // Mastery also weighs speed: below 65 without a slip the key is not judged yet.
    for (const Case& c : std::vector<Case>{{19, 99, 1, KeyTier::insufficient}, {20, 85.0, 1, KeyTier::good},
                                           {20, 84.99, 1, KeyTier::moderate}, {20, 65.0, 1, KeyTier::moderate},
                                           {20, 64.99, 1, KeyTier::weak}, {228, 48, 0, KeyTier::insufficient},
                                           {228, 48, 1, KeyTier::weak}, {228, 65.0, 0, KeyTier::moderate},
                                           {228, 90, 0, KeyTier::good}}) {
        KeyStats stats;
        stats.presses = c.presses;
        stats.masteryScore = c.mastery;
        stats.errors = c.slips;
        stats.hasMastery = true;
        EXPECT_EQ(keyTier(&stats, false), c.tier) << c.presses << " " << c.mastery << " " << c.slips;
        EXPECT_EQ(keyTier(&stats, true), KeyTier::insufficient);
    }
    EXPECT_EQ(keyTier(nullptr, false), KeyTier::insufficient);
    KeyStats unscored;  // pressed often, but no mastery run has scored it yet
    unscored.presses = 60;
    EXPECT_EQ(keyTier(&unscored, false), KeyTier::insufficient);
}

// Until a mastery run scores a key, its mastery card says so instead of "Weak 0%".
TEST(KeyboardTabTest, AKeyWithoutMasteryShowsNoDataBesideItsAccuracy) {
    KeyStat unscored = keyRow("e", 14, 60, 0);
    unscored.masteryScore = std::nullopt;
    TabHarness h(false, {unscored});
    h.tab->selectKeycode(14);
    h.settle();
    const QString text = h.detailText();
    EXPECT_TRUE(text.contains(QStringLiteral("90% accurate"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Mastery --"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(KeyDetailPanelView::kNoMasteryText)));
    EXPECT_FALSE(text.contains(QStringLiteral("Weak")));
    EXPECT_FALSE(h.locked()) << "60 presses unlock the figures";
    test::renderAndSave(*h.tab, QStringLiteral("keyboard_tab_unscored_key"));

    // Scored, the same key shows its number and band.
    h.rows.front().masteryScore = 42;
    h.store->requestRefresh(KeyboardStore::RefreshReason::manual);
    h.settle();
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("Mastery 42%"))) << h.detailText().toStdString();
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("Weak")));
}

// E typed 228 times without a slip, its mastery held down by speed and sparse
// reaches: its card says the score is still building, never "Weak".
TEST(KeyboardTabTest, AKeyWithoutSlipsIsNotWeak) {
    KeyStat clean = keyRow("e", 14, 228, 48);
    clean.correctPresses = clean.totalPresses;
    TabHarness h(false, {clean, keyRow("n", 45, 120, 47)});
    h.tab->selectKeycode(14);
    h.settle();
    QString text = h.detailText();
    EXPECT_TRUE(text.contains(QStringLiteral("100% accurate"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("0 slips / 228"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Mastery 48%"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(KeyDetailPanelView::kUnjudgedText)));
    EXPECT_FALSE(text.contains(QStringLiteral("Weak"))) << text.toStdString();
    EXPECT_EQ(keyTier(&h.store->baseKeyData().at("kc14"), false), KeyTier::insufficient);
    h.frame.save(QStringLiteral("keyboard_tab_clean_key"));

    // N at the same mastery with slips is weak.
    h.tab->selectKeycode(45);
    h.settle();
    text = h.detailText();
    EXPECT_TRUE(text.contains(QStringLiteral("12 slips / 120"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Weak"))) << text.toStdString();
    EXPECT_EQ(keyTier(&h.store->baseKeyData().at("kc45"), false), KeyTier::weak);
}

TEST(KeyboardTabTest, EmptyAndFilledHeatMap) {
    TabHarness empty;
    EXPECT_TRUE(empty.detailText().contains(QString::fromUtf8(KeyboardTab::kPromptText)));
    empty.frame.save(QStringLiteral("keyboard_tab_empty"));

    TabHarness filled(false, seeded());
    EXPECT_EQ(filled.store->baseKeyData().at("kc14").presses, 120);
    EXPECT_EQ(filled.store->shiftKeyData().at("kc18").presses, 30);
    EXPECT_FALSE(filled.store->baseKeyData().contains("kc0") &&
                 filled.store->baseKeyData().at("kc0").presses == 99);  // another layout's row
    filled.frame.save(QStringLiteral("keyboard_tab_filled"));
    filled.tab->setShiftHeld(true);
    filled.frame.save(QStringLiteral("keyboard_tab_shift_layer"));
}

TEST(KeyboardTabTest, SelectingKeysShowsTheirDetails) {
    TabHarness h(false, seeded());
    // A click on the E key.
    const QRectF e = h.tab->heatMap()->keyRect("kc14");
    ASSERT_FALSE(e.isEmpty());
    QTest::mouseClick(h.tab->heatMap(), Qt::LeftButton, {}, e.center().toPoint());
    EXPECT_EQ(h.tab->selectedKeyId(), "kc14");
    h.settle();
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("90% accurate"))) << h.detailText().toStdString();
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("Left Middle")));
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("12 slips / 120")));
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("Good")));
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("building history")));
    EXPECT_FALSE(h.locked());
    h.frame.save(QStringLiteral("keyboard_tab_unlocked_key"));

    h.tab->selectKeycode(2);  // D: 12 presses
    h.settle();
    EXPECT_EQ(h.tab->selectedKeyId(), "kc2");
    EXPECT_TRUE(h.locked());
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("1 slip / 12"))) << h.detailText().toStdString();
    h.frame.save(QStringLiteral("keyboard_tab_locked_key"));

    // A key with statistics only in the other layer shows the no-data view.
    h.tab->selectKeycode(18);
    h.settle();
    EXPECT_TRUE(h.detailText().contains(QString::fromUtf8(KeyboardTab::kNoDataText)));
    h.frame.save(QStringLiteral("keyboard_tab_no_data"));

    // Muted keys are never selected; a click on the selected key clears the selection.
    h.tab->selectKeycode(56);
    EXPECT_EQ(h.tab->selectedKeyId(), "kc18");
    QTest::mouseClick(h.tab->heatMap(), Qt::LeftButton, {}, h.tab->heatMap()->keyRect("kc18").center().toPoint());
    EXPECT_EQ(h.tab->selectedKeyId(), std::nullopt);
    h.settle();
    EXPECT_TRUE(h.detailText().contains(QString::fromUtf8(KeyboardTab::kPromptText)));
}

TEST(KeyboardTabTest, MasteryBandsAndLearningTexts) {
    struct Band {
        double score;
        const char* label;
        QColor color;
    };
    for (const Band& b : std::vector<Band>{{84.9, "Moderate", QColor(236, 201, 75)},
                                           {85.0, "Good", QColor(56, 178, 172)},
                                           {64.99, "Weak", QColor(237, 137, 54)}}) {
        EXPECT_STREQ(KeyDetailPanelView::bandLabel(b.score, 1), b.label);
        EXPECT_EQ(KeyDetailPanelView::bandColor(b.score, 1), b.color);
        // Without a slip the weak band is not judged yet, and a moderate one
        // says its pace holds it back.
        const bool weak = std::string(b.label) == "Weak";
        const bool moderate = std::string(b.label) == "Moderate";
        EXPECT_STREQ(KeyDetailPanelView::bandLabel(b.score, 0), weak       ? KeyDetailPanelView::kUnjudgedText
                                                                : moderate ? "Moderate: pace"
                                                                           : b.label);
        EXPECT_EQ(KeyDetailPanelView::bandColor(b.score, 0), weak ? QColor(255, 255, 255, 102) : b.color);
    }
    EXPECT_EQ(KeyDetailPanelView::changeText(1), QStringLiteral("\u21911 pts"));
    EXPECT_EQ(KeyDetailPanelView::changeText(-4), QStringLiteral("\u21934 pts"));
    EXPECT_EQ(KeyDetailPanelView::changeText(0), QStringLiteral("\u21920 pts"));

    // 84.9 shows its whole part; a locked key keeps its mastery card sharp.
    KeyDetailPanelView::Content content;
    content.keyLabel = "t";
    content.accuracy = 97;
    content.masteryScore = 84.9;
    content.finger = "Left Index";
    content.presses = 7;
    content.slips = 1;
    content.learning = LearningSummary{1, LearningTrend::holding};
    KeyDetailPanelView locked(content, {});
    locked.resize(640, 130);
    QStringList texts;
    for (auto* label : locked.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("84%")));
    EXPECT_TRUE(texts.contains(QStringLiteral("holding")));
    EXPECT_EQ(locked.findChildren<QWidget*>(QStringLiteral("keyDetailLock")).size(), 2);
    test::renderAndSave(locked, QStringLiteral("keyboard_detail_locked_panel"));
}

TEST(KeyboardTabTest, SelectionLoadsItsLearningTrendAndDropsAStaleOne) {
    TabHarness h(false, seeded(), {},
                 {{"e", {{"2025-01-09", 90.4}, {"2025-01-01", 88.4}}}, {"E", {{"2025-01-01", 90}, {"2025-01-02", 87.5}}}});
    h.tab->selectKeycode(14);
    h.settle();
    EXPECT_EQ(h.tab->learningSummary(), (LearningSummary{2, LearningTrend::improving}));
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("improving")));
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("\u21912 pts")));
    h.frame.save(QStringLiteral("keyboard_tab_learning"));

    // The Shift layer's selection reads the Shift character's days.
    h.tab->setShiftHeld(true);
    h.tab->selectKeycode(14);
    h.settle();
    EXPECT_EQ(h.historyReads.back(), "E");
    EXPECT_EQ(h.tab->learningSummary(), (LearningSummary{-3, LearningTrend::declining}));
    h.tab->setShiftHeld(false);

    // A key with one day or none shows no trend.
    h.tab->selectKeycode(0);
    h.settle();
    EXPECT_EQ(h.tab->learningSummary(), std::nullopt);
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("building history")));
}

TEST(KeyboardTabTest, MotorRoleChipsCollapseExpandAndSelect) {
    TabHarness h(false, seeded());
    // Seven classes of pairs of E; the scissor pair fails most.
    const std::vector<std::pair<PathologyClass, double>> classes{
        {PathologyClass::scissor, 0.30}, {PathologyClass::sfb, 0.20},      {PathologyClass::lsb, 0.12},
        {PathologyClass::rollover, 0.10}, {PathologyClass::geminate, 0.09}, {PathologyClass::redirect, 0.08},
        {PathologyClass::shiftChord, 0.07}};
    for (const auto& [pathology, rate] : classes)
        h.motorRows.push_back({"r", std::string("e"), std::string("r"), std::nullopt, pathology, rate, 40});
    h.tab->selectKeycode(14);
    h.settle();
    ASSERT_EQ(h.tab->motorRoleChipPayload().entries.size(), 7u);
    EXPECT_EQ(h.tab->findChildren<QAbstractButton*>(QStringLiteral("motorRoleChip")).size(), 5);
    auto* more = h.tab->findChild<QAbstractButton*>(QStringLiteral("motorRoleOverflow"));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->text(), QStringLiteral("+2"));
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("missed 12 of 40"))) << h.detailText().toStdString();
    h.frame.save(QStringLiteral("keyboard_tab_chips_collapsed"));

    more->click();
    h.settle();
    auto chips = h.tab->findChildren<QAbstractButton*>(QStringLiteral("motorRoleChip"));
    EXPECT_EQ(chips.size(), 7);
    EXPECT_FALSE(h.tab->findChild<QAbstractButton*>(QStringLiteral("motorRoleOverflow")));
    chips[1]->click();  // the sfb pair becomes the drill target and the footer's subject
    h.settle();
    ASSERT_TRUE(h.tab->motorRoleDrillTarget());
    EXPECT_EQ(h.tab->motorRoleDrillTarget()->id(), "sfb:r");
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("missed 8 of 40"))) << h.detailText().toStdString();
    h.frame.save(QStringLiteral("keyboard_tab_chips_open"));

    // Reloaded chips keep a target still among them and drop one that is gone.
    auto payload = h.tab->motorRoleChipPayload();
    h.tab->applyMotorRoleChips(payload);
    EXPECT_TRUE(h.tab->motorRoleDrillTarget());
    payload.entries.erase(payload.entries.begin() + 1);
    h.tab->applyMotorRoleChips(payload);
    EXPECT_FALSE(h.tab->motorRoleDrillTarget());

    // Another key starts collapsed without chips of its own.
    h.tab->selectKeycode(0);
    h.settle();
    EXPECT_TRUE(h.tab->motorRoleChipPayload().entries.empty());
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("none yet")));
}

TEST(KeyboardTabTest, DrillButtonStartsTheKeysOrTheChipsDrill) {
    using KeyDiagnosisEngine::KeyReasonType;
    TabHarness h(false, seeded(), {{"e", {{KeyReasonType::badTransition, 0.5, "t\u2192e 20% err", true}}}});
    h.motorRows.push_back({"r", std::string("e"), std::string("r"), std::nullopt, PathologyClass::scissor, 0.3, 40});
    std::vector<DrillDiagnosis> started;
    h.tab->onStartDrill = [&](const DrillDiagnosis& diagnosis) { started.push_back(diagnosis); };
    h.tab->selectKeycode(14);
    h.settle();
    auto* button = h.drillButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Bigram Flow"));
    button->click();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].target, "t\u2192e");
    h.frame.save(QStringLiteral("keyboard_tab_drill_button"));

    // A chosen chip puts its own drill on the button, which starts it.
    h.tab->findChild<QAbstractButton*>(QStringLiteral("motorRoleChip"))->click();
    h.settle();
    button = h.drillButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Drill E\u2192R"));
    button->click();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].drillType, DrillType::bigramFlow);
    EXPECT_EQ(started[1].target, "e\u2192r");

    // A locked key offers no drill button.
    h.tab->selectKeycode(2);
    h.settle();
    EXPECT_FALSE(h.drillButton());
}

TEST(KeyboardTabTest, HoldingCtrlShowsReturnOnTheDrillButton) {
    using KeyDiagnosisEngine::KeyReasonType;
    TabHarness h(false, seeded(), {{"e", {{KeyReasonType::badTransition, 0.5, "t\u2192e 20% err", true}}}});
    const auto badgeShown = [&] { return h.tab->returnBadge() && h.tab->returnBadge()->isShown(); };
    h.tab->selectKeycode(14);
    h.settle();
    auto* button = h.drillButton();
    ASSERT_TRUE(button);
    EXPECT_FALSE(badgeShown());
    h.frame.hints().modifierChanged(true);
    h.settle();
    ASSERT_TRUE(badgeShown());
    const QRect at(button->mapTo(h.tab.get(), QPoint(0, 0)), button->size());
    EXPECT_EQ(h.tab->returnBadge()->geometry().right(), at.right() + 3);
    EXPECT_EQ(h.tab->returnBadge()->geometry().top(), at.top() - 3);
    EXPECT_TRUE(test::waitForAnimationsToEnd(*h.tab));  // the badge fades in
    h.frame.save(QStringLiteral("keyboard_tab_return_hint"));
    h.frame.hints().modifierChanged(false);
    h.settle();
    EXPECT_FALSE(badgeShown());

    // A locked key has no drill button, so Ctrl shows no badge.
    h.tab->selectKeycode(2);
    h.settle();
    h.frame.hints().modifierChanged(true);
    h.settle();
    EXPECT_FALSE(badgeShown());
}

TEST(KeyboardTabTest, AccuracyClickOpensAndClosesTheKeysDiagnosis) {
    using KeyDiagnosisEngine::KeyReasonType;
    TabHarness h(false, seeded(),
                 {{"e",
                   {{KeyReasonType::lowAccuracy, 0.5, "90%", true},
                    {KeyReasonType::badTransition, 0.2, "t\u2192e 12% err", true},
                    {KeyReasonType::hesitation, 0.19, "410ms", true}}}});
    ASSERT_EQ(h.store->reasonsFor("e").size(), 3u);
    h.tab->selectKeycode(14);
    h.settle();
    auto* panel = h.tab->findChild<KeyDetailPanelView*>();
    ASSERT_TRUE(panel);
    panel->accuracyBlock()->click();
    h.settle();
    FloatingPanel& hover = FloatingPanels::hoverPanel();
    ASSERT_TRUE(hover.isShown());
    auto* tooltip = hover.findChild<DiagnosisTooltipView*>();
    ASSERT_TRUE(tooltip);
    QStringList texts;
    for (auto* label : tooltip->findChildren<QLabel*>()) texts << label->text();
    for (const char* text : {"Accuracy", "Transition", "Hesitation", "90%", "410ms"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    test::renderAndSave(hover, QStringLiteral("keyboard_diagnosis_tooltip"));
    EXPECT_TRUE(h.tab->accuracyPanelTargeted());

    panel->accuracyBlock()->click();
    h.settle();
    EXPECT_FALSE(hover.isShown());
    EXPECT_FALSE(h.tab->accuracyPanelTargeted());

    // A key without reasons shows its accuracy line.
    h.tab->selectKeycode(0);
    h.settle();
    h.tab->findChild<KeyDetailPanelView*>()->accuracyBlock()->click();
    h.settle();
    ASSERT_TRUE(hover.isShown());
    texts.clear();
    for (auto* label : hover.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("90% accurate, steady timing"))) << texts.join('|').toStdString();
    h.tab->hide();
    h.settle();
    EXPECT_FALSE(hover.isShown());
}

TEST(KeyboardTabTest, RestingOnAChipExplainsItsPattern) {
    TabHarness h(false, seeded());
    h.motorRows.push_back({"d", std::string("d"), std::string("e"), std::nullopt, PathologyClass::sfb, 0.25, 40});
    h.tab->selectKeycode(14);
    h.settle();
    ASSERT_EQ(h.tab->motorRoleChipPayload().entries.size(), 1u);
    const auto entry = h.tab->motorRoleChipPayload().entries[0];
    FloatingPanel& hover = FloatingPanels::hoverPanel();
    h.tab->hoverMotorRole(entry);
    EXPECT_FALSE(hover.isShown());  // the dwell has not passed
    ASSERT_TRUE(QTest::qWaitFor([&] { return hover.isShown(); }, 10000));
    auto* explanation = hover.findChild<PatternExplanationHover*>();
    ASSERT_TRUE(explanation);
    QStringList texts;
    for (auto* label : explanation->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("DEFINITION")));
    EXPECT_TRUE(texts.contains(QStringLiteral("WHY IT MATTERS")));
    EXPECT_TRUE(texts.contains(QStringLiteral("D \u2192 E"))) << texts.join('|').toStdString();
    test::renderAndSave(hover, QStringLiteral("keyboard_pattern_explanation"));

    // The panel goes with the tab.
    h.tab->hide();
    h.settle();
    EXPECT_FALSE(hover.isShown());
}

TEST(KeyboardTabTest, HoverCoordinatorShowsOnlyTheLastRequest) {
    auto& coordinator = KeyboardHoverCoordinator::shared();
    FloatingPanel& hover = FloatingPanels::hoverPanel();
    coordinator.requestDiagnosisTooltip(HoverOwner::accuracy(), {}, "a", 91, QPoint(100, 100));
    coordinator.requestDiagnosisTooltip(HoverOwner::diagnosis(), {}, "b", 55, QPoint(100, 100));
    TabHarness::settle();
    ASSERT_TRUE(hover.isShown());
    QStringList texts;
    for (auto* label : hover.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("55% accurate, steady timing")));
    EXPECT_FALSE(texts.contains(QStringLiteral("91% accurate, steady timing")));
    coordinator.dismiss();
    QApplication::processEvents();
    EXPECT_FALSE(hover.isShown());

    // A dismissal before the event loop turns cancels the request; one without an owner only counts.
    coordinator.requestDiagnosisTooltip(HoverOwner::accuracy(), {}, "a", 91, QPoint(100, 100));
    coordinator.dismiss();
    const auto token = coordinator.requestToken();
    coordinator.dismiss();
    EXPECT_EQ(coordinator.requestToken(), token + 1);
    TabHarness::settle();
    EXPECT_FALSE(hover.isShown());
    EXPECT_EQ(HoverOwner::motorRole("a"), HoverOwner::motorRole("a"));
    EXPECT_NE(HoverOwner::motorRole("a"), HoverOwner::motorRole("b"));
}

TEST(KeyboardTabTest, IsoKeyboardDrawsTheExtraKey) {
    TabHarness h(true, seeded());
    EXPECT_FALSE(h.tab->heatMap()->keyRect("kc10").isEmpty());
    EXPECT_LT(h.tab->heatMap()->keyRect("_lshift").width(), h.tab->heatMap()->keyRect("_rshift").width());
    h.frame.save(QStringLiteral("keyboard_tab_iso"));
}

// The German keymap relabels the drawn keys and the tab shows that layout's own figures.
TEST(KeyboardTabTest, GermanKeymapRelabelsTheKeysWithItsOwnFigures) {
    std::vector<KeyStat> rows = seeded();
    rows.push_back(keyRow("y", VirtualKeyCode::z, 60, 75, "com.apple.keylayout.German"));
    TabHarness h(true, rows);
    auto german = FakeKeyboardLayout::usQwerty();
    german->set(VirtualKeyCode::z, 0, "y");
    german->set(VirtualKeyCode::z, TranslationModifiers::shift, "Y");
    german->set(VirtualKeyCode::y, 0, "z");
    german->set(VirtualKeyCode::y, TranslationModifiers::shift, "Z");
    german->set(VirtualKeyCode::semicolon, 0, "\u00f6");
    german->set(VirtualKeyCode::semicolon, TranslationModifiers::shift, "\u00d6");
    german->set(VirtualKeyCode::quote, 0, "\u00e4");
    german->set(VirtualKeyCode::quote, TranslationModifiers::shift, "\u00c4");
    german->set(VirtualKeyCode::leftBracket, 0, "\u00fc");
    german->set(VirtualKeyCode::leftBracket, TranslationModifiers::shift, "\u00dc");
    german->set(VirtualKeyCode::minus, 0, "\u00df");
    german->set(VirtualKeyCode::minus, TranslationModifiers::shift, "?");
    german->setDeadKey(VirtualKeyCode::equal, 0, "\u00b4");
    InputSourceInfo info = h.monitor.current();
    info.id = "com.apple.keylayout.German";
    info.name = "German";
    info.layout = german;
    h.monitor.select(info);
    TabHarness::settle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !h.tab->heatMap()->isRippling(); }, 10000));  // the new layout's ripple

    const auto& labels = h.tab->heatMap()->labelsForKeycode;
    EXPECT_EQ(labels(VirtualKeyCode::z).base, "y");
    EXPECT_EQ(labels(VirtualKeyCode::y).base, "z");
    EXPECT_TRUE(labels(VirtualKeyCode::equal).isDeadKey);
    // Only the German rows: its a (99 presses) and y, none of the US keys.
    const auto& data = h.store->baseKeyData();
    ASSERT_TRUE(data.contains("kc0"));
    EXPECT_EQ(data.at("kc0").presses, 99);
    EXPECT_FALSE(data.contains("kc14"));
    h.tab->selectKeycode(VirtualKeyCode::z);
    TabHarness::settle();
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("Left Pinky"))) << h.detailText().toStdString();
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("6 slips / 60"))) << h.detailText().toStdString();
    h.frame.save(QStringLiteral("keyboard_tab_german"));
}

// The chips' flow: lines break before an item that would pass the edge, an
// item ending exactly at the edge stays, items sit centred on their line.
TEST(FlowLayoutTest, WrapsBeforeTheEdgeAndCentresEachLine) {
    QWidget host;
    auto* flow = new FlowLayout(&host, 6);
    std::vector<QWidget*> items;
    for (const QSize size : {QSize(40, 20), QSize(48, 24), QSize(30, 18), QSize(100, 20)}) {
        auto* item = new QWidget(&host);
        item->setFixedSize(size);
        flow->addWidget(item);
        items.push_back(item);
    }
    EXPECT_EQ(flow->sizeHint(), QSize(40 + 48 + 30 + 100 + 3 * 6, 24));
    // 40 + 6 + 48 = 94 ends at the edge; 30 starts the second line, 100 the third.
    EXPECT_EQ(flow->heightForWidth(94), 24 + 6 + 18 + 6 + 20);
    flow->setGeometry(QRect(0, 0, 94, flow->heightForWidth(94)));
    EXPECT_EQ(items[0]->geometry(), QRect(0, 2, 40, 20));
    EXPECT_EQ(items[1]->geometry(), QRect(46, 0, 48, 24));
    EXPECT_EQ(items[2]->geometry(), QRect(0, 30, 30, 18));
    EXPECT_EQ(items[3]->geometry(), QRect(0, 54, 100, 20));  // wider than the line: alone on it
    EXPECT_EQ(flow->minimumSize(), QSize(100, 24 + 6 + 18 + 6 + 20));
}

TEST(KeyboardTabTest, LegendIsOneAccessibleElement) {
    KeyboardToolbarLegend legend;
    legend.resize(legend.sizeHint());
    EXPECT_EQ(legend.accessibleName(), QStringLiteral("Keyboard mastery legend: Good, Moderate, Weak"));
    EXPECT_TRUE(legend.findChildren<QWidget*>().isEmpty());
    EXPECT_GT(legend.sizeHint().width(), 100);
    test::renderAndSave(legend, QStringLiteral("keyboard_toolbar_legend"));
}


TEST(KeyboardTabTest, SelectionsPrewarmTheDrillTextsOnceTheyRest) {
    using KeyDiagnosisEngine::KeyReasonType;
    TabHarness h(false, seeded(), {{"e", {{KeyReasonType::badTransition, 0.5, "t\u2192e 20% err", true}}}});
    h.motorRows.push_back({"r", std::string("e"), std::string("r"), std::nullopt, PathologyClass::scissor, 0.3, 40});
    std::vector<std::vector<DrillDiagnosis>> prewarmed;
    h.tab->prewarmDrillTexts = [&](const std::vector<DrillDiagnosis>& list) { prewarmed.push_back(list); };

    // A burst of selections prewarms once, for the last key (whose details load at once here).
    h.tab->selectKeycode(0);
    h.tab->selectKeycode(1);
    h.tab->selectKeycode(14);
    h.settle();
    EXPECT_TRUE(prewarmed.empty());
    EXPECT_TRUE(h.tab->hasPendingDrillPrewarm());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prewarmed.empty(); }, 10000));
    // The detail load's schedule replaced the selection's: every drill the detail offers.
    ASSERT_EQ(prewarmed.size(), 1u);
    ASSERT_EQ(prewarmed[0].size(), 2u);
    EXPECT_EQ(prewarmed[0][0].target, "t\u2192e");
    EXPECT_EQ(prewarmed[0][1].target, "e\u2192r");

    // Choosing a chip prewarms its drill alone.
    h.tab->findChild<QAbstractButton*>(QStringLiteral("motorRoleChip"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prewarmed.size() == 2; }, 10000));
    ASSERT_EQ(prewarmed[1].size(), 1u);
    EXPECT_EQ(prewarmed[1][0].target, "e\u2192r");

    // A key without a drill (12 presses) prepares nothing; hiding drops a pending prewarm.
    // Nothing may come: the waits outlast the delay.
    h.tab->selectKeycode(2);
    QTest::qWait(KeyboardTab::kDrillPrewarmDelayMs + 60);
    EXPECT_EQ(prewarmed.size(), 2u);
    h.tab->selectKeycode(14);
    h.tab->hide();
    QTest::qWait(KeyboardTab::kDrillPrewarmDelayMs + 60);
    EXPECT_EQ(prewarmed.size(), 2u);
}

TEST(KeyboardTabTest, ModifierKeysWithShiftSelectInTheShiftLayer) {
    TabHarness h(false, seeded());
    h.tab->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.tab.get()));
    // X keycodes: 50 left Shift, 37 left Control, 26 e. Each key goes where the
    // window sends it: to the focused widget, else to the window itself.
    const auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode,
                          const QString& text = {}) {
        QKeyEvent event(type, key, modifiers, scanCode, 0, 0, text);
        QWidget* receiver = QApplication::focusWidget();
        QApplication::sendEvent(receiver ? receiver : h.tab.get(), &event);
    };
    h.tab->selectKeycode(14);
    h.settle();
    ASSERT_EQ(h.tab->selectedKeyId(), "kc14");

    // Control alone changes nothing but the layer.
    send(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, 37);
    EXPECT_EQ(h.tab->selectedKeyId(), "kc14");
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier, 37);

    // Shift itself is selected in the Shift layer; its release keeps the selection.
    send(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 50);
    EXPECT_TRUE(h.tab->shiftHeld());
    EXPECT_EQ(h.tab->selectedKeyId(), "_lshift");
    EXPECT_TRUE(h.tab->motorRoleChipPayload().entries.empty());
    h.settle();
    EXPECT_TRUE(h.detailText().contains(QString::fromUtf8(KeyboardTab::kNoDataText))) << h.detailText().toStdString();

    // Control with Shift held selects Control.
    send(QEvent::KeyPress, Qt::Key_Control, Qt::ShiftModifier, 37);
    EXPECT_EQ(h.tab->selectedKeyId(), "_ctrl");
    EXPECT_TRUE(h.tab->shiftHeld());
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier, 37);
    send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, 50);
    EXPECT_FALSE(h.tab->shiftHeld());
    EXPECT_EQ(h.tab->selectedKeyId(), "_ctrl");

    // A letter pressed with Control never selects; plain, it does.
    send(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier, 26, QStringLiteral("e"));
    EXPECT_EQ(h.tab->selectedKeyId(), "_ctrl");
    send(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, 26, QStringLiteral("e"));
    EXPECT_EQ(h.tab->selectedKeyId(), "kc14");

    // With the focus on the detail's drill button, which does not take the key,
    // the press passes each of its parents on the way up: it clears the key once.
    h.settle();
    auto* button = h.drillButton();
    ASSERT_TRUE(button);
    button->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), button);
    send(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, 26, QStringLiteral("e"));
    EXPECT_FALSE(h.tab->selectedKeyId());
    send(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, 26, QStringLiteral("e"));
    EXPECT_EQ(h.tab->selectedKeyId(), "kc14");
}

}  // namespace
