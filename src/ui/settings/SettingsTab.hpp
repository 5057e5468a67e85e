#pragma once

#include <QIcon>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/records/SettingsRecords.hpp"
#include "settings/DatabaseBackupManager.hpp"
#include "shared/Signal.hpp"
#include "ui/settings/ApplicationChooser.hpp"
#include "ui/settings/LearnedWordsList.hpp"
#include "ui/settings/PassphraseDialog.hpp"
#include "ui/settings/TrainingCard.hpp"
#include "ui/settings/TypingLanguagePicker.hpp"
#include "vocabulary/LanguageCode.hpp"

class QDialog;

namespace tarnwick {

class CaptureCard;
class CaptureCoordinator;
class DataCard;
class DatabaseManager;
class DictionaryCard;
class GeneralCard;
class KeypressSoundEngine;
class Preferences;
class SecretStore;
class SettingsStore;
class SoundPackManager;

// The Settings tab: one scrolling column of cards (general, capture, training,
// dictionary, data), the danger zone and the About row, over the shared
// settings store, the excluded lists in the database and the backup manager.
// Every switch acts at once; database and backup work runs on the task pool
// and reports back to its card.
class SettingsTab final : public QWidget {
    Q_OBJECT
public:
    using ApplicationChoice = tarnwick::ApplicationChoice;
    using TypingLanguageOption = tarnwick::TypingLanguageOption;
    using LearnedWordActions = tarnwick::LearnedWordActions;

    struct Dependencies {
        SettingsStore* store = nullptr;        // null: `SettingsStore::shared()`
        DatabaseManager* database = nullptr;   // null: no lists are shown
        std::shared_ptr<DatabaseBackupManager> backups;  // null: the data card has no actions
        std::shared_ptr<SecretStore> secretStore;        // for "Forgot?": whether a backup key is stored
        Preferences* preferences = nullptr;    // null: `Preferences::standard()`
        std::function<CaptureCoordinator*()> coordinator;
        std::function<void(bool)> setExcludePrivateBrowsing;  // the running capture's private-window rule
        std::function<bool()> isCaptureTrusted;  // cheap; asked every 5 s while shown
        std::function<void()> openAccessibilitySettings;
        std::function<std::vector<ApplicationChoice>()> installedApplications;  // runs on the task pool
        std::function<QIcon(const std::string&)> appIcon;  // an excluded app's icon; null: the generic one
        KeypressSoundEngine* sounds = nullptr;      // null: no sound rows
        SoundPackManager* soundPacks = nullptr;     // null: no sound-pack row
        std::function<void()> showAboutSheet;
        // "Delete Everything": records the full reset, then quits through the
        // ordinary path; the next start performs it.
        std::function<void()> requestFullResetAndQuit;
        // Builds the diagnostic report off the main thread; the text arrives on it.
        std::function<void(std::function<void(std::string)>)> generateDiagnosticReport;
        // The file dialogs; by default Qt's own. An empty path is a cancel.
        std::function<std::filesystem::path(QWidget* parent, const QString& suggestedName)> chooseExportFile;
        std::function<std::filesystem::path(QWidget* parent)> chooseImportFile;
        // The spell checker's installed dictionaries ("en_US", "de_DE", ...); cheap, main thread.
        std::function<std::vector<std::string>()> availableSpellingLanguages;
        // Default, with a database: its learned-word queries.
        LearnedWordActions learnedWords;
        // Reloads the running spell checker's learned words; runs on the task pool.
        std::function<void()> reloadLearnedWords;
    };

    explicit SettingsTab(Dependencies dependencies, QWidget* parent = nullptr);
    ~SettingsTab() override;

    // The capture card.
    void refreshAccessibilityStatus();

    // The training card's sounds.
    static constexpr qreal kDimmedSoundRowOpacity = TrainingCard::kDimmedSoundRowOpacity;
    void previewSoundPack(const std::string& packId);
    bool isPlayingPreview() const;

    // The dictionary card (see TypingLanguagesBlock and LearnedWordsList).
    const std::vector<LanguageCode>& typingLanguages() const;
    void openTypingLanguagePicker();
    QDialog* typingLanguagePicker() const;
    void addTypingLanguage(const LanguageCode& code);
    void removeTypingLanguage(const LanguageCode& code);
    void moveTypingLanguages(std::vector<int> fromOffsets, int toOffset);
    std::vector<TypingLanguageOption> availableTypingLanguageOptions() const;
    std::vector<TypingLanguageOption> filteredTypingLanguageOptions() const;
    const std::vector<LearnedWord>& learnedWords() const;
    void removeLearnedWord(const std::string& word);

    // The data card.
    const BackupStatus& backupStatus() const;
    PassphraseDialog* openDialog() const;
    void refreshBackupStatus();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildAboutRow();
    void syncFromStore();

    Dependencies deps_;
    SettingsStore& store_;
    ScopedConnection storeConnection_;
    GeneralCard* general_;
    CaptureCard* capture_;
    TrainingCard* training_;
    DictionaryCard* dictionary_;
    DataCard* data_;
};

}  // namespace tarnwick
