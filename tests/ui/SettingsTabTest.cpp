#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "settings/SettingsRules.hpp"
#include "settings/SettingsStore.hpp"
#include "shared/NotificationCenter.hpp"
#include "shared/Preferences.hpp"
#include "ui/settings/PassphraseDialog.hpp"
#include "ui/settings/SettingsTab.hpp"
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
        fs::remove_all(dir_);
    }

    template <typename T>
    static T* named(QWidget& root, const QString& name) {
        for (auto* widget : root.findChildren<T*>()) {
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
}

}  // namespace
}  // namespace tarnwick
