#include "ui/settings/PassphraseDialog.hpp"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

using namespace settingsStyle;

PassphraseDialog::PassphraseDialog(const QString& title, const QString& subtitle, PassphraseForm::Config config,
                                   std::function<void()> onCancel, PassphraseForm::Submit onSubmit, QWidget* parent)
    : QDialog(parent), onCancel_(std::move(onCancel)) {
    setObjectName(QStringLiteral("passphraseDialog"));
    setWindowTitle(title);
    setModal(true);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QDialog#passphraseDialog { background: rgb(5, 8, 10); }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("passphraseCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setFixedWidth(430);
    card->setStyleSheet(QStringLiteral("QWidget#passphraseCard { background: %1; border: 1px solid %2;"
                                       " border-radius: 16px; }")
                            .arg(rgba(QColor(30, 40, 45, 115)), rgba(white(0.08))));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* titleLabel = new QLabel(title);
    titleLabel->setFont(tokens::system20Medium());
    titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(white(0.95))));
    auto* subtitleLabel = new QLabel(subtitle);
    subtitleLabel->setWordWrap(true);
    subtitleLabel->setFont(tokens::system12Regular());
    subtitleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(white(0.60))));
    form_ = new PassphraseForm(std::move(config), [this] { reject(); }, std::move(onSubmit));
    column->addWidget(titleLabel);
    column->addWidget(subtitleLabel);
    column->addWidget(form_);
    outer->addWidget(card);
}

void PassphraseDialog::setBusy(bool busy) { form_->submitButton()->setEnabled(!busy); }

void PassphraseDialog::dismiss() {
    dismissing_ = true;
    QDialog::reject();
}

void PassphraseDialog::reject() {
    if (dismissing_) {
        QDialog::reject();
        return;
    }
    if (onCancel_) onCancel_();
}

void PassphraseDialog::keyPressEvent(QKeyEvent* event) {
    // Return and Enter submit nothing: only the button does, so a passphrase
    // is never sent by a key meant for the field.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

PassphraseDialog* PassphraseDialog::exportDialog(std::function<void()> onCancel, PassphraseForm::Submit onExport,
                                                 QWidget* parent) {
    return new PassphraseDialog(
        QStringLiteral("Set Export Passphrase"),
        QStringLiteral("This passphrase encrypts your export file. You'll need it to import the data later."),
        {true, QStringLiteral("Passphrase"), QStringLiteral("Confirm passphrase"), QStringLiteral("Export"),
         white(0.95), white(0.05), white(0.08)},
        std::move(onCancel), std::move(onExport), parent);
}

PassphraseDialog* PassphraseDialog::importDialog(std::function<void()> onCancel, PassphraseForm::Submit onImport,
                                                 QWidget* parent) {
    return new PassphraseDialog(QStringLiteral("Enter Passphrase"),
                                QStringLiteral("Enter the passphrase used when this file was exported."),
                                {false, QStringLiteral("Passphrase"), QString(), QStringLiteral("Import"), white(0.95),
                                 white(0.05), white(0.08)},
                                std::move(onCancel), std::move(onImport), parent);
}

PassphraseDialog* PassphraseDialog::autoBackupDialog(std::function<void()> onCancel, PassphraseForm::Submit onEnable,
                                                     QWidget* parent) {
    return new PassphraseDialog(QStringLiteral("Set Backup Passphrase"),
                                QStringLiteral("This passphrase protects your automatic backups. Store it safely "
                                               "because it is required for recovery."),
                                {true, QStringLiteral("Passphrase"), QStringLiteral("Confirm passphrase"),
                                 QStringLiteral("Enable Backup"), white(0.95), tokens::withOpacity(kTeal, 0.20),
                                 tokens::withOpacity(kTeal, 0.35)},
                                std::move(onCancel), std::move(onEnable), parent);
}

PassphraseDialog* PassphraseDialog::changeDialog(const QString& title, const QString& subtitle,
                                                 const QString& actionTitle, std::function<void()> onCancel,
                                                 PassphraseForm::Submit onChange, QWidget* parent) {
    return new PassphraseDialog(title, subtitle,
                                {true, QStringLiteral("New passphrase"), QStringLiteral("Confirm passphrase"),
                                 actionTitle, white(0.95), tokens::withOpacity(kAmber, 0.20),
                                 tokens::withOpacity(kAmber, 0.35)},
                                std::move(onCancel), std::move(onChange), parent);
}

}  // namespace tarnwick
