#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QDialog>
#include <QListWidget>

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/fake/RecordingAudioOutput.hpp"
#include "settings/SettingsRules.hpp"
#include "settings/SettingsStore.hpp"
#include "shared/NotificationCenter.hpp"
#include "shared/Preferences.hpp"
#include "sounds/KeypressSoundEngine.hpp"
#include "sounds/SoundPackManager.hpp"
#include "ui/settings/PassphraseDialog.hpp"
#include "ui/settings/SettingsTab.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/TWToggle.hpp"
#include "Screenshots.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

struct FormProbe {
    std::vector<std::string> handedOver;
    std::optional<std::string> answer;
};

QString shown(const PassphraseForm& form) { return form.shownError().value_or(QString()); }

TEST(PassphraseFormTest, LocalChecksStopBeforeTheCallbackAndItsAnswerBecomesTheErrorLine) {
    FormProbe probe;
    int cancels = 0;
    PassphraseDialog* dialog = PassphraseDialog::exportDialog(
        [&] { ++cancels; },
        [&](const std::string& passphrase) {
            probe.handedOver.push_back(passphrase);
            return probe.answer;
        },
        nullptr);
    auto& form = *dialog->form();
    form.passphraseField()->setText("  short  ");
    form.confirmField()->setText("  short  ");
    form.submit();
    EXPECT_EQ(shown(form), SettingsRules::kPassphraseTooShort);
    form.passphraseField()->setText(" long enough ");
    form.confirmField()->setText("long enoughX");
    form.submit();
    EXPECT_EQ(shown(form), SettingsRules::kPassphrasesDoNotMatch);
    EXPECT_TRUE(probe.handedOver.empty());

    probe.answer = SettingsRules::kExportCancelled;
    form.confirmField()->setText("long enough\n");
    form.submit();
    EXPECT_EQ(shown(form), SettingsRules::kExportCancelled);
    EXPECT_EQ(form.passphraseField()->text(), " long enough ");  // the fields keep what was typed
    probe.answer.reset();
    form.submit();
    EXPECT_FALSE(form.shownError());
    EXPECT_EQ(probe.handedOver, (std::vector<std::string>{"long enough", "long enough"}));

    // Return submits nothing; Escape and Cancel only ask the presenter.
    dialog->show();
    QTest::keyClick(form.passphraseField(), Qt::Key_Return);
    QTest::keyClick(dialog, Qt::Key_Enter);
    EXPECT_EQ(probe.handedOver.size(), 2U);
    QTest::keyClick(dialog, Qt::Key_Escape);
    form.cancelButton()->click();
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(dialog->isVisible());
    test::renderAndSave(*dialog, "settings-export-passphrase.png");
    dialog->dismiss();
    EXPECT_FALSE(dialog->isVisible());
    delete dialog;
}

// The backup sheets as the tab opens them: empty, and refusing a mismatch.
TEST(PassphraseFormTest, BackupSheetsPictured) {
    const auto submit = [](const std::string&) { return std::optional<std::string>(); };
    std::unique_ptr<PassphraseDialog> enable(PassphraseDialog::autoBackupDialog([] {}, submit, nullptr));
    test::renderAndSave(*enable, "settings-backup-passphrase.png");
    enable->form()->passphraseField()->setText("long enough");
    enable->form()->confirmField()->setText("long enougX");
    enable->form()->submit();
    EXPECT_EQ(enable->form()->errorText(), QString(SettingsRules::kPassphrasesDoNotMatch));
    test::renderAndSave(*enable, "settings-backup-passphrase-mismatch.png");
    std::unique_ptr<PassphraseDialog> change(PassphraseDialog::changeDialog(
        "Change Backup Passphrase", "Existing backups will be deleted and recreated with your new passphrase.",
        "Change", [] {}, submit, nullptr));
    test::renderAndSave(*change, "settings-change-backup-passphrase.png");
}

TEST(PassphraseFormTest, ImportSheetHasNoConfirmationAndItsOwnErrorHidesTheFormsMessages) {
    int calls = 0;
    std::unique_ptr<PassphraseDialog> dialog(PassphraseDialog::importDialog(
        [] {},
        [&](const std::string&) {
            ++calls;
            return std::optional<std::string>();
        },
        nullptr));
    auto& form = *dialog->form();
    EXPECT_EQ(form.confirmField(), nullptr);
    form.setErrorOverride(QString(SettingsRules::kIncorrectPassphrase));
    form.passphraseField()->setText("short");
    form.submit();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(form.errorText(), QString(SettingsRules::kPassphraseTooShort));
    EXPECT_EQ(shown(form), SettingsRules::kIncorrectPassphrase);
    test::renderAndSave(*dialog, "settings-import-passphrase-error.png");
    form.passphraseField()->setText("abcdefgh");
    form.submit();
    EXPECT_EQ(calls, 1);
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
    tab.resize(760, 1100);
    tab.show();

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
    test::renderAndSave(tab, "settings-tab.png");

    // The danger zone asks before it deletes.
    auto* remove = named<QPushButton>(tab, "Delete Everything");
    ASSERT_NE(remove, nullptr);
    remove->click();
    EXPECT_NE(named<QPushButton>(tab, "Confirm Delete Everything"), nullptr);
    EXPECT_EQ(named<QPushButton>(tab, "Delete Everything"), nullptr);
    test::renderAndSave(tab, "settings-delete-everything-armed.png");
}

// Polls the event loop until `done` holds (background work reports back through it).
template <typename Predicate>
bool eventually(Predicate done) {
    for (int i = 0; i < 300 && !done(); ++i) QTest::qWait(10);
    return done();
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
    tab.resize(760, 1400);
    tab.show();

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
    test::renderAndSave(tab, "settings-typing-languages.png");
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

    tab.moveTypingLanguages({0}, 3);
    tab.moveTypingLanguages({2}, 0);
    EXPECT_EQ(tab.typingLanguages(), codes({"en", "de", "fr"}));
    QTest::qWait(700);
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
    QTest::qWait(700);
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
    tab.resize(760, 1400);
    tab.show();
    ASSERT_TRUE(eventually([&] { return tab.learnedWords().size() == 1; }));

    auto* field = named<QLineEdit>(tab, "New learned word", false);
    auto* header = named<QPushButton>(tab, "Learned Words, 1 words");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(field->isVisibleTo(&tab));  // closed list: no entry row
    field->setText("   ");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_EQ(table.rows.size(), 1U);

    field->setText("  PyTorch ");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return tab.learnedWords().size() == 2; }));
    EXPECT_EQ(tab.learnedWords().front().word, "pytorch");  // ordered by word
    EXPECT_TRUE(tab.learnedWords().front().manuallyAdded);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->isVisibleTo(&tab));  // the list opened
    EXPECT_EQ(table.reloads, 1);
    test::renderAndSave(tab, "settings-learned-words.png");

    // A failed store keeps the typed word and the list.
    table.failing = true;
    field->setText("numpy");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(100);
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
        QTest::qWait(60);
        EXPECT_LT(body->maximumHeight(), body->sizeHint().height());  // still growing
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
        QTest::qWait(300);
        EXPECT_TRUE(body->isVisibleTo(&tab));
        EXPECT_EQ(body->maximumHeight(), QWIDGETSIZE_MAX);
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
    tab->resize(760, 1100);
    tab->show();
    auto* preview = named<QPushButton>(*tab, "Preview Sound Pack");
    ASSERT_NE(preview, nullptr);
    const QImage idle = preview->icon().pixmap(10, 10).toImage();

    preview->click();
    EXPECT_TRUE(tab->isPlayingPreview());
    EXPECT_FALSE(preview->isEnabled());
    EXPECT_NE(preview->icon().pixmap(10, 10).toImage(), idle);
    test::renderAndSave(*tab, "settings-sound-preview-playing.png");
    tab->previewSoundPack("other");  // one at a time: ignored
    EXPECT_EQ(packs.selectedPackId(), "chosen");
    QTest::qWait(600);
    EXPECT_TRUE(tab->isPlayingPreview());  // ten keys, 90 ms apart
    ASSERT_TRUE(eventually([&] { return !tab->isPlayingPreview(); }));
    EXPECT_TRUE(preview->isEnabled());
    EXPECT_EQ(preview->icon().pixmap(10, 10).toImage(), idle);

    // Another pack plays, then the chosen one comes back, also when the tab has gone.
    tab->previewSoundPack("other");
    EXPECT_EQ(packs.selectedPackId(), "other");
    tab.reset();
    ASSERT_TRUE(eventually([&] { return packs.selectedPackId() == "chosen"; }));
}

}  // namespace
}  // namespace tarnwick
