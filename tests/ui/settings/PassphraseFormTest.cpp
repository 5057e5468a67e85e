#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/SettingsRules.hpp"
#include "ui/settings/PassphraseDialog.hpp"
#include "tests/ui/support/Screenshots.hpp"

namespace tarnwick {
namespace {

struct FormProbe {
    std::vector<std::string> handedOver;
    std::optional<std::string> answer;
};

QString shownError(const PassphraseForm& form) { return form.shownError().value_or(QString()); }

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
    EXPECT_EQ(shownError(form), SettingsRules::kPassphraseTooShort);
    form.passphraseField()->setText(" long enough ");
    form.confirmField()->setText("long enoughX");
    form.submit();
    EXPECT_EQ(shownError(form), SettingsRules::kPassphrasesDoNotMatch);
    EXPECT_TRUE(probe.handedOver.empty());

    probe.answer = SettingsRules::kExportCancelled;
    form.confirmField()->setText("long enough\n");
    form.submit();
    EXPECT_EQ(shownError(form), SettingsRules::kExportCancelled);
    EXPECT_EQ(form.passphraseField()->text(), " long enough ");  // the fields keep what was typed
    probe.answer.reset();
    form.submit();
    EXPECT_FALSE(form.shownError());
    EXPECT_EQ(probe.handedOver, (std::vector<std::string>{"long enough", "long enough"}));

    // Return submits nothing, even with every field filled; Escape and
    // Cancel only ask the presenter.
    dialog->show();
    QTest::keyClick(form.passphraseField(), Qt::Key_Return);
    QTest::keyClick(form.confirmField(), Qt::Key_Return);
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
    EXPECT_EQ(shownError(form), SettingsRules::kIncorrectPassphrase);
    test::renderAndSave(*dialog, "settings-import-passphrase-error.png");
    form.passphraseField()->setText("abcdefgh");
    form.submit();
    EXPECT_EQ(calls, 1);
}
TEST(PassphraseFormTest, ANewPassphraseFormTellsItsRuleBeforeTheFirstTry) {
    PassphraseDialog* dialog = PassphraseDialog::exportDialog([] {}, [](const std::string&) { return std::nullopt; }, nullptr);
    auto* line = dialog->findChild<QLabel*>(QStringLiteral("passphraseError"));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(line->text(), QString::fromUtf8(PassphraseForm::kPassphraseRuleHint));
    EXPECT_FALSE(dialog->form()->shownError());  // a hint, not an error
    dialog->form()->passphraseField()->setText("short");
    dialog->form()->confirmField()->setText("short");
    dialog->form()->submit();
    EXPECT_EQ(line->text(), SettingsRules::kPassphraseTooShort);
    delete dialog;
    // Entering an existing passphrase has no rule to tell.
    PassphraseDialog* import = PassphraseDialog::importDialog([] {}, [](const std::string&) { return std::nullopt; }, nullptr);
    EXPECT_TRUE(import->findChild<QLabel*>(QStringLiteral("passphraseError"))->isHidden());
    delete import;
}

}  // namespace
}  // namespace tarnwick
