#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTimer>
#include <QVariantAnimation>
#include <QTest>

#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QListWidget>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include "capture/ExcludedDomainProbe.hpp"
#include "models/KeychainStore.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/ExclusionQueries.hpp"
#include "platform/fake/RecordingAudioOutput.hpp"
#include "settings/DatabaseBackupManager.hpp"
#include "settings/SettingsRules.hpp"
#include "settings/SettingsStore.hpp"
#include "shared/NotificationCenter.hpp"
#include "shared/Preferences.hpp"
#include "sounds/KeypressSoundEngine.hpp"
#include "sounds/SoundPackManager.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/ui/support/Screenshots.hpp"
#include "tests/ui/support/WindowFrame.hpp"
#include "ui/settings/PassphraseDialog.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/settings/SettingsTab.hpp"
#include "ui/shared/Backgrounds.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/InfoTooltip.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/Symbols.hpp"
#include "ui/shared/TWToggle.hpp"
#include "ui/shared/TooltipAnchor.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// How long a test waits for background work or a transition to report back:
// a key derivation alone takes a second or more on a busy machine.
constexpr int kPatienceMs = 30'000;

// Whether something in the tab still moves: a list opening or closing, a switch's thumb.
bool inMotion(QWidget& tab) {
    const auto animations = tab.findChildren<QAbstractAnimation*>();
    return std::any_of(animations.begin(), animations.end(),
                       [](const QAbstractAnimation* animation) { return animation->state() == QAbstractAnimation::Running; });
}

// Whether one of the tab's lists is still opening or closing.
bool listInTransition(QWidget& tab) {
    const auto animations = tab.findChildren<QVariantAnimation*>(QStringLiteral("listTransition"));
    return std::any_of(animations.begin(), animations.end(),
                       [](const QVariantAnimation* animation) { return animation->state() == QAbstractAnimation::Running; });
}

// The window around the tab (a test::WindowFrame) once the tab is at rest.
void pictureOfTab(QWidget& tab, const QString& name) {
    ASSERT_NE(tab.window(), &tab) << "the tab is pictured in the window";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inMotion(tab); }, kPatienceMs));
    test::WindowFrame::settle();
    test::saveScreenshot(tab.window()->grab().toImage(), name);
}

// A picture of the window with the tab scrolled so that `shown` is in view,
// once the tab is at rest.
void pictureAround(QWidget& tab, QWidget* shown, const QString& name) {
    auto* scroll = tab.findChild<QScrollArea*>("settingsScroll");
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inMotion(tab); }, kPatienceMs));
    test::WindowFrame::settle();
    scroll->ensureWidgetVisible(shown, 0, 40);
    pictureOfTab(tab, name);
}

// The texts of the list row that `remove` ends, left to right.
QStringList rowTexts(const QPushButton* remove) {
    QStringList texts;
    if (!remove) return texts;
    for (auto* label : remove->parentWidget()->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) texts << label->text();
    }
    return texts;
}

// The first label of `remove`'s row that shows `text`.
QLabel* rowLabel(const QPushButton* remove, const QString& text) {
    for (auto* label : remove->parentWidget()->findChildren<QLabel*>()) {
        if (label->text() == text) return label;
    }
    return nullptr;
}

// The leading picture of `remove`'s row (an app's icon, the globe).
QSize rowPictureSize(const QPushButton* remove) {
    const auto labels = remove->parentWidget()->findChildren<QLabel*>();
    return labels.isEmpty() ? QSize() : labels.front()->pixmap().deviceIndependentSize().toSize();
}

// The dividers between the rows of the tab's lists, by their indent.
std::vector<int> dividerIndents(const QWidget& tab) {
    std::vector<int> indents;
    for (auto* line : tab.findChildren<QWidget*>(QStringLiteral("listRowDivider"))) {
        if (line->isVisibleTo(&tab)) indents.push_back(line->x());
    }
    return indents;
}

class SettingsTabTest : public ::testing::Test {
protected:
    SettingsTabTest() {
        SettingsStore::Dependencies deps;
        deps.preferences = &preferences_;
        deps.notifications = &notifications_;
        store_ = std::make_unique<SettingsStore>(std::move(deps));
    }
    ~SettingsTabTest() override {
        store_.reset();
        // The preferences may still be swapping in a saved file.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // The shown widget of that accessible name; rows replaced since are gone first.
    template <typename T>
    static T* named(QWidget& root, const QString& name, bool shownOnly = true) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto* widget : root.findChildren<T*>()) {
            if (shownOnly && !widget->isVisibleTo(&root)) continue;
            if (widget->accessibleName() == name) return widget;
            // A button without a name of its own is known by its text, as assistive technology knows it.
            if constexpr (std::is_base_of_v<QAbstractButton, T>) {
                if (widget->accessibleName().isEmpty() && widget->text() == name) return widget;
            }
        }
        return nullptr;
    }

    fs::path dir_ = fs::temp_directory_path() / ("settings-tab-" + std::to_string(::getpid()));
    Preferences preferences_{dir_ / "preferences.json"};
    NotificationCenter notifications_;
    std::unique_ptr<SettingsStore> store_;
};

TEST_F(SettingsTabTest, SwitchesWriteTheStoreAndFollowIt) {
    SettingsStore::registerDefaults(preferences_);
    SettingsTab::Dependencies deps;
    deps.store = store_.get();
    deps.preferences = &preferences_;
    bool trusted = false;
    int helpOpened = 0;
    deps.isCaptureTrusted = [&] { return trusted; };
    deps.openAccessibilitySettings = [&] { ++helpOpened; };
    SettingsTab tab(std::move(deps));
    test::WindowFrame frame;  // the real window around the tab
    frame.setTab(SidebarTab::settings, tab);
    frame.show();

    auto* replay = named<TWToggle>(tab, "Store Replay Data");
    ASSERT_NE(replay, nullptr);
    EXPECT_TRUE(replay->isOn());
    replay->click();
    EXPECT_FALSE(store_->replayPersistenceEnabled());
    EXPECT_EQ(preferences_.boolean("replayPersistenceEnabled"), false);
    // A flip by assistive technology (no click) acts the same.
    replay->toggle();
    EXPECT_TRUE(store_->replayPersistenceEnabled());

    // The paused line follows the stored setting; the style picker the tray switch.
    auto* style = named<QComboBox>(tab, "Tray Style");
    ASSERT_NE(style, nullptr);
    // The drop-downs wear the program's dark look, not the light one of the system.
    for (const char* name : {"Tray Style", "Cursor Style"}) {
        auto* box = named<QComboBox>(tab, name);
        ASSERT_NE(box, nullptr) << name;
        tab.findChild<QScrollArea*>(QStringLiteral("settingsScroll"))->ensureWidgetVisible(box);
        QApplication::processEvents();
        ASSERT_TRUE(QRect(QPoint(0, 0), frame.window().size())
                        .contains(QRect(box->mapTo(&frame.window(), QPoint(0, 0)), box->size())));
        const QImage image = frame.window().grab().toImage().copy(
            QRect(box->mapTo(&frame.window(), QPoint(0, 0)), box->size()));
        qint64 lightness = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) lightness += qGray(image.pixel(x, y));
        EXPECT_LT(lightness / (image.width() * image.height()), 64) << name;
    }
    preferences_.set("menuBarAppearanceMode", "sepia");
    store_->setMenuBarAppearanceModeRaw("sepia");
    EXPECT_EQ(style->currentText(), "System");
    store_->setShowInMenuBar(false);
    EXPECT_FALSE(style->isEnabled());
    store_->setCaptureEnabled(false);
    const auto isShown = [&](const QString& text) {
        for (auto* label : tab.findChildren<QLabel*>()) {
            if (label->text() == text) return label->isVisibleTo(&tab);
        }
        for (auto* button : tab.findChildren<QPushButton*>()) {
            if (button->text() == text) return button->isVisibleTo(&tab);
        }
        return false;
    };
    EXPECT_TRUE(isShown("Paused — no data being collected"));
    EXPECT_TRUE(isShown("Required for keystroke capture — Open Settings"));

    // The accessibility switch only shows the state; a tap opens the help.
    auto* accessibility = named<TWToggle>(tab, "Accessibility");
    ASSERT_NE(accessibility, nullptr);
    accessibility->click();
    EXPECT_FALSE(accessibility->isOn());
    EXPECT_EQ(helpOpened, 1);
    trusted = true;
    tab.refreshAccessibilityStatus();
    EXPECT_TRUE(accessibility->isOn());
    EXPECT_FALSE(isShown("Required for keystroke capture — Open Settings"));

    // Before the backup status is read the data card shows backups off.
    EXPECT_TRUE(isShown("Last backup: No backups yet"));
    EXPECT_TRUE(isShown("0 backups stored"));
    EXPECT_FALSE(isShown("Backup Passphrase"));
    pictureOfTab(tab, "settings-tab.png");
    // The footer's ampersand is text, not the mark of a mnemonic.
    QPushButton* about = nullptr;
    for (auto* button : tab.findChildren<QPushButton*>()) {
        if (button->text().contains("Privacy")) about = button;
    }
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(about)->text(QAccessible::Name).toStdString(),
              "About Tarnwick & Privacy");

    // The danger zone asks before it deletes.
    auto* remove = named<QPushButton>(tab, "Delete Everything");
    ASSERT_NE(remove, nullptr);
    remove->click();
    auto* confirm = named<QPushButton>(tab, "Confirm Delete Everything");
    EXPECT_NE(confirm, nullptr);
    EXPECT_EQ(named<QPushButton>(tab, "Delete Everything"), nullptr);
    pictureAround(tab, confirm, "settings-delete-everything-armed.png");
}

// Runs the event loop until `done` holds (background work reports back through it).
template <typename Predicate>
bool eventually(Predicate done) {
    return QTest::qWaitFor(done, kPatienceMs);
}

std::vector<LanguageCode> codes(std::initializer_list<const char*> raw) {
    std::vector<LanguageCode> result;
    for (const char* text : raw) result.push_back(*LanguageCode::make(text));
    return result;
}

std::vector<std::string> names(const std::vector<SettingsTab::TypingLanguageOption>& options) {
    std::vector<std::string> result;
    for (const auto& option : options) result.push_back(option.code.rawValue());
    return result;
}

TEST_F(SettingsTabTest, TypingLanguagesAddRemoveAndPickerFollowTheLimits) {
    QLocale::setDefault(QLocale(QLocale::English));
    store_->setTypingLanguages(codes({"en", "it"}));
    SettingsTab::Dependencies deps;
    deps.store = store_.get();
    deps.preferences = &preferences_;
    // Two regional English dictionaries, none for Italian.
    deps.availableSpellingLanguages = [] {
        return std::vector<std::string>{"fr_FR", "en_US", "de_DE", "en_GB", "es", "sv_SE", "pl_PL", "nl", "pt_BR",
                                        "da_DK", "ru_RU"};
    };
    SettingsTab tab(std::move(deps));
    test::WindowFrame frame;  // the real window around the tab
    frame.setTab(SidebarTab::settings, tab);
    frame.show();

    auto* header = named<QPushButton>(tab, "Typing Languages, 2 languages");
    ASSERT_NE(header, nullptr);
    header->click();
    const auto isShown = [&](const QString& text) {
        for (auto* label : tab.findChildren<QLabel*>()) {
            if (label->text() == text && label->isVisibleTo(&tab)) return true;
        }
        return false;
    };
    // A language without a dictionary says so and stays in the list.
    EXPECT_TRUE(isShown("No dictionary installed"));
    EXPECT_TRUE(isShown("Primary"));

    const auto options = tab.availableTypingLanguageOptions();
    EXPECT_EQ(names(options), (std::vector<std::string>{"da", "nl", "en", "fr", "de", "pl", "pt", "ru", "es", "sv"}));
    tab.openTypingLanguagePicker();
    auto* picker = tab.typingLanguagePicker();
    ASSERT_NE(picker, nullptr);
    auto* search = named<QLineEdit>(*picker, "Search languages");
    ASSERT_NE(search, nullptr);
    const std::vector<std::pair<QString, std::vector<std::string>>> searches = {
        {"  fr ", {"fr"}},
        {"ENG", {"en"}},
        {"an", {"da", "de", "ru", "es"}},  // anywhere in the name
        {"zz", {}},
    };
    for (const auto& [query, expected] : searches) {
        search->setText(query);
        EXPECT_EQ(names(tab.filteredTypingLanguageOptions()), expected) << query.toStdString();
    }
    search->setText("German");
    QTest::keyClick(search, Qt::Key_Return);  // submitting the search adds nothing
    EXPECT_EQ(store_->typingLanguages(), codes({"en", "it"}));
    auto* german = named<QPushButton>(*picker, "German (de)");
    ASSERT_NE(german, nullptr);
    german->click();
    EXPECT_EQ(store_->typingLanguages(), codes({"en", "it", "de"}));
    EXPECT_EQ(preferences_.object("typingLanguages"), nlohmann::json({"en", "it", "de"}));
    EXPECT_FALSE(picker->isVisible());
    tab.addTypingLanguage(*LanguageCode::make("de"));  // already active
    EXPECT_EQ(store_->typingLanguages().size(), 3U);

    // Ten languages: adding is refused and every option is disabled.
    for (const char* code : {"fr", "es", "nl", "pl", "pt", "ru", "sv"}) tab.addTypingLanguage(*LanguageCode::make(code));
    EXPECT_EQ(store_->typingLanguages().size(), 10U);
    tab.addTypingLanguage(*LanguageCode::make("da"));
    EXPECT_EQ(store_->typingLanguages().size(), 10U);
    auto* add = named<QPushButton>(tab, "Add Language...");
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(add->toolTip(), "Maximum 10 languages");
    tab.openTypingLanguagePicker();
    auto* danish = named<QPushButton>(*picker, "Danish (da)");
    ASSERT_NE(danish, nullptr);
    EXPECT_FALSE(danish->isEnabled());
    EXPECT_EQ(danish->toolTip(), "Maximum 10 languages");
    EXPECT_TRUE(named<QPushButton>(*picker, "French (fr)")->toolTip() == "Already active");
    test::renderAndSave(*picker, "settings-typing-language-picker-full.png");
    picker->close();

    // Down to one: its remove button stays, disabled.
    for (const char* code : {"en", "it", "de", "fr", "es", "nl", "pl", "pt", "ru"}) {
        tab.removeTypingLanguage(*LanguageCode::make(code));
    }
    EXPECT_EQ(store_->typingLanguages(), codes({"sv"}));
    tab.removeTypingLanguage(*LanguageCode::make("sv"));
    EXPECT_EQ(store_->typingLanguages(), codes({"sv"}));
    auto* last = named<QPushButton>(tab, "Remove Swedish (sv)");
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->isEnabled());
    EXPECT_TRUE(last->isVisibleTo(&tab));
    EXPECT_EQ(last->toolTip(), "At least one language required");
    EXPECT_TRUE(add->isEnabled());
    pictureAround(tab, last, "settings-typing-languages.png");
}

TEST_F(SettingsTabTest, ReordersReachTheStoreAfterAPauseUnlessTheyEndWhereTheyStarted) {
    store_->setTypingLanguages(codes({"en", "de", "fr"}));
    SettingsTab::Dependencies deps;
    deps.store = store_.get();
    deps.preferences = &preferences_;
    SettingsTab tab(std::move(deps));
    int writes = 0;
    auto counting = store_->changed.connect([&](const std::string& property) {
        if (property == "languageSetVersion") ++writes;
    });
    auto* pause = tab.findChild<QTimer*>(QStringLiteral("typingLanguageReorderTimer"));
    ASSERT_NE(pause, nullptr);
    QSignalSpy pauses(pause, &QTimer::timeout);

    tab.moveTypingLanguages({0}, 3);
    tab.moveTypingLanguages({2}, 0);
    EXPECT_EQ(tab.typingLanguages(), codes({"en", "de", "fr"}));
    ASSERT_TRUE(pauses.wait(kPatienceMs));
    EXPECT_EQ(writes, 0);

    tab.moveTypingLanguages({2}, 0);
    EXPECT_EQ(tab.typingLanguages(), codes({"fr", "en", "de"}));
    EXPECT_EQ(store_->typingLanguages(), codes({"en", "de", "fr"}));  // not yet
    EXPECT_TRUE(eventually([&] { return store_->typingLanguages() == codes({"fr", "en", "de"}); }));
    EXPECT_EQ(writes, 1);

    // Removing during a pending reorder stores the new order without that language at once.
    tab.moveTypingLanguages({0}, 3);
    tab.removeTypingLanguage(*LanguageCode::make("de"));
    EXPECT_EQ(store_->typingLanguages(), codes({"en", "fr"}));
    EXPECT_FALSE(pause->isActive());  // the moved order is not stored later
    QCoreApplication::processEvents();
    EXPECT_EQ(store_->typingLanguages(), codes({"en", "fr"}));

    // A language the store gains elsewhere shows without reopening the tab.
    store_->setTypingLanguages(codes({"en", "fr", "sv"}));
    EXPECT_EQ(tab.typingLanguages(), codes({"en", "fr", "sv"}));
}

// The learned_words table in memory, as the tab's actions see it.
struct FakeLearnedWords {
    std::mutex mutex;
    std::map<std::string, LearnedWord> rows;
    bool failing = false;
    int reloads = 0;
    int additions = 0;  // tried, failed ones included

    int additionsTried() {
        std::lock_guard lock(mutex);
        return additions;
    }

    SettingsTab::LearnedWordActions actions() {
        return {[this] {
                    std::lock_guard lock(mutex);
                    std::vector<LearnedWord> words;
                    for (const auto& [_, row] : rows) {
                        if (row.learnedAt) words.push_back(row);
                    }
                    return words;
                },
                [this](const std::string& word) {
                    std::lock_guard lock(mutex);
                    ++additions;
                    if (failing) throw std::runtime_error("database closed");
                    rows[word] = LearnedWord{word, "", "", 0, 0, 1, true, std::nullopt};
                },
                [this](const std::string& word) {
                    std::lock_guard lock(mutex);
                    rows[word].learnedAt.reset();
                    rows[word].removedAt = 2;
                }};
    }
};

TEST_F(SettingsTabTest, LearnedWordsAreAddedTrimmedAndLowerCasedAndForgotten) {
    FakeLearnedWords table;
    table.rows["zeta"] = LearnedWord{"zeta", "", "", 3, 2, 1, false, std::nullopt};
    SettingsTab::Dependencies deps;
    deps.store = store_.get();
    deps.preferences = &preferences_;
    deps.learnedWords = table.actions();
    deps.reloadLearnedWords = [&] { ++table.reloads; };
    SettingsTab tab(std::move(deps));
    test::WindowFrame frame;  // the real window around the tab
    frame.setTab(SidebarTab::settings, tab);
    frame.show();
    ASSERT_TRUE(eventually([&] { return tab.learnedWords().size() == 1; }));

    auto* field = named<QLineEdit>(tab, "New learned word", false);
    auto* header = named<QPushButton>(tab, "Learned Words, 1 word");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(field->isVisibleTo(&tab));  // closed list: no entry row
    field->setText("   ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(table.additionsTried(), 0);  // refused before any work starts
    EXPECT_EQ(table.rows.size(), 1U);

    field->setText("  PyTorch ");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return tab.learnedWords().size() == 2; }));
    EXPECT_EQ(tab.learnedWords().front().word, "pytorch");  // ordered by word
    EXPECT_TRUE(tab.learnedWords().front().manuallyAdded);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->isVisibleTo(&tab));  // the list opened
    EXPECT_EQ(table.reloads, 1);
    QWidget* body = field->parentWidget()->parentWidget();  // entry row, then the list's body
    ASSERT_TRUE(eventually([&] { return body->maximumHeight() == QWIDGETSIZE_MAX; }));  // grown to its end
    pictureAround(tab, field, "settings-learned-words.png");
    // A row: the word at 11 pt medium in white 60 %, then where it came from; a divider between rows.
    EXPECT_EQ(rowTexts(named<QPushButton>(tab, "Remove pytorch")), (QStringList{"pytorch", "Manual"}));
    EXPECT_EQ(rowTexts(named<QPushButton>(tab, "Remove zeta")), (QStringList{"zeta", "Auto"}));
    auto* word = rowLabel(named<QPushButton>(tab, "Remove zeta"), "zeta");
    EXPECT_EQ(word->font(), tokens::system11Medium());
    EXPECT_EQ(word->palette().color(QPalette::WindowText), settingsStyle::white(0.60));
    EXPECT_EQ(dividerIndents(tab), std::vector<int>{8});

    // A failed store keeps the typed word and the list.
    table.failing = true;
    field->setText("numpy");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return table.additionsTried() == 2; }));
    test::WindowFrame::settle();  // what the failed task reports back
    EXPECT_EQ(field->text(), "numpy");
    EXPECT_EQ(tab.learnedWords().size(), 2U);
    table.failing = false;

    auto* forget = named<QPushButton>(tab, "Remove zeta");
    ASSERT_NE(forget, nullptr);
    forget->click();
    ASSERT_TRUE(eventually([&] { return tab.learnedWords().size() == 1; }));
    EXPECT_TRUE(table.rows["zeta"].removedAt.has_value());
    tab.removeLearnedWord("pytorch");
    ASSERT_TRUE(eventually([&] { return tab.learnedWords().empty(); }));
    EXPECT_TRUE(field->isVisibleTo(&tab));  // empty state: entry beside the title
    EXPECT_NE(named<QWidget>(tab, "Learned Words, none"), nullptr);
    EXPECT_EQ(table.reloads, 3);
}

struct MotionSetting {
    explicit MotionSetting(bool reduced) { setMotionReducedForTesting(reduced); }
    ~MotionSetting() { setMotionReducedForTesting(std::nullopt); }
};

TEST_F(SettingsTabTest, ListsOpenAndCloseAnimatedUnlessMotionIsReduced) {
    FakeLearnedWords table;
    table.rows["zeta"] = LearnedWord{"zeta", "", "", 3, 2, 1, false, std::nullopt};
    table.rows["alpha"] = LearnedWord{"alpha", "", "", 3, 2, 1, false, std::nullopt};
    SettingsTab::Dependencies deps;
    deps.store = store_.get();
    deps.preferences = &preferences_;
    deps.learnedWords = table.actions();
    SettingsTab tab(std::move(deps));
    tab.resize(760, 1400);
    tab.show();
    ASSERT_TRUE(eventually([&] { return tab.learnedWords().size() == 2; }));
    auto* field = named<QLineEdit>(tab, "New learned word", false);
    ASSERT_NE(field, nullptr);
    QWidget* body = field->parentWidget()->parentWidget();  // entry row, then the list's body
    const auto header = [&] { return named<QPushButton>(tab, "Learned Words, 2 words"); };
    ASSERT_NE(header(), nullptr);
    {
        MotionSetting motion(false);
        header()->click();
        EXPECT_TRUE(body->isVisibleTo(&tab));
        EXPECT_TRUE(listInTransition(tab));
        EXPECT_LT(body->maximumHeight(), body->sizeHint().height());  // it grows from no height
        ASSERT_TRUE(eventually([&] { return body->maximumHeight() == QWIDGETSIZE_MAX; }));
        EXPECT_TRUE(body->isVisibleTo(&tab));

        header()->click();
        EXPECT_TRUE(body->isVisibleTo(&tab));  // shrinks before it hides
        ASSERT_TRUE(eventually([&] { return !body->isVisibleTo(&tab); }));
        EXPECT_EQ(body->maximumHeight(), QWIDGETSIZE_MAX);

        // Reopened while closing: it ends open.
        header()->click();
        header()->click();
        header()->click();
        test::WindowFrame::settle();
        EXPECT_TRUE(body->isVisibleTo(&tab));
        EXPECT_EQ(body->maximumHeight(), QWIDGETSIZE_MAX);
        EXPECT_FALSE(listInTransition(tab));  // nothing left to close it later
        header()->click();
        ASSERT_TRUE(eventually([&] { return !body->isVisibleTo(&tab); }));
    }
    MotionSetting reduced(true);
    header()->click();
    EXPECT_TRUE(body->isVisibleTo(&tab));
    EXPECT_EQ(body->maximumHeight(), QWIDGETSIZE_MAX);
    header()->click();
    EXPECT_FALSE(body->isVisibleTo(&tab));
}

TEST_F(SettingsTabTest, SoundPreviewPlaysOnceAtATimeAndGivesThePackBack) {
    auto output = std::make_shared<RecordingAudioOutput>();
    KeypressSoundEngine::Dependencies sounds;
    sounds.output = output;
    sounds.preferences = &preferences_;
    sounds.deviceWork = [](std::function<void()>) {};
    auto engine = KeypressSoundEngine::create(std::move(sounds));
    SoundPackManager::Dependencies packDeps;
    packDeps.preferences = &preferences_;
    packDeps.resourceDirectory = dir_;
    SoundPackManager packs(std::move(packDeps));
    packs.setSelectedPackId("chosen");

    SettingsTab::Dependencies deps;
    deps.store = store_.get();
    deps.preferences = &preferences_;
    deps.sounds = engine.get();
    deps.soundPacks = &packs;
    auto tab = std::make_unique<SettingsTab>(std::move(deps));
    test::WindowFrame frame;  // the real window around the tab
    frame.setTab(SidebarTab::settings, *tab);
    frame.show();
    auto* preview = named<QPushButton>(*tab, "Preview Sound Pack");
    ASSERT_NE(preview, nullptr);
    const QImage idle = preview->icon().pixmap(10, 10).toImage();

    QElapsedTimer playing;
    playing.start();
    preview->click();
    EXPECT_TRUE(tab->isPlayingPreview());
    EXPECT_FALSE(preview->isEnabled());
    EXPECT_NE(preview->icon().pixmap(10, 10).toImage(), idle);
    pictureAround(*tab, preview, "settings-sound-preview-playing.png");
    tab->previewSoundPack("other");  // one at a time: ignored
    EXPECT_EQ(packs.selectedPackId(), "chosen");
    ASSERT_TRUE(eventually([&] { return !tab->isPlayingPreview(); }));
    EXPECT_GE(playing.elapsed(), 9 * 90);  // ten keys, 90 ms apart
    EXPECT_TRUE(preview->isEnabled());
    EXPECT_EQ(preview->icon().pixmap(10, 10).toImage(), idle);

    // Another pack plays, then the chosen one comes back, also when the tab has gone.
    tab->previewSoundPack("other");
    EXPECT_EQ(packs.selectedPackId(), "other");
    tab.reset();
    ASSERT_TRUE(eventually([&] { return packs.selectedPackId() == "chosen"; }));
}

TEST_F(SettingsTabTest, SoundRowsDimWhileSoundsAreOffAndTheirIconsAreDrawn) {
    auto output = std::make_shared<RecordingAudioOutput>();
    KeypressSoundEngine::Dependencies sounds;
    sounds.output = output;
    sounds.preferences = &preferences_;
    sounds.deviceWork = [](std::function<void()>) {};
    auto engine = KeypressSoundEngine::create(std::move(sounds));
    engine->setMuted(true);
    SoundPackManager::Dependencies packDeps;
    packDeps.preferences = &preferences_;
    packDeps.resourceDirectory = dir_;
    SoundPackManager packs(std::move(packDeps));

    SettingsTab::Dependencies deps;
    deps.store = store_.get();
    deps.preferences = &preferences_;
    deps.sounds = engine.get();
    deps.soundPacks = &packs;
    auto tab = std::make_unique<SettingsTab>(std::move(deps));
    test::WindowFrame frame;
    frame.setTab(SidebarTab::settings, *tab);
    frame.show();
    const auto opacityOf = [&](const char* control) {
        QWidget* row = named<QWidget>(*tab, QString::fromUtf8(control))->parentWidget();
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    EXPECT_DOUBLE_EQ(opacityOf("Volume"), SettingsTab::kDimmedSoundRowOpacity);
    EXPECT_DOUBLE_EQ(opacityOf("Sound Pack"), SettingsTab::kDimmedSoundRowOpacity);
    EXPECT_TRUE(named<QWidget>(*tab, "Volume")->isEnabled());  // dimmed, still usable
    pictureAround(*tab, named<QWidget>(*tab, "Volume"), "settings-sounds-off.png");
    auto* enabled = named<TWToggle>(*tab, "Sound Enabled");
    ASSERT_NE(enabled, nullptr);
    QTest::mouseClick(enabled, Qt::LeftButton);
    EXPECT_FALSE(engine->isMuted());
    EXPECT_DOUBLE_EQ(opacityOf("Volume"), 1.0);
    EXPECT_DOUBLE_EQ(opacityOf("Sound Pack"), 1.0);

    // The typing languages' drag handle, the learned words' book, the sound
    // rows' speakers and the accessibility row's path tooltip are drawn from
    // icons of their own.
    for (const char* symbol : {"line.3.horizontal", "text.book.closed", "speaker.wave.1", "speaker.wave.2"}) {
        EXPECT_TRUE(hasSymbol(symbol)) << symbol;
    }
    auto* noWords = named<QWidget>(*tab, "Learned Words, none");
    ASSERT_NE(noWords, nullptr);
    pictureAround(*tab, noWords, "settings-learned-words-empty.png");
    auto* help = tab->findChild<InfoTooltip*>();
    ASSERT_NE(help, nullptr);
    EXPECT_NE(help->anchor().text().indexOf(QCoreApplication::applicationFilePath()), -1);
    EXPECT_EQ(help->anchor().copyableText(), QCoreApplication::applicationFilePath());
}

// The tab over a real database of the program's schema and a backup manager
// whose clock the test sets.
class SettingsTabDatabaseTest : public SettingsTabTest {
protected:
    SettingsTabDatabaseTest() {
        auto deps = database_.dependencies();
        AppMigrations::install(deps, [] { return AppMigrations::WordSet{"hello"}; });
        manager_ = DatabaseManager::create(deps);
        manager_->openDatabase(true);
        backups_ = DatabaseBackupManager::create(
            {manager_, database_.secrets, &database_.preferences, [this] { return nowMs_; }, {}});
    }
    ~SettingsTabDatabaseTest() override {
        backups_->drain();
        manager_->shutdown();
    }

    std::unique_ptr<SettingsTab> makeTab() {
        SettingsTab::Dependencies deps;
        deps.store = store_.get();
        deps.preferences = &preferences_;
        deps.database = manager_.get();
        deps.backups = backups_;
        deps.secretStore = database_.secrets;
        deps.installedApplications = [] {
            return std::vector<SettingsTab::ApplicationChoice>{
                {"org.mozilla.firefox", "Firefox"}, {"org.gnome.Terminal", "Terminal"}, {"org.gnome.TextEditor", "Text Editor"}};
        };
        auto tab = std::make_unique<SettingsTab>(std::move(deps));
        frame_.setTab(SidebarTab::settings, *tab);
        frame_.show();
        return tab;
    }
    test::WindowFrame frame_;  // the real window around the tab

    // The background reads and writes report back through the event loop.
    template <typename Predicate>
    static bool waitFor(Predicate done) {
        return QTest::qWaitFor(done, kPatienceMs);
    }

    // Whether the list holding `row` was read again since: its rows were
    // replaced, so no read of it is still on its way.
    static bool rowsReadAgain(const QPointer<QPushButton>& row) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return row.isNull();
    }

    std::vector<ExcludedDomain> storedDomains() {
        return manager_->requireReader()->read(&exclusion_queries::fetchExcludedDomains);
    }
    std::vector<ExcludedApp> storedApps() {
        return manager_->requireReader()->read(&exclusion_queries::fetchExcludedApps);
    }

    test::ManagerFixture database_;
    std::shared_ptr<DatabaseManager> manager_;
    std::shared_ptr<DatabaseBackupManager> backups_;
    std::int64_t nowMs_ = 1'800'000'000'000;
};

// Counts one change notice on the process's notice board, where capture listens.
struct NoticeCounter {
    explicit NoticeCounter(std::string_view name)
        : connection(NotificationCenter::standard().observe(name, [this](const void*) { ++count; })) {}
    int count = 0;
    ScopedConnection connection;
};

QDialog* openChooser(QWidget& tab) {
    for (auto* dialog : tab.window()->findChildren<QDialog*>()) {
        if (dialog->windowTitle() == "Exclude an Application" && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

TEST_F(SettingsTabDatabaseTest, ExcludedAppsAreChosenListedAndRemovedAndTheEmptyListIsOneRow) {
    const MotionSetting still(true);  // pictures of lists at rest
    NoticeCounter notices(Notifications::excludedAppsDidChange);
    auto tab = makeTab();
    // No rows: the title and "Add App..." in one row, no header or count.
    EXPECT_NE(named<QWidget>(*tab, "Excluded Apps, none"), nullptr);
    auto* add = named<QPushButton>(*tab, "Add App...");
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(named<QWidget>(*tab, "Excluded Apps, none")->isAncestorOf(add));
    EXPECT_EQ(named<QPushButton>(*tab, "Excluded Apps, none"), nullptr);

    // The chooser lists the desktop's applications and filters them as the user types.
    add->click();
    QDialog* chooser = openChooser(*tab);
    ASSERT_NE(chooser, nullptr);
    auto* list = named<QListWidget>(*chooser, "Applications");
    auto* filter = named<QLineEdit>(*chooser, "Application");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(waitFor([&] { return list->count() == 3; }));
    QTest::keyClicks(filter, "term");
    std::vector<QString> shownNames;
    for (int i = 0; i < list->count(); ++i) {
        if (!list->item(i)->isHidden()) shownNames.push_back(list->item(i)->text());
    }
    EXPECT_EQ(shownNames, std::vector<QString>{"Terminal"});
    list->setCurrentItem(list->findItems("Terminal", Qt::MatchExactly).front());
    test::renderAndSave(*chooser, "settings-app-chooser.png");
    named<QPushButton>(*chooser, "Exclude")->click();

    // The first row replaces the empty row, with the list already open.
    ASSERT_TRUE(waitFor([&] { return named<QPushButton>(*tab, "Remove Terminal") != nullptr; }));
    EXPECT_EQ(notices.count, 1);
    EXPECT_EQ(named<QWidget>(*tab, "Excluded Apps, none"), nullptr);
    auto* header = named<QPushButton>(*tab, "Excluded Apps, 1 app");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->accessibleDescription(), "Double-tap to collapse");

    // An id typed without a desktop entry is excluded as it stands; an
    // application chosen again keeps its one row.
    const auto exclude = [&](const char* typed, const char* chosen) {
        named<QPushButton>(*tab, "Add App...")->click();
        QDialog* again = openChooser(*tab);
        ASSERT_NE(again, nullptr);
        auto* items = named<QListWidget>(*again, "Applications");
        ASSERT_TRUE(waitFor([&] { return items->count() == 3; }));
        QTest::keyClicks(named<QLineEdit>(*again, "Application"), typed);
        if (chosen) items->setCurrentItem(items->findItems(chosen, Qt::MatchExactly).front());
        named<QPushButton>(*again, "Exclude")->click();
    };
    exclude("e2e-tool", nullptr);
    ASSERT_TRUE(waitFor([&] { return notices.count == 2 && named<QPushButton>(*tab, "Excluded Apps, 2 apps") != nullptr; }));
    QPointer<QPushButton> terminalRow = named<QPushButton>(*tab, "Remove Terminal");
    exclude("Term", "Terminal");
    ASSERT_TRUE(waitFor([&] { return notices.count == 3 && rowsReadAgain(terminalRow); }));
    EXPECT_NE(named<QPushButton>(*tab, "Excluded Apps, 2 apps"), nullptr);
    EXPECT_NE(named<QPushButton>(*tab, "Remove e2e-tool"), nullptr);
    pictureAround(*tab, named<QPushButton>(*tab, "Add App..."), "settings-excluded-apps.png");
    // A row: the application's icon, 18 points square, and its name alone; the divider starts past the icon.
    auto* terminal = named<QPushButton>(*tab, "Remove Terminal");
    EXPECT_EQ(rowTexts(terminal), QStringList{"Terminal"});
    EXPECT_EQ(rowPictureSize(terminal), QSize(18, 18));
    EXPECT_EQ(rowLabel(terminal, "Terminal")->font(), tokens::system11Medium());
    EXPECT_EQ(dividerIndents(*tab), std::vector<int>{30});

    // Removing leaves the list open; the last one gone, the empty row is back.
    named<QPushButton>(*tab, "Remove Terminal")->click();
    ASSERT_TRUE(waitFor([&] { return named<QPushButton>(*tab, "Excluded Apps, 1 app") != nullptr; }));
    EXPECT_NE(named<QPushButton>(*tab, "Remove e2e-tool"), nullptr);
    named<QPushButton>(*tab, "Remove e2e-tool")->click();
    ASSERT_TRUE(waitFor([&] { return named<QWidget>(*tab, "Excluded Apps, none") != nullptr; }));
    EXPECT_TRUE(storedApps().empty());
    EXPECT_EQ(notices.count, 5);
    EXPECT_NE(named<QPushButton>(*tab, "Add App..."), nullptr);
}

TEST_F(SettingsTabDatabaseTest, ExcludedDomainsAreStoredInTheirNormalFormThatCaptureMatches) {
    const MotionSetting still(true);  // pictures of lists at rest
    NoticeCounter notices(Notifications::excludedDomainsDidChange);
    auto tab = makeTab();
    EXPECT_NE(named<QWidget>(*tab, "Excluded Domains, none"), nullptr);
    auto* field = named<QLineEdit>(*tab, "New excluded domain");
    auto* add = named<QPushButton>(*tab, "Add Domain");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->isEnabled());

    // Text without an acceptable domain adds nothing and stays to be corrected.
    for (const QString refused : {"   ", "https", "not a domain", "..."}) {
        field->setText(refused);
        EXPECT_EQ(add->isEnabled(), !refused.trimmed().isEmpty()) << refused.toStdString();
        QTest::keyClick(field, Qt::Key_Return);
        if (add->isEnabled()) add->click();
        test::WindowFrame::settle();
        EXPECT_EQ(field->text(), refused);
    }
    EXPECT_TRUE(storedDomains().empty());
    EXPECT_EQ(notices.count, 0);

    // A full address is stored as its bare host, which capture's page check matches.
    std::set<std::string> captureLoads;
    auto reload = NotificationCenter::standard().observe(Notifications::excludedDomainsDidChange, [&](const void*) {
        captureLoads = manager_->requireReader()->read(&exclusion_queries::fetchNormalizedExcludedDomains);
    });
    field->setText("  https://user@WWW.Mail.Example.COM:8443/inbox?x=1 ");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return named<QPushButton>(*tab, "Remove mail.example.com") != nullptr; }));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(notices.count, 1);
    EXPECT_EQ(captureLoads, std::set<std::string>{"mail.example.com"});
    EXPECT_TRUE(ExcludedDomainProbe::hostMatchesExcludedDomain("inbox.mail.example.com", captureLoads));
    EXPECT_FALSE(ExcludedDomainProbe::hostMatchesExcludedDomain("example.com", captureLoads));

    // The same host in capitals with a trailing dot keeps one row; another adds one.
    QPointer<QPushButton> mailRow = named<QPushButton>(*tab, "Remove mail.example.com");
    field->setText(" MAIL.example.com. ");
    add->click();
    ASSERT_TRUE(waitFor([&] { return notices.count == 2 && rowsReadAgain(mailRow); }));
    EXPECT_NE(named<QPushButton>(*tab, "Excluded Domains, 1 domain"), nullptr);
    field->setText("bank.example.org");
    add->click();
    ASSERT_TRUE(waitFor([&] { return notices.count == 3; }));
    ASSERT_TRUE(waitFor([&] { return named<QPushButton>(*tab, "Excluded Domains, 2 domains") != nullptr; }));
    EXPECT_EQ(storedDomains().size(), 2U);
    pictureAround(*tab, field, "settings-excluded-domains.png");
    // A row: the globe, then the domain monospaced at 12 pt in white 60 %.
    auto* bank = named<QPushButton>(*tab, "Remove bank.example.org");
    EXPECT_EQ(rowTexts(bank), QStringList{"bank.example.org"});
    EXPECT_EQ(rowPictureSize(bank), QSize(10, 10));
    EXPECT_EQ(rowLabel(bank, "bank.example.org")->font(), tokens::mono12Medium());
    EXPECT_EQ(rowLabel(bank, "bank.example.org")->palette().color(QPalette::WindowText), settingsStyle::white(0.60));
    EXPECT_EQ(dividerIndents(*tab), std::vector<int>{8});

    // The list stays open while rows go; the last one gone, the entry sits in the empty row.
    named<QPushButton>(*tab, "Remove mail.example.com")->click();
    ASSERT_TRUE(waitFor([&] { return named<QPushButton>(*tab, "Excluded Domains, 1 domain") != nullptr; }));
    EXPECT_EQ(captureLoads, std::set<std::string>{"bank.example.org"});
    named<QPushButton>(*tab, "Remove bank.example.org")->click();
    ASSERT_TRUE(waitFor([&] { return named<QWidget>(*tab, "Excluded Domains, none") != nullptr; }));
    EXPECT_TRUE(captureLoads.empty());
    EXPECT_EQ(notices.count, 5);
    EXPECT_TRUE(field->isVisibleTo(tab.get()));
}

TEST_F(SettingsTabDatabaseTest, AnOverdueConfirmationAndForgotPassphraseAreOfferedWhileTheKeyIsStored) {
    const std::string passphrase = "correct horse battery";
    backups_->enableAutoBackup(passphrase);
    auto config = *backups_->readBackupConfig();
    config.lastError = DatabaseBackupManager::kBackupKeyUnavailable;
    backups_->writeBackupConfig(config);
    nowMs_ += 91 * 86'400'000LL;  // past the 90-day confirmation interval
    auto tab = makeTab();
    const auto shownLabel = [&](const QString& text) {
        for (auto* label : tab->findChildren<QLabel*>()) {
            if (label->text() == text && label->isVisibleTo(tab.get())) return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return shownLabel("Confirm your backup passphrase"); }));
    const QString failed = QStringLiteral("Last backup failed: ") + DatabaseBackupManager::kBackupKeyUnavailable;
    EXPECT_TRUE(shownLabel(failed));
    auto* forgot = named<QPushButton>(*tab, "Forgot?");
    ASSERT_NE(forgot, nullptr);
    pictureAround(*tab, forgot, "settings-backup-confirm-forgot-failed.png");

    // A wrong passphrase keeps the sheet open with its error; the right one closes it.
    named<QPushButton>(*tab, "Confirm Now")->click();
    PassphraseDialog* dialog = tab->openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->form()->passphraseField()->setText("wrong passphrase");
    dialog->form()->submit();
    ASSERT_TRUE(waitFor([&] { return dialog->form()->shownError().has_value(); }));
    EXPECT_EQ(*dialog->form()->shownError(), SettingsRules::kIncorrectPassphrase);
    test::renderAndSave(*dialog, "settings-confirm-passphrase-incorrect.png");
    dialog->form()->passphraseField()->setText(QString::fromStdString(passphrase));
    dialog->form()->submit();
    ASSERT_TRUE(waitFor([&] { return tab->openDialog() == nullptr && !shownLabel("Confirm your backup passphrase"); }));
    EXPECT_FALSE(tab->backupStatus().needsPassphraseConfirmation);
    EXPECT_FALSE(shownLabel(failed));  // a confirmed passphrase clears the recorded failure

    // "Forgot?" sets a new passphrase over the stored key.
    const auto oldKey = database_.storedKey(KeychainStore::kBackupKeyAccount);
    forgot->click();
    dialog = tab->openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Reset Backup Passphrase");
    test::renderAndSave(*dialog, "settings-reset-backup-passphrase.png");
    dialog->form()->passphraseField()->setText("a new passphrase");
    dialog->form()->confirmField()->setText("a new passphrase");
    dialog->form()->submit();
    ASSERT_TRUE(waitFor([&] { return tab->openDialog() == nullptr; }));
    const auto newKey = database_.storedKey(KeychainStore::kBackupKeyAccount);
    ASSERT_TRUE(newKey.has_value());
    EXPECT_NE(newKey, oldKey);

    // Without a stored key there is nothing to reset from: "Forgot?" hides.
    database_.secrets->remove(KeychainStore::kService, KeychainStore::kBackupKeyAccount);
    tab->refreshBackupStatus();
    ASSERT_TRUE(waitFor([&] { return named<QPushButton>(*tab, "Forgot?") == nullptr; }));
    EXPECT_NE(named<QPushButton>(*tab, "Change"), nullptr);
}

TEST_F(SettingsTabDatabaseTest, ResetStatsSaysDoneOnlyOnceCommittedElseWhyItFailed) {
    manager_->requireWriter()->write(
        [](Connection& db) { exclusion_queries::addExcludedApp(db, "org.example.kept", std::string("Kept")); });
    auto tab = makeTab();
    const auto shownText = [&](const QString& text) -> QLabel* {
        for (auto* label : tab->findChildren<QLabel*>()) {
            if (label->text() == text && label->isVisibleTo(tab.get())) return label;
        }
        return nullptr;
    };
    named<QPushButton>(*tab, "Reset Stats")->click();
    auto* confirm = named<QPushButton>(*tab, "Confirm Reset Stats");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(named<QPushButton>(*tab, "Reset Stats"), nullptr);
    confirm->click();
    EXPECT_EQ(shownText("Done"), nullptr);  // not before the write has committed
    ASSERT_TRUE(waitFor([&] { return shownText("Done") != nullptr; }));
    EXPECT_EQ(storedApps().size(), 1U);  // settings and exclusions stay
    pictureAround(*tab, shownText("Done"), "settings-reset-stats-done.png");
    ASSERT_TRUE(waitFor([&] { return named<QPushButton>(*tab, "Reset Stats") != nullptr; }));

    manager_->shutdown();
    named<QPushButton>(*tab, "Reset Stats")->click();
    named<QPushButton>(*tab, "Confirm Reset Stats")->click();
    QLabel* failure = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (auto* label : tab->findChildren<QLabel*>()) {
            if (label->isVisibleTo(tab.get()) && label->styleSheet().contains(settingsStyle::rgba(settingsStyle::kErrorOrange)) &&
                !label->text().isEmpty() && label->text() != "DANGER ZONE")
                failure = label;
        }
        return failure != nullptr;
    }));
    EXPECT_EQ(shownText("Done"), nullptr);
    pictureAround(*tab, failure, "settings-reset-stats-failed.png");
}

}  // namespace
}  // namespace tarnwick
