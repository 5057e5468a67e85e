#include "ui/settings/PassphraseDialog.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/SettingsRules.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/Interaction.hpp"

namespace tarnwick {

using namespace settingsStyle;

namespace {

QLineEdit* makeSecureField(const QString& placeholder) {
    auto* field = new QLineEdit;
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setFont(tokens::system12Regular());
    field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none; border-radius: 6px;"
                                        " padding: 8px 10px; }")
                             .arg(rgba(white(0.95)), rgba(white(0.05))));
    return field;
}

}  // namespace

PassphraseForm::PassphraseForm(Config config, std::function<void()> onCancel, Submit onSubmit, QWidget* parent)
    : QWidget(parent), config_(std::move(config)), onCancel_(std::move(onCancel)), onSubmit_(std::move(onSubmit)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    passphrase_ = makeSecureField(config_.primaryPlaceholder);
    column->addWidget(passphrase_);
    if (config_.includeConfirmField) {
        confirm_ = makeSecureField(config_.confirmPlaceholder);
        column->addWidget(confirm_);
    }
    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("passphraseError"));
    error_->setWordWrap(true);
    error_->setFont(tokens::system10Medium());
    column->addWidget(error_);
    showError();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 6, 0, 0);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setFont(tokens::system10Medium());
    cancel_->setFlat(true);
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }")
                               .arg(rgba(white(0.40))));
    submit_ = new QPushButton(config_.actionTitle);
    submit_->setFont(tokens::system10Semibold());
    submit_->setCursor(Qt::PointingHandCursor);
    submit_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                       " padding: 5px 12px; } QPushButton:disabled { color: %4; }")
            .arg(rgba(config_.submitColor), rgba(config_.submitBg), rgba(config_.submitBorder), rgba(white(0.40))));
    for (auto* button : {cancel_, submit_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        new HoverBrighten(button);
    }
    row->addWidget(cancel_);
    row->addStretch(1);
    row->addWidget(submit_);
    column->addLayout(row);

    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel_) onCancel_();
    });
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
}

void PassphraseForm::setErrorOverride(std::optional<QString> text) {
    errorOverride_ = std::move(text);
    showError();
}

std::optional<QString> PassphraseForm::shownError() const { return errorOverride_ ? errorOverride_ : errorText_; }

void PassphraseForm::submit() {
    const auto checked = SettingsRules::validatePassphrase(
        passphrase_->text().toStdString(), confirm_ ? confirm_->text().toStdString() : std::string(),
        config_.includeConfirmField);
    if (checked.error) {
        errorText_ = QString::fromStdString(*checked.error);
    } else {
        const auto answer = onSubmit_ ? onSubmit_(checked.passphrase) : std::nullopt;
        errorText_ = answer ? std::optional<QString>(QString::fromStdString(*answer)) : std::nullopt;
    }
    showError();
}

void PassphraseForm::showError() {
    const auto text = shownError();
    // A form that sets a new passphrase tells its rule before the first try.
    const bool hint = !text && config_.includeConfirmField;
    error_->setText(text ? *text : hint ? QString::fromUtf8(kPassphraseRuleHint) : QString());
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(hint ? white(0.40) : kErrorOrange)));
    error_->setVisible(text.has_value() || hint);
}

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
