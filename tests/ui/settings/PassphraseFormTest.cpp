#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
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
        [&](const SecretText& passphrase) {
            probe.handedOver.emplace_back(passphrase);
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

// What is typed grows in the field's one buffer, and that buffer is
// overwritten when the sheet goes: no copy of the passphrase is left behind.
TEST(PassphraseFormTest, TypedTextStaysInOneBufferThatIsWipedWhenTheSheetGoes) {
    std::vector<std::string> handedOver;
    PassphraseDialog* dialog = PassphraseDialog::exportDialog(
        [] {},
        [&](const SecretText& passphrase) {
            handedOver.emplace_back(passphrase);
            const char* bytes = passphrase.data();
            const auto* holder = reinterpret_cast<const char*>(&passphrase);
            EXPECT_FALSE(bytes >= holder && bytes < holder + sizeof passphrase) << "not in the string's own buffer";
            return std::optional<std::string>();
        },
        nullptr);
    dialog->show();
    auto& form = *dialog->form();
    const QString typed = QStringLiteral("correct horse battery staple, twice over and then some");
    std::vector<const QChar*> buffers;
    for (QLineEdit* field : {form.passphraseField(), form.confirmField()}) {
        field->setFocus();
        const QChar* before = field->text().constData();
        QTest::keyClicks(field, typed);
        ASSERT_EQ(field->text(), typed);
        EXPECT_EQ(field->text().constData(), before) << "the text moved to another buffer while typed";
        buffers.push_back(field->text().constData());
    }
    form.submit();
    ASSERT_EQ(handedOver, std::vector<std::string>{typed.toStdString()});
    // Copies that share the fields' buffers see them overwritten.
    const QString passphraseSeen = form.passphraseField()->text();
    const QString confirmSeen = form.confirmField()->text();
    delete dialog;
    for (const QString& seen : {passphraseSeen, confirmSeen}) {
        ASSERT_EQ(seen.size(), typed.size());
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](QChar c) { return c.isNull(); })) << seen.toStdString();
    }
}

// The backup sheets as the tab opens them: empty, and refusing a mismatch.
TEST(PassphraseFormTest, BackupSheetsPictured) {
    const auto submit = [](const SecretText&) { return std::optional<std::string>(); };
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
        [&](const SecretText&) {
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
    PassphraseDialog* dialog = PassphraseDialog::exportDialog([] {}, [](const SecretText&) { return std::nullopt; }, nullptr);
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
    PassphraseDialog* import = PassphraseDialog::importDialog([] {}, [](const SecretText&) { return std::nullopt; }, nullptr);
    EXPECT_TRUE(import->findChild<QLabel*>(QStringLiteral("passphraseError"))->text().isEmpty());
    delete import;
}

// The error line keeps its room while empty: a click aimed at a button
// still lands on it after a wrong passphrase.
TEST(PassphraseFormTest, AnErrorThatAppearsMovesNoButton) {
    std::optional<std::string> answer;
    PassphraseDialog* dialog = PassphraseDialog::importDialog(
        [] {}, [&](const SecretText&) { return answer; }, nullptr);
    dialog->show();
    QCoreApplication::processEvents();
    auto place = [&](QWidget* w) { return QRect(w->mapTo(dialog, QPoint(0, 0)), w->size()); };
    const QRect submit = place(dialog->form()->submitButton());
    const QRect cancel = place(dialog->form()->cancelButton());
    const QSize size = dialog->size();
    answer = SettingsRules::kIncorrectPassphrase;
    dialog->form()->passphraseField()->setText("wrong passphrase");
    dialog->form()->submit();
    QCoreApplication::processEvents();
    EXPECT_EQ(shownError(*dialog->form()), SettingsRules::kIncorrectPassphrase);
    EXPECT_EQ(place(dialog->form()->submitButton()), submit);
    EXPECT_EQ(place(dialog->form()->cancelButton()), cancel);
    EXPECT_EQ(dialog->size(), size);
    delete dialog;
}

}  // namespace
}  // namespace tarnwick
