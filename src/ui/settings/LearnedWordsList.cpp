#include "ui/settings/LearnedWordsList.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <exception>
#include <utility>

#include "diagnostics/AppLog.hpp"
#include "ui/settings/SettingsBackground.hpp"
#include "ui/settings/SettingsRows.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

using namespace settingsStyle;

LearnedWordsList::LearnedWordsList(LearnedWordActions actions, std::function<void()> reloadSpelling, QWidget* parent)
    : CollapsibleList(QStringLiteral("Learned Words"), QStringLiteral("words"), "text.book.closed", parent),
      actions_(std::move(actions)),
      reloadSpelling_(std::move(reloadSpelling)) {
    newWord_ = new QLineEdit;
    newWord_->setPlaceholderText(QStringLiteral("e.g. pytorch"));
    newWord_->setAccessibleName(QStringLiteral("New learned word"));
    newWord_->setFont(tokens::system12Regular());
    newWord_->setFixedWidth(160);
    newWord_->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none;"
                                           " border-radius: 6px; padding: 4px 8px; }")
                                .arg(rgba(white(0.95)), rgba(white(0.05))));
    auto* add = pillButton(QStringLiteral("Add Word"), white(0.95), white(0.05), white(0.10));
    add->setIcon(symbolIcon("plus", white(0.95)));
    add->setEnabled(false);
    connect(newWord_, &QLineEdit::textChanged, this,
            [add](const QString& text) { add->setEnabled(!text.trimmed().isEmpty()); });
    connect(newWord_, &QLineEdit::returnPressed, this, [this] { addTypedWord(); });
    connect(add, &QPushButton::clicked, this, [this] { addTypedWord(); });
    auto* entry = new QWidget;
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(newWord_);
    row->addWidget(add);
    setEntry(entry);
}

void LearnedWordsList::showWords(bool expand) {
    std::vector<QWidget*> rows;
    for (const auto& word : learnedWords_) {
        const QString shown = qtext(word.word);
        auto* origin = textLabel(word.manuallyAdded ? QStringLiteral("Manual") : QStringLiteral("Auto"),
                                 tokens::system10Medium(), white(0.40));
        rows.push_back(makeRow({rowText(shown, tokens::system11Medium()), origin}, shown,
                               [this, text = word.word] { remove(text); }));
    }
    showRows(std::move(rows), 8, expand);
}

void LearnedWordsList::load() {
    if (!actions_.load) return;
    runInBackground(this, [load = actions_.load, this]() -> std::function<void()> {
        try {
            auto words = load();
            return [this, words = std::move(words)]() mutable {
                learnedWords_ = std::move(words);
                showWords(false);
            };
        } catch (const std::exception& error) {
            AppLog::error(AppLog::EventID::settingsTabFailedToLoadLearnedWords, {}, error);
            return {};
        }
    });
}

void LearnedWordsList::addTypedWord() {
    const std::string word = newWord_->text().trimmed().toLower().toStdString();
    if (word.empty() || !actions_.add) return;
    runInBackground(this, [actions = actions_, reload = reloadSpelling_, word, this]() -> std::function<void()> {
        std::vector<LearnedWord> words;
        try {
            actions.add(word);
        } catch (const std::exception& error) {
            AppLog::error(AppLog::EventID::settingsTabFailedToAddLearnedWord, {}, error);
            return {};
        }
        if (reload) reload();
        try {
            words = actions.load();
        } catch (const std::exception& error) {
            AppLog::error(AppLog::EventID::settingsTabFailedToLoadLearnedWords, {}, error);
            return [this] { newWord_->clear(); };
        }
        return [this, words = std::move(words)]() mutable {
            newWord_->clear();
            learnedWords_ = std::move(words);
            showWords(true);
        };
    });
}

void LearnedWordsList::remove(const std::string& word) {
    if (!actions_.remove) return;
    runInBackground(this, [actions = actions_, reload = reloadSpelling_, word, this]() -> std::function<void()> {
        try {
            actions.remove(word);
        } catch (const std::exception& error) {
            AppLog::error(AppLog::EventID::settingsTabFailedToRemoveLearnedWord, {}, error);
            return {};
        }
        if (reload) reload();
        return [this] { load(); };
    });
}

}  // namespace tarnwick
