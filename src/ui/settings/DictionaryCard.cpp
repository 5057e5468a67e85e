#include "ui/settings/DictionaryCard.hpp"

#include <QVBoxLayout>

#include <utility>

#include "ui/settings/SettingsRows.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/settings/TypingLanguagesBlock.hpp"
#include "ui/shared/Cards.hpp"

namespace tarnwick {

using namespace settingsStyle;

DictionaryCard::DictionaryCard(SettingsStore& store, std::function<std::vector<std::string>()> availableSpellingLanguages,
                               LearnedWordActions learnedWords, std::function<void()> reloadSpelling, QWidget* parent)
    : SettingsCard(QString(), parent) {
    rows()->addWidget(new CardHeader(QStringLiteral("Dictionary"), white(0.60)));
    rows()->addSpacing(10);
    languages_ = new TypingLanguagesBlock(store, std::move(availableSpellingLanguages));
    rows()->addWidget(languages_);
    rows()->addWidget(separator());
    learnedWords_ = new LearnedWordsList(std::move(learnedWords), std::move(reloadSpelling));
    rows()->addWidget(learnedWords_);
}

}  // namespace tarnwick
