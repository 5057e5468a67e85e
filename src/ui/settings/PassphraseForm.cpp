#include "ui/settings/PassphraseForm.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "settings/SettingsRules.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"

namespace tarnwick {

using namespace settingsStyle;

namespace {

// Characters a field holds before its text would move to a larger buffer,
// leaving the old one behind unwiped.
constexpr qsizetype kFieldCapacity = 1024;

QLineEdit* makeSecureField(const QString& placeholder) {
    auto* field = new QLineEdit;
    field->setEchoMode(QLineEdit::Password);
    // Typing then grows the field's text inside this one buffer.
    QString buffer;
    buffer.reserve(kFieldCapacity);
    field->setText(buffer);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setFont(tokens::system12Regular());
    field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none; border-radius: 6px;"
                                        " padding: 8px 10px; }")
                             .arg(rgba(white(0.95)), rgba(white(0.05))));
    return field;
}

// Overwrites the field's text where it lies, free space around it included,
// then empties the field (which also drops its edit history).
void wipeField(QLineEdit* field) {
    if (!field) return;
    QString text = field->text();  // shares the field's buffer
    auto& data = text.data_ptr();
    if (data.data()) {
        char16_t* begin = data.data() - data.freeSpaceAtBegin();
        std::fill(begin, data.data() + data.size + data.freeSpaceAtEnd(), u'\0');
    }
    text = QString();
    field->setText(QString());
}

// The field's text as UTF-8 in wiped memory, without a copy of its own.
SecretText utf8Of(const QLineEdit* field) {
    const QString text = field->text();  // shares the field's buffer
    SecretText utf8 = SettingsRules::secretTextOnHeap({});
    utf8.reserve(static_cast<std::size_t>(text.size()) * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text.at(++i).unicode());
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

}  // namespace

PassphraseForm::~PassphraseForm() {
    wipeField(passphrase_);
    wipeField(confirm_);
}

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
    // The line keeps the room of one line while empty: an error that appears
    // moves no button.
    error_->setText(QStringLiteral("X"));
    error_->setMinimumHeight(error_->sizeHint().height());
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
    const SecretText passphrase = utf8Of(passphrase_);
    const SecretText confirm = confirm_ ? utf8Of(confirm_) : SecretText();
    const auto checked = SettingsRules::validatePassphrase(passphrase, confirm, config_.includeConfirmField);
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
}

}  // namespace tarnwick
