#pragma once

#include <QDialog>

#include <functional>

#include "ui/settings/PassphraseForm.hpp"

namespace tarnwick {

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
