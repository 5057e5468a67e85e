#include "ui/settings/TypingLanguagePicker.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "ui/settings/SettingsRows.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

using namespace settingsStyle;

QString typingLanguageLabel(const LanguageCode& code, const std::string& name) {
    return QStringLiteral("%1 (%2)").arg(qtext(name), qtext(code.rawValue()));
}

TypingLanguagePicker::TypingLanguagePicker(std::function<void(const LanguageCode&)> choose, QWidget* parent)
    : QDialog(parent), choose_(std::move(choose)) {
    setWindowTitle(QStringLiteral("Add Typing Language"));
    setModal(true);
    setMinimumSize(360, 420);
    setObjectName(QStringLiteral("typingLanguagePicker"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QDialog#typingLanguagePicker { background: rgb(5, 8, 10); }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    auto* title = textLabel(QStringLiteral("Add Typing Language"), tokens::system11Medium(), white(0.95));
    auto* close = removeButton(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(controlRow(title, {close}));
    search_ = new QLineEdit;
    search_->setPlaceholderText(QStringLiteral("Search languages"));
    search_->setAccessibleName(QStringLiteral("Search languages"));
    search_->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none;"
                                          " border-radius: 6px; padding: 5px 8px; }")
                               .arg(rgba(white(0.95)), rgba(white(0.05))));
    connect(search_, &QLineEdit::textChanged, this, [this] { showOptions(); });
    layout->addWidget(search_);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; border-radius: 6px; }")
                              .arg(rgba(QColor(0, 0, 0, 51))));
    scroll->viewport()->setAutoFillBackground(false);
    auto* options = new QWidget;
    options->setObjectName(QStringLiteral("typingLanguageOptions"));
    options->setAttribute(Qt::WA_StyledBackground, true);
    options->setStyleSheet(QStringLiteral("QWidget#typingLanguageOptions { background: transparent; }"));
    options_ = column(options);
    scroll->setWidget(options);
    layout->addWidget(scroll, 1);
    note_ = textLabel(QStringLiteral("Maximum 10 languages reached."), tokens::system10Medium(), white(0.30));
    layout->addWidget(note_);
}

void TypingLanguagePicker::present(std::vector<TypingLanguageOption> available, std::vector<LanguageCode> active,
                                   bool full) {
    search_->clear();
    available_ = std::move(available);
    showActive(std::move(active), full);
    open();
    // Typing at once searches: the field has the keyboard as the sheet appears.
    activateWindow();
    search_->setFocus(Qt::PopupFocusReason);
}

void TypingLanguagePicker::showActive(std::vector<LanguageCode> active, bool full) {
    active_ = std::move(active);
    full_ = full;
    showOptions();
}

std::vector<TypingLanguageOption> TypingLanguagePicker::filteredOptions() const {
    const QString query = search_->text().trimmed();
    auto options = available_;
    if (query.isEmpty()) return options;
    std::erase_if(options, [&](const TypingLanguageOption& option) {
        return !qtext(option.name).contains(query, Qt::CaseInsensitive) &&
               !qtext(option.code.rawValue()).contains(query, Qt::CaseInsensitive);
    });
    return options;
}

void TypingLanguagePicker::showOptions() {
    clearLayout(options_);
    note_->setVisible(full_);
    const auto options = filteredOptions();
    if (available_.empty()) {
        // Nothing to offer: say why instead of an empty list.
        auto* none = textLabel(QStringLiteral("No spelling dictionaries are installed. Install a Hunspell dictionary "
                                              "package for a language to add it here."),
                               tokens::system10Medium(), kErrorOrange);
        none->setWordWrap(true);
        none->setContentsMargins(8, 6, 8, 6);
        options_->addWidget(none);
    }
    for (const auto& option : options) {
        const bool active = std::find(active_.begin(), active_.end(), option.code) != active_.end();
        const QString label = typingLanguageLabel(option.code, option.name);
        auto* button = new QPushButton;
        button->setFlat(true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(label);
        button->setMinimumHeight(30);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-top: 1px solid %1;"
                                             " background: transparent; }")
                                  .arg(rgba(white(options_->count() == 0 ? 0.0 : 0.04))));
        auto* content = new QHBoxLayout(button);
        content->setContentsMargins(8, 6, 8, 6);
        content->setSpacing(8);
        auto* name = textLabel(label, tokens::monoFont(12, QFont::Medium), white(active ? 0.30 : 0.60));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        content->addWidget(name);
        content->addStretch(1);
        if (active) {
            auto* check = symbolLabel("checkmark", white(0.30));
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            content->addWidget(check);
        }
        button->setEnabled(!active && !full_);
        button->setToolTip(active  ? QStringLiteral("Already active")
                           : full_ ? QStringLiteral("Maximum 10 languages")
                                   : QStringLiteral("Add %1").arg(qtext(option.name)));
        connect(button, &QPushButton::clicked, this, [this, code = option.code] { choose_(code); });
        options_->addWidget(button);
    }
    options_->addStretch(1);
}

}  // namespace tarnwick
