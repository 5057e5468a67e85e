#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "Screenshots.hpp"
#include "capture/InputSourceManager.hpp"
#include "dashboard/KeyboardStore.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "platform/fake/FakeInputSourceMonitor.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "ui/keyboard/KeyboardTab.hpp"
#include "ui/keyboard/KeyboardToolbarLegend.hpp"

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
    std::shared_ptr<KeyboardStore> store;
    std::unique_ptr<KeyboardTab> tab;

    explicit TabHarness(bool iso = false, std::vector<KeyStat> data = {}) : rows(std::move(data)) {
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
        store = KeyboardStore::create(std::move(deps));
        tab = std::make_unique<KeyboardTab>(store);
        tab->resize(760, 460);
        tab->show();
        QApplication::processEvents();
        QApplication::processEvents();
        QTest::qWait(450);  // the ripple
    }
    ~TabHarness() {
        tab.reset();
        InputSourceManager::installShared(nullptr);
    }
    QString detailText() const {
        QStringList texts;
        for (auto* label : tab->findChildren<QLabel*>()) {
            if (label->isVisibleTo(tab.get())) texts << label->text();
        }
        return texts.join(QLatin1Char('|'));
    }
};

std::vector<KeyStat> seeded() {
    return {keyRow("e", 14, 120, 92), keyRow("a", 0, 80, 70), keyRow("s", 1, 60, 40), keyRow("d", 2, 12, 50),
            keyRow("E", 14, 25, 88), keyRow("!", 18, 30, 60), keyRow("a", 0, 99, 99, "com.apple.keylayout.German")};
}

TEST(KeyboardTabTest, TiersFromPressesAndMastery) {
    struct Case {
        int presses;
        double mastery;
        KeyTier tier;
    };
    for (const Case& c : std::vector<Case>{{19, 99, KeyTier::insufficient}, {20, 85.0, KeyTier::good},
                                           {20, 84.99, KeyTier::moderate}, {20, 65.0, KeyTier::moderate},
                                           {20, 64.99, KeyTier::weak}}) {
        KeyStats stats;
        stats.presses = c.presses;
        stats.masteryScore = c.mastery;
        EXPECT_EQ(keyTier(&stats, false), c.tier) << c.presses << " " << c.mastery;
        EXPECT_EQ(keyTier(&stats, true), KeyTier::insufficient);
    }
    EXPECT_EQ(keyTier(nullptr, false), KeyTier::insufficient);
}

TEST(KeyboardTabTest, EmptyAndFilledHeatMap) {
    TabHarness empty;
    EXPECT_TRUE(empty.detailText().contains(QString::fromUtf8(KeyboardTab::kPromptText)));
    test::renderAndSave(*empty.tab, QStringLiteral("keyboard_tab_empty"));

    TabHarness filled(false, seeded());
    EXPECT_EQ(filled.store->baseKeyData().at("kc14").presses, 120);
    EXPECT_EQ(filled.store->shiftKeyData().at("kc18").presses, 30);
    EXPECT_FALSE(filled.store->baseKeyData().contains("kc0") &&
                 filled.store->baseKeyData().at("kc0").presses == 99);  // another layout's row
    test::renderAndSave(*filled.tab, QStringLiteral("keyboard_tab_filled"));
    filled.tab->setShiftHeld(true);
    test::renderAndSave(*filled.tab, QStringLiteral("keyboard_tab_shift_layer"));
}

TEST(KeyboardTabTest, SelectingKeysShowsTheirDetails) {
    TabHarness h(false, seeded());
    // A click on the E key.
    const QRectF e = h.tab->heatMap()->keyRect("kc14");
    ASSERT_FALSE(e.isEmpty());
    QTest::mouseClick(h.tab->heatMap(), Qt::LeftButton, {}, e.center().toPoint());
    EXPECT_EQ(h.tab->selectedKeyId(), "kc14");
    QApplication::processEvents();
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("90% accurate"))) << h.detailText().toStdString();
    EXPECT_TRUE(h.detailText().contains(QStringLiteral("Left Middle")));
    EXPECT_TRUE(h.tab->findChildren<QLabel*>(QStringLiteral("keyDetailLocked")).isEmpty());
    test::renderAndSave(*h.tab, QStringLiteral("keyboard_tab_unlocked_key"));

    h.tab->selectKeycode(2);  // D: 12 presses
    QApplication::processEvents();
    EXPECT_EQ(h.tab->selectedKeyId(), "kc2");
    EXPECT_FALSE(h.tab->findChildren<QLabel*>(QStringLiteral("keyDetailLocked")).isEmpty());
    test::renderAndSave(*h.tab, QStringLiteral("keyboard_tab_locked_key"));

    // A key with statistics only in the other layer shows the no-data view.
    h.tab->selectKeycode(18);
    QApplication::processEvents();
    EXPECT_TRUE(h.detailText().contains(QString::fromUtf8(KeyboardTab::kNoDataText)));
    test::renderAndSave(*h.tab, QStringLiteral("keyboard_tab_no_data"));

    // Muted keys are never selected.
    h.tab->selectKeycode(56);
    EXPECT_EQ(h.tab->selectedKeyId(), "kc18");
}

TEST(KeyboardTabTest, IsoKeyboardDrawsTheExtraKey) {
    TabHarness h(true, seeded());
    EXPECT_FALSE(h.tab->heatMap()->keyRect("kc10").isEmpty());
    EXPECT_LT(h.tab->heatMap()->keyRect("_lshift").width(), h.tab->heatMap()->keyRect("_rshift").width());
    test::renderAndSave(*h.tab, QStringLiteral("keyboard_tab_iso"));
}

TEST(KeyboardTabTest, LegendIsOneAccessibleElement) {
    KeyboardToolbarLegend legend;
    legend.resize(legend.sizeHint());
    EXPECT_EQ(legend.accessibleName(), QStringLiteral("Keyboard mastery legend: Good, Moderate, Weak"));
    EXPECT_TRUE(legend.findChildren<QWidget*>().isEmpty());
    EXPECT_GT(legend.sizeHint().width(), 100);
    test::renderAndSave(legend, QStringLiteral("keyboard_toolbar_legend"));
}

}  // namespace
