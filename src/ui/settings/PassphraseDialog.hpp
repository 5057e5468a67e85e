#pragma once

#include <QColor>
#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarnwick {

// The passphrase fields, their local checks and the error line (a form with
// a confirmation field names the length rule there before any try). A submit
// hands the trimmed passphrase to `onSubmit` only once it passes the checks;
// what `onSubmit` returns becomes the error line (none clears it). Neither
// button closes anything: that is the presenter's business.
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
    using Submit = std::function<std::optional<std::string>(const std::string& passphrase)>;
    // Under the fields of a form that sets a new passphrase, until there is an error to show.
    static constexpr const char* kPassphraseRuleHint = "At least 8 characters.";

    PassphraseForm(Config config, std::function<void()> onCancel, Submit onSubmit, QWidget* parent = nullptr);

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

// A sheet around one passphrase form: the title, the explanation and the form
// on a 430-point card. Escape and the window's close act as Cancel; Return
// submits nothing.
class PassphraseDialog final : public QDialog {
    Q_OBJECT
public:
    PassphraseDialog(const QString& title, const QString& subtitle, PassphraseForm::Config config,
                     std::function<void()> onCancel, PassphraseForm::Submit onSubmit, QWidget* parent = nullptr);

    PassphraseForm* form() const { return form_; }
    // The submit action of a presenter whose work finishes later shows its
    // outcome here; while busy the submit button takes no presses.
    void setBusy(bool busy);

    static PassphraseDialog* exportDialog(std::function<void()> onCancel, PassphraseForm::Submit onExport,
                                          QWidget* parent);
    static PassphraseDialog* importDialog(std::function<void()> onCancel, PassphraseForm::Submit onImport,
                                          QWidget* parent);
    static PassphraseDialog* autoBackupDialog(std::function<void()> onCancel, PassphraseForm::Submit onEnable,
                                              QWidget* parent);
    static PassphraseDialog* changeDialog(const QString& title, const QString& subtitle, const QString& actionTitle,
                                          std::function<void()> onCancel, PassphraseForm::Submit onChange,
                                          QWidget* parent);

    // Closes the sheet (the presenter's call); Cancel and Escape only ask.
    void dismiss();
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> onCancel_;
    PassphraseForm* form_;
    bool dismissing_ = false;
};

}  // namespace tarnwick
