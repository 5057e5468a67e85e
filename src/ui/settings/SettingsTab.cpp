#include "ui/settings/SettingsTab.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

#include "models/DatabaseManager.hpp"
#include "models/queries/SpellingQueries.hpp"
#include "settings/SettingsStore.hpp"
#include "shared/Preferences.hpp"
#include "ui/settings/CaptureCard.hpp"
#include "ui/settings/DangerZone.hpp"
#include "ui/settings/DataCard.hpp"
#include "ui/settings/DictionaryCard.hpp"
#include "ui/settings/GeneralCard.hpp"
#include "ui/settings/SettingsRows.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/settings/TypingLanguagesBlock.hpp"
#include "ui/shared/Cards.hpp"
#include "ui/shared/TabPageContainer.hpp"

namespace tarnwick {

using namespace settingsStyle;

namespace {

// The learned-word queries of the database, for a tab that was given none.
LearnedWordActions databaseLearnedWords(DatabaseManager* database) {
    return {[database] { return database->requireReader()->read(&spelling_queries::fetchLearnedWords); },
            [database](const std::string& word) {
                database->requireWriter()->write([&](Connection& db) { spelling_queries::addLearnedWord(db, word); });
            },
            [database](const std::string& word) {
                database->requireWriter()->write(
                    [&](Connection& db) { spelling_queries::removeLearnedWord(db, word); });
            }};
}

// One scrolling column, centred in the tab, as wide as the tab allows up to
// its maximum whatever its content: the cards never shift sideways. Scrolled
// by wheel, touchpad and keys, without indicators.
QScrollArea* scrollingColumn(QWidget* page) {
    page->setMaximumWidth(720);
    page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* centred = new QWidget;
    auto* centring = new QHBoxLayout(centred);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(1);
    centring->addWidget(page, 1000);
    centring->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#settingsScroll { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    centred->setAutoFillBackground(false);
    scroll->setWidget(centred);
    centred->setAutoFillBackground(false);  // setWidget turned it on
    return scroll;
}

}  // namespace

SettingsTab::SettingsTab(Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      deps_(std::move(dependencies)),
      store_(deps_.store ? *deps_.store : *SettingsStore::shared()) {
    setObjectName(QStringLiteral("settingsTab"));
    if (!deps_.learnedWords.load && deps_.database) deps_.learnedWords = databaseLearnedWords(deps_.database);
    Preferences& preferences = deps_.preferences ? *deps_.preferences : Preferences::standard();

    general_ = new GeneralCard(store_);
    capture_ = new CaptureCard({.store = &store_,
                                .database = deps_.database,
                                .coordinator = deps_.coordinator,
                                .setExcludePrivateBrowsing = deps_.setExcludePrivateBrowsing,
                                .isCaptureTrusted = deps_.isCaptureTrusted,
                                .openAccessibilitySettings = deps_.openAccessibilitySettings,
                                .installedApplications = deps_.installedApplications,
                                .appIcon = deps_.appIcon});
    training_ = new TrainingCard(store_, deps_.sounds, deps_.soundPacks);
    dictionary_ = new DictionaryCard(store_, deps_.availableSpellingLanguages, deps_.learnedWords,
                                     deps_.reloadLearnedWords);
    data_ = new DataCard({.store = &store_,
                          .preferences = &preferences,
                          .backups = deps_.backups,
                          .secretStore = deps_.secretStore,
                          .coordinator = deps_.coordinator,
                          .generateDiagnosticReport = deps_.generateDiagnosticReport,
                          .chooseExportFile = deps_.chooseExportFile,
                          .chooseImportFile = deps_.chooseImportFile,
                          // The excluded lists come with the imported database.
                          .imported = [this] { capture_->reloadExcludedLists(); }});

    auto* page = new QWidget;
    auto* cards = new QVBoxLayout(page);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);
    for (QWidget* card : std::initializer_list<QWidget*>{general_, capture_, training_, dictionary_, data_}) {
        cards->addWidget(glassCard(card));
    }
    cards->addWidget(new DangerZone(deps_.database, deps_.requestFullResetAndQuit));
    cards->addWidget(buildAboutRow());
    cards->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(makeTabPageContainer(scrollingColumn(page)));

    storeConnection_ = store_.changed.connect([this](const std::string& property) {
        syncFromStore();
        // A language added elsewhere (a detection suggestion) shows at once.
        if (property == "languageSetVersion") dictionary_->languages().syncFromStore();
    });
    dictionary_->learnedWords().load();
    syncFromStore();
    data_->syncFromState();
    capture_->reloadExcludedLists();
    data_->refreshBackupStatus();
}

SettingsTab::~SettingsTab() { storeConnection_.disconnect(); }

QWidget* SettingsTab::buildAboutRow() {
    // "&&": a single ampersand would mark a mnemonic and show as an underscore.
    auto* about = pillButton(QStringLiteral("About Tarnwick && Privacy"), kTeal, Qt::transparent, Qt::transparent);
    about->setIcon(rowSymbol("info.circle.fill", kTeal));
    connect(about, &QPushButton::clicked, this, [this] {
        if (deps_.showAboutSheet) deps_.showAboutSheet();
    });
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(about);
    layout->addStretch(1);
    return row;
}

void SettingsTab::syncFromStore() {
    general_->syncFromStore();
    capture_->syncFromStore();
    training_->syncFromStore();
}

void SettingsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    capture_->startAccessibilityWatch();
}

void SettingsTab::hideEvent(QHideEvent* event) {
    capture_->stopAccessibilityWatch();
    QWidget::hideEvent(event);
}

void SettingsTab::refreshAccessibilityStatus() { capture_->refreshAccessibilityStatus(); }

void SettingsTab::previewSoundPack(const std::string& packId) { training_->previewSoundPack(packId); }

bool SettingsTab::isPlayingPreview() const { return training_->isPlayingPreview(); }

const std::vector<LanguageCode>& SettingsTab::typingLanguages() const {
    return dictionary_->languages().typingLanguages();
}

void SettingsTab::openTypingLanguagePicker() { dictionary_->languages().openPicker(); }

QDialog* SettingsTab::typingLanguagePicker() const { return dictionary_->languages().picker(); }

void SettingsTab::addTypingLanguage(const LanguageCode& code) { dictionary_->languages().addLanguage(code); }

void SettingsTab::removeTypingLanguage(const LanguageCode& code) { dictionary_->languages().removeLanguage(code); }

void SettingsTab::moveTypingLanguages(std::vector<int> fromOffsets, int toOffset) {
    dictionary_->languages().moveLanguages(std::move(fromOffsets), toOffset);
}

std::vector<TypingLanguageOption> SettingsTab::availableTypingLanguageOptions() const {
    return dictionary_->languages().availableOptions();
}

std::vector<TypingLanguageOption> SettingsTab::filteredTypingLanguageOptions() const {
    return dictionary_->languages().filteredOptions();
}

const std::vector<LearnedWord>& SettingsTab::learnedWords() const {
    return dictionary_->learnedWords().learnedWords();
}

void SettingsTab::removeLearnedWord(const std::string& word) { dictionary_->learnedWords().remove(word); }

const BackupStatus& SettingsTab::backupStatus() const { return data_->backupStatus(); }

PassphraseDialog* SettingsTab::openDialog() const { return data_->openDialog(); }

void SettingsTab::refreshBackupStatus() { data_->refreshBackupStatus(); }

}  // namespace tarnwick
