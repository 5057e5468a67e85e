#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/AppLogEventID.hpp"
#include "models/records/SettingsRecords.hpp"
#include "settings/DatabaseBackupManager.hpp"
#include "settings/SettingsRules.hpp"
#include "shared/Signal.hpp"
#include "ui/settings/PassphraseDialog.hpp"
#include "vocabulary/LanguageCode.hpp"

class QBoxLayout;
class QComboBox;
class QDialog;
class QListWidget;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class QFileDialog;

namespace tarnwick {

class CaptureCoordinator;
class Connection;
class DatabaseManager;
class KeypressSoundEngine;
class SoundPackManager;
class Preferences;
class SecretStore;
class SettingsStore;
class TWToggle;
struct ExcludedApp;
struct ExcludedDomain;

// The Settings tab: one scrolling column of cards (general, capture and
// privacy, training, data) over the shared settings store, the excluded
// lists in the database and the backup manager. Every switch acts at once;
// database and backup work runs on the task pool and reports back here.
class SettingsTab final : public QWidget {
    Q_OBJECT
public:
    // An application the "Add App..." list offers.
    struct ApplicationChoice {
        std::string applicationId;
        std::string name;
    };

    // A language the typing-language picker offers.
    struct TypingLanguageOption {
        LanguageCode code;
        std::string name;  // the language's name alone, without the code
    };

    // The learned words of the Dictionary card. Each runs on the task pool and
    // throws when the database cannot do it.
    struct LearnedWordActions {
        std::function<std::vector<LearnedWord>()> load;  // ordered by word
        std::function<void(const std::string&)> add;     // learned now, marked manual
        std::function<void(const std::string&)> remove;  // forgotten: never learned again by itself
    };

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

    SettingsActionState exportState() const { return exportState_; }
    SettingsActionState importState() const { return importState_; }
    const BackupStatus& backupStatus() const { return backupStatus_; }
    const std::optional<std::string>& backupActionError() const { return backupActionError_; }
    PassphraseDialog* openDialog() const { return dialog_; }

    // Re-reads the backup status (and whether a key is stored) in the background.
    void refreshBackupStatus();
    void refreshAccessibilityStatus();
    // `expand`: open a collapsed list once the rows are in (after an addition).
    void reloadExcludedApps(bool expand = false);
    void reloadExcludedDomains(bool expand = false);

    // The flows behind the data card's buttons.
    void startExport();
    void startCopyDiagnostics();
    void chooseImportFile();
    void beginImportPassphraseEntry();
    void beginPassphraseConfirmation();
    void setAutoBackupEnabled(bool on);
    void showChangePassphrase(bool reset);

    // Where the export and import dialogs open: the folder last chosen in
    // this run, else the user's home; how they are set up (no hidden folders,
    // the home and backups folders in the side bar).
    static QString transferDialogStartFolder();
    static void prepareTransferFileDialog(QFileDialog& dialog, const std::shared_ptr<DatabaseBackupManager>& backups);

    // The Dictionary card. The tab's working copy of the typing languages;
    // it differs from the store's only while a reorder waits to be stored.
    const std::vector<LanguageCode>& typingLanguages() const { return typingLanguages_; }
    // "German (de)"; a code the locale cannot name reads "XX (xx)".
    static QString typingLanguageDisplayName(const LanguageCode& code);
    void openTypingLanguagePicker();
    QDialog* typingLanguagePicker() const { return picker_; }
    // Nothing at 10 languages or for an active one; closes the picker.
    void addTypingLanguage(const LanguageCode& code);
    // Nothing when it is the last language.
    void removeTypingLanguage(const LanguageCode& code);
    // Standard move semantics (`toOffset` counts in the old order); stored 500 ms after the last move.
    void moveTypingLanguages(std::vector<int> fromOffsets, int toOffset);
    // The installed dictionaries' languages, once each, sorted by name.
    std::vector<TypingLanguageOption> availableTypingLanguageOptions() const;
    // Those whose name or code contains the trimmed search, ignoring case.
    std::vector<TypingLanguageOption> filteredTypingLanguageOptions() const;
    const std::vector<LearnedWord>& learnedWords() const { return learnedWords_; }
    void loadLearnedWords();
    // Stores the entry field's word, trimmed and lower-cased, as a manual learned word.
    void addLearnedWord();
    void removeLearnedWord(const std::string& word);

    // The volume and pack rows at this opacity while sounds are off.
    static constexpr qreal kDimmedSoundRowOpacity = 0.45;
    void dimSoundRows(bool dimmed);
    // The sound section's preview: "thock test" in the given pack, key by
    // key 90 ms apart; the pack selected before comes back afterwards. One at a time.
    void previewSoundPack(const std::string& packId);
    bool isPlayingPreview() const { return isPlayingPreview_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Runs `work` on the task pool; what it returns runs on the main thread
    // while this tab still exists.
    void inBackground(std::function<std::function<void()>()> work);
    // One write of a list edit on the task pool; `then` runs on the main
    // thread once it committed, a failure is logged as `failure`.
    void writeInBackground(std::function<void(Connection&)> edit, AppLogEventID failure, std::function<void()> then);
    void afterDelay(int ms, std::function<void()> action);
    void onToggle(TWToggle* toggle, std::function<void()> action);

    QWidget* buildGeneralCard();
    QWidget* buildCaptureCard();
    QWidget* buildTrainingCard();
    void showPreviewState();
    void playPreviewKey(std::size_t index, std::string packId, std::string restorePackId);
    QWidget* buildDataCard();
    QWidget* buildDictionaryCard();
    QWidget* buildTypingLanguagesBlock();
    QWidget* buildLearnedWordsBlock();
    QWidget* buildTypingLanguagePicker();
    void syncTypingLanguagesFromStore();
    void showTypingLanguages();
    void showPickerOptions();
    void showLearnedWords();
    void applyTypingLanguages(std::vector<LanguageCode> languages);
    void cancelTypingLanguageReorder();
    void scheduleTypingLanguageReorderCommit();
    void commitTypingLanguageReorder();
    QWidget* buildAboutRow();
    QWidget* buildDangerZone();
    void confirmResetStats();
    void confirmDeleteEverything();
    QWidget* buildExcludedAppsBlock();
    QWidget* buildExcludedDomainsBlock();

    void syncFromStore();
    void syncDataCard();
    // A collapsible list of the capture card: while it has no rows, one row of
    // its title and its entry (a button or a field); else a header with the
    // count over the rows, the entry under them.
    struct CollapsibleList {
        QString title;
        QString noun;  // of the count, plural: "3 apps" ("1 app")
        QWidget* emptyRow = nullptr;
        QBoxLayout* emptyLayout = nullptr;
        QPushButton* header = nullptr;
        QWidget* body = nullptr;
        QBoxLayout* bodyLayout = nullptr;
        QVBoxLayout* rows = nullptr;
        QWidget* entry = nullptr;
        bool expanded = false;
        int count = 0;
    };
    QWidget* buildCollapsibleList(CollapsibleList& list, const char* symbol, QWidget* entry);
    void showCollapsibleList(CollapsibleList& list);
    void showListRows(CollapsibleList& list, std::vector<QWidget*> rows, bool expand);
    void showExcludedApps(std::vector<ExcludedApp> apps, bool expand);
    void showExcludedDomains(std::vector<ExcludedDomain> domains, bool expand);
    void addExcludedApp();
    void addExcludedApplication(ApplicationChoice choice);
    void removeExcludedApp(const std::string& applicationId);
    void addExcludedDomain();
    void removeExcludedDomain(const std::string& domain);
    void requestAccessibilityAccess();

    void presentDialog(PassphraseDialog* dialog);
    void closeDialog();
    std::optional<std::string> exportWithPassphrase(const std::string& passphrase);
    std::optional<std::string> submitPassphraseEntry(const std::string& passphrase);
    std::optional<std::string> importWithPassphrase(const std::string& passphrase);
    std::optional<std::string> confirmBackupPassphrase(const std::string& passphrase);
    std::optional<std::string> enableAutoBackup(const std::string& passphrase);
    std::optional<std::string> changeBackupPassphrase(const std::string& passphrase, bool reset);
    void runExport(std::filesystem::path destination, std::string passphrase);
    void runImport(std::filesystem::path source, std::string passphrase);
    std::string pendingImportPath() const;
    void setPendingImportPath(const std::string& path);
    CaptureCoordinator* coordinator() const;

    Dependencies deps_;
    SettingsStore& store_;
    Preferences& preferences_;
    ScopedConnection storeConnection_;
    QTimer accessibilityTimer_;

    bool syncing_ = false;
    // Shared view state.
    bool accessibilityGranted_ = false;
    SettingsActionState exportState_ = SettingsActionState::idle;
    SettingsActionState importState_ = SettingsActionState::idle;
    SettingsActionState feedbackState_ = SettingsActionState::idle;
    BackupStatus backupStatus_;
    bool hasBackupKey_ = false;
    std::optional<std::string> backupActionError_;
    std::optional<std::string> importPassphraseError_;
    std::optional<std::filesystem::path> selectedImportPath_;
    ImportDialogMode importDialogMode_ = ImportDialogMode::importFile;
    QPointer<PassphraseDialog> dialog_;

    // General.
    TWToggle* launchAtLogin_ = nullptr;
    TWToggle* showInMenuBar_ = nullptr;
    TWToggle* showInDock_ = nullptr;
    QComboBox* menuBarStyle_ = nullptr;
    // Capture.
    TWToggle* accessibility_ = nullptr;
    QWidget* accessibilityWarning_ = nullptr;
    TWToggle* captureEnabled_ = nullptr;
    QWidget* capturePaused_ = nullptr;
    TWToggle* excludePrivateBrowsing_ = nullptr;
    TWToggle* replayPersistence_ = nullptr;
    CollapsibleList apps_;
    CollapsibleList domains_;
    QLineEdit* newDomain_ = nullptr;
    // Training.
    TWToggle* allowCorrections_ = nullptr;
    QComboBox* cursorStyle_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QWidget* volumeRow_ = nullptr;  // dimmed while sounds are off, as is the pack row
    QWidget* packRow_ = nullptr;
    bool isPlayingPreview_ = false;
    // Danger zone.
    QWidget* resetIdle_ = nullptr;
    QWidget* resetArmed_ = nullptr;
    QLabel* resetDone_ = nullptr;
    QWidget* deleteIdle_ = nullptr;
    QWidget* deleteArmed_ = nullptr;
    QLabel* deleteDone_ = nullptr;
    // Data.
    QPushButton* exportButton_ = nullptr;
    QLabel* exportStatus_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QLabel* importStatus_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QLabel* copyStatus_ = nullptr;
    TWToggle* autoBackup_ = nullptr;
    QLabel* lastBackup_ = nullptr;
    QLabel* backupCount_ = nullptr;
    QLabel* lastFailure_ = nullptr;
    QWidget* lastFailureBox_ = nullptr;
    QWidget* confirmRow_ = nullptr;
    QWidget* passphraseRow_ = nullptr;
    QPushButton* forgotButton_ = nullptr;
    QLabel* actionError_ = nullptr;
    QWidget* actionErrorBox_ = nullptr;
    // Dictionary.
    std::vector<LanguageCode> typingLanguages_;
    std::vector<LanguageCode> typingLanguageReorderStart_;  // order before a burst of moves; empty: none pending
    QTimer typingLanguageReorderTimer_;
    bool typingLanguagesExpanded_ = false;
    QPushButton* languagesHeader_ = nullptr;
    QWidget* languagesEmpty_ = nullptr;
    QWidget* languagesBody_ = nullptr;
    QListWidget* languageList_ = nullptr;
    std::vector<std::string> installedDictionaries_;  // normalised codes with a dictionary
    QPushButton* addLanguage_ = nullptr;
    QPointer<QDialog> picker_;
    QLineEdit* pickerSearch_ = nullptr;
    QVBoxLayout* pickerOptions_ = nullptr;
    std::vector<TypingLanguageOption> pickerAvailable_;  // worked out when the picker opens
    QLabel* pickerNote_ = nullptr;
    std::vector<LearnedWord> learnedWords_;
    bool wordsExpanded_ = false;
    QPushButton* wordsHeader_ = nullptr;
    QWidget* wordsEmpty_ = nullptr;
    QWidget* wordsBody_ = nullptr;
    QVBoxLayout* wordRows_ = nullptr;
    QWidget* wordsEntry_ = nullptr;  // the entry row: beside the title when empty, else under the rows
    QBoxLayout* wordsEmptyLayout_ = nullptr;
    QBoxLayout* wordsBodyLayout_ = nullptr;
    QLineEdit* newLearnedWord_ = nullptr;
    QPushButton* addWord_ = nullptr;
};

}  // namespace tarnwick
