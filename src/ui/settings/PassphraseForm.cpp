#include "ui/settings/PassphraseForm.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "settings/SettingsRules.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/DesignTokens.hpp"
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

}  // namespace tarnwick
