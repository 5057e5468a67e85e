#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "platform/SecretStore.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarnwick {

// The passphrase fields, their local checks and the error line (a form with
// a confirmation field names the length rule there before any try). A submit
// hands the trimmed passphrase to `onSubmit` only once it passes the checks;
// what `onSubmit` returns becomes the error line (none clears it). Neither
// button closes anything: that is the presenter's business.
//
// What is typed stays in one buffer per field, overwritten when the form
// goes; the passphrase handed on is wiped memory too (`SecretText` on the
// heap, see `SettingsRules::secretTextOnHeap`): a presenter that keeps it
// moves it or makes its own such copy.
class PassphraseForm final : public QWidget {
    Q_OBJECT
public:
    struct Config {
        bool includeConfirmField = true;
        QString primaryPlaceholder = QStringLiteral("Passphrase");
        QString confirmPlaceholder = QStringLiteral("Confirm passphrase");
        QString actionTitle;
        QColor submitColor, submitBg, submitBorder;
    };
    using Submit = std::function<std::optional<std::string>(const SecretText& passphrase)>;
    // Under the fields of a form that sets a new passphrase, until there is an error to show.
    static constexpr const char* kPassphraseRuleHint = "At least 8 characters.";

    PassphraseForm(Config config, std::function<void()> onCancel, Submit onSubmit, QWidget* parent = nullptr);
    ~PassphraseForm() override;  // overwrites what the fields hold

    // Shown in place of the form's own error text while set.
    void setErrorOverride(std::optional<QString> text);
    // The error text the form itself holds (changed only by a submit).
    const std::optional<QString>& errorText() const { return errorText_; }
    // The line as shown: the override, else the form's own text.
    std::optional<QString> shownError() const;
    void submit();

    QLineEdit* passphraseField() const { return passphrase_; }
    QLineEdit* confirmField() const { return confirm_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void showError();

    Config config_;
    std::function<void()> onCancel_;
    Submit onSubmit_;
    std::optional<QString> errorText_;
    std::optional<QString> errorOverride_;
    QLineEdit* passphrase_;
    QLineEdit* confirm_ = nullptr;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* submit_;
};

}  // namespace tarnwick
